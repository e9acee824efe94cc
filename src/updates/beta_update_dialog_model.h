#pragma once

#include "core/errors/velstrom_error.h"
#include "updates/app_update_manifest.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class AppUpdateService;
class Cancellation;
class VelstromLocale;
class VelstromToast;

// The update dialog's state and rules: the offer shown, Later, the backdrop,
// the download with its progress, cancel and error. The manual check from
// the settings page opens it too.
class BetaUpdateDialogModel final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BetaUpdateDialogModel)
    QML_SINGLETON
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool forced READ forced NOTIFY offerChanged)
    Q_PROPERTY(QString version READ version NOTIFY offerChanged)
    Q_PROPERTY(QString build READ build NOTIFY offerChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY offerChanged)
    Q_PROPERTY(QString currentBuild READ currentBuild NOTIFY offerChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY offerChanged)
    Q_PROPERTY(bool updating READ updating NOTIFY stateChanged)
    Q_PROPERTY(bool installing READ installing NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(bool progressDeterminate READ progressDeterminate NOTIFY stateChanged)
    Q_PROPERTY(int progressPercent READ progressPercent NOTIFY stateChanged)
    Q_PROPERTY(bool closable READ closable NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
public:
    struct Deps {
        AppUpdateService *service = nullptr;
        VelstromToast *toasts = nullptr;
        VelstromLocale *locale = nullptr;
        // From success to closing the dialog.
        std::chrono::milliseconds closeDelay {600};
        // How long the "applying" notice and the failed-check notice stay.
        std::chrono::milliseconds applyingNotice {8000};
        std::chrono::milliseconds failedCheckNotice {4000};
    };

    explicit BetaUpdateDialogModel(Deps deps, QObject *parent = nullptr);
    ~BetaUpdateDialogModel() override;

    static void setInstance(BetaUpdateDialogModel *instance);
    static BetaUpdateDialogModel *create(QQmlEngine *, QJSEngine *);

    // Opens the dialog for `offer`.
    void show(const AppUpdateOffer &offer);
    // The manual check: always asks the server again.
    QCoro::Task<> checkForBetaUpdate();

    bool isOpen() const { return m_open; }
    bool forced() const { return m_offer && m_offer->manifest.force; }
    QString version() const { return m_offer ? m_offer->manifest.version : QString(); }
    QString build() const { return m_offer ? QString::number(m_offer->manifest.build) : QString(); }
    QString currentVersion() const { return m_offer ? m_offer->currentVersion : QString(); }
    QString currentBuild() const { return m_offer ? QString::number(m_offer->currentBuild) : QString(); }
    // Empty when the notes are blank: the view shows the standard sentence.
    QString notes() const { return m_offer ? m_offer->manifest.notes.trimmed() : QString(); }
    bool updating() const { return m_updating; }
    bool installing() const { return m_installing; }
    bool busy() const { return m_updating || m_installing; }
    double progress() const { return m_progress; }
    bool progressDeterminate() const { return m_updating && !m_installing && m_progress > 0; }
    int progressPercent() const { return qRound(m_progress * 100); }
    bool closable() const { return !forced() && !busy(); }
    QVariantMap error() const { return m_error; }
    bool hasError() const { return !m_error.isEmpty(); }

    Q_INVOKABLE void install();
    Q_INVOKABLE void later();
    Q_INVOKABLE void backdropClicked();
    Q_INVOKABLE void cancelDownload();

    // The running install, for tests and the tour.
    QCoro::Task<> installNow();
    // The tour's fixed states.
    void showState(bool updating, bool installing, double progress, const QVariantMap &error);

Q_SIGNALS:
    void openChanged();
    void offerChanged();
    void stateChanged();

private:
    void setOpen(bool open);
    void reportProgress(double progress);
    // A failed update as the banner shows it: what failed, in the user's language.
    VelstromError errorFor(const std::exception_ptr &failure) const;

    Deps m_deps;
    std::optional<AppUpdateOffer> m_offer;
    bool m_open = false;
    bool m_updating = false;
    bool m_installing = false;
    double m_progress = 0;
    QVariantMap m_error;
    std::unique_ptr<Cancellation> m_cancel;
    // Which showing of the dialog a running download belongs to.
    int m_showing = 0;
};

} // namespace velstrom
