#pragma once

#include "desktop/desktop_nav_id.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>

class QQmlEngine;
class QQuickWindow;

namespace velstrom {

class DesktopShell;
class VelstromLocale;

// Renders the splash, the boot screen, the onboarding pages and every
// destination (dark and light; panel, rail and hidden sidebar; English and
// Arabic) into PNG files; the pages of `pages()` also in every appearance,
// language and window size.
class ScreenshotTour final : public QObject {
    Q_OBJECT
public:
    ScreenshotTour(QQmlEngine *engine, DesktopShell *shell, VelstromLocale *locale, QObject *parent = nullptr);
    ~ScreenshotTour() override;

    // With a flow, the tour also renders every onboarding page in both languages.
    void setOnboardingFlow(QObject *flow) { m_flow = flow; }
    // Asked (up to a few seconds) before a shot after the pages were rebuilt:
    // true once their first loads are done.
    void setPagesSettled(std::function<bool()> settled) { m_settled = std::move(settled); }

    struct Page {
        DesktopNavId destination;
        QString route = {}; // a page opened over the destination ("profile")
        QString variant = {}; // a second state of the same page ("person")
        // How far down its "pageScroller" the page is shown, 0 to 1.
        double scroll = 0;
        QString name() const;
    };
    // A screen shown instead of the shell (the transfer join screen), shot in
    // each of `states` in both languages; `setup` puts it into one state.
    void setStandaloneScreen(QString name, QUrl page, QStringList states, std::function<void(const QString &)> setup)
    {
        m_standalone = {std::move(name), std::move(page), std::move(states), std::move(setup)};
    }
    // A dialog laid over the shell (the update dialog), shot in each of
    // `states` in both languages; `setup` puts it into one state.
    void setOverShellScreen(QString name, QUrl page, QStringList states, std::function<void(const QString &)> setup)
    {
        m_overShell = {std::move(name), std::move(page), std::move(states), std::move(setup)};
    }
    // Called before each shot of a page, to put the page into its variant.
    void setPageSetup(std::function<void(const Page &)> setup) { m_pageSetup = std::move(setup); }
    // The pages shot in dark and light, English and Arabic, at 1280 x 720 and
    // at the minimum window size. A page that lands adds its row to this table.
    static const QList<Page> &pages();
    static const QList<QSize> &sizes();

    // The files written, in order; throws std::runtime_error when the scene cannot be built.
    QCoro::Task<QStringList> run(QString directory);

private:
    QCoro::Task<> shoot(QString name);
    QCoro::Task<> settle();
    QCoro::Task<> shootOverlay();
    void scrollPage(double fraction);
    QCoro::Task<> shootStandalone();
    QCoro::Task<> shootOverShell();

    QQmlEngine *m_engine;
    DesktopShell *m_shell;
    VelstromLocale *m_locale;
    QObject *m_flow = nullptr;
    std::function<bool()> m_settled;
    std::function<void(const Page &)> m_pageSetup;
    struct Standalone {
        QString name;
        QUrl page;
        QStringList states;
        std::function<void(const QString &)> setup;
    } m_standalone;
    Standalone m_overShell;
    QQuickWindow *m_window = nullptr;
    QString m_directory;
    QStringList m_written;
};

} // namespace velstrom
