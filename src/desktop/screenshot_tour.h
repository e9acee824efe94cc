#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

class QQmlEngine;
class QQuickWindow;

namespace velstrom {

class DesktopShell;
class VelstromLocale;

// Renders the splash, the boot screen, the onboarding pages and every
// destination (dark and light; panel, rail and hidden sidebar; English and
// Arabic) into PNG files.
class ScreenshotTour final : public QObject {
    Q_OBJECT
public:
    ScreenshotTour(QQmlEngine *engine, DesktopShell *shell, VelstromLocale *locale, QObject *parent = nullptr);
    ~ScreenshotTour() override;

    // With a flow, the tour also renders every onboarding page in both languages.
    void setOnboardingFlow(QObject *flow) { m_flow = flow; }

    // The files written, in order; throws std::runtime_error when the scene cannot be built.
    QCoro::Task<QStringList> run(QString directory);

private:
    QCoro::Task<> shoot(QString name);

    QQmlEngine *m_engine;
    DesktopShell *m_shell;
    VelstromLocale *m_locale;
    QObject *m_flow = nullptr;
    QQuickWindow *m_window = nullptr;
    QString m_directory;
    QStringList m_written;
};

} // namespace velstrom
