#pragma once

#include "account/desktop_pairing_service.h"
#include "account/devices/access_request_row.h"
#include "account/registered_device.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class AgentCredentialsService;
class DeviceRegistryService;
class MobilePrefs;
class VelstromToast;

// The devices page: the pairing code with its countdown, the access requests
// of other accounts, and the devices linked to the account with the main
// phone and removal. The view reports when it is shown; every asynchronous
// step stops when the page went away meanwhile.
class DevicesPageModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(QString mainPhoneId READ mainPhoneIdText NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList accessRequests READ accessRequests NOTIFY accessRequestsChanged)
    Q_PROPERTY(bool refreshingCode READ refreshingCode NOTIFY refreshingCodeChanged)
    Q_PROPERTY(QString displayedCode READ displayedCode NOTIFY pairingCodeChanged)
    Q_PROPERTY(bool codeExpired READ codeExpired NOTIFY pairingCodeChanged)
    Q_PROPERTY(bool copyEnabled READ copyEnabled NOTIFY pairingCodeChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY pairingCodeChanged)
    Q_PROPERTY(QString pcIdText READ pcIdText NOTIFY pairingCodeChanged)

public:
    struct Deps {
        DeviceRegistryService *registry = nullptr;
        DesktopPairingService *pairing = nullptr;
        AgentCredentialsService *credentials = nullptr;
        MobilePrefs *prefs = nullptr;
        VelstromToast *toasts = nullptr; // optional
    };
    struct Options {
        std::chrono::milliseconds countdownInterval {1000};
    };

    DevicesPageModel(Deps deps, Options options, QObject *parent = nullptr);
    explicit DevicesPageModel(Deps deps, QObject *parent = nullptr);
    ~DevicesPageModel() override;

    // The instance the composition root made; QML receives this one.
    static void setInstance(DevicesPageModel *instance);
    static DevicesPageModel *create(QQmlEngine *, QJSEngine *);

    static QString formatTimer(int seconds);

    // Opening the page loads it and starts the countdown; closing stops both.
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    // Views count themselves in and out: a rebuilt page may arrive before the old one is gone.
    Q_INVOKABLE void viewShown(bool shown);

    bool loading() const { return m_loading; }
    QList<RegisteredDevice> deviceList() const { return m_devices; }
    QVariantList devices() const;
    std::optional<QString> mainPhoneId() const { return m_mainPhoneId; }
    QString mainPhoneIdText() const { return m_mainPhoneId.value_or(QString()); }
    QList<QJsonObject> accessRequestList() const { return m_accessRequests; }
    QVariantList accessRequests() const;
    std::optional<DesktopPairingCode> pairingCode() const { return m_pairingCode; }
    bool refreshingCode() const { return m_refreshingCode; }
    QString displayedCode() const;
    bool codeExpired() const;
    bool copyEnabled() const;
    QString statusText() const;
    QString pcIdText() const;
    bool countdownRunning() const { return m_countdown.isActive(); }

    // The four loads at once; a failure keeps what was shown before.
    QCoro::Task<> load();
    // Ignored while a refresh runs.
    QCoro::Task<> refreshCode();
    // Clipboard and a toast for a six-character code; false when nothing was copied.
    Q_INVOKABLE bool copyCode();
    // {title, message} of the confirmation the view asks before removing.
    Q_INVOKABLE QVariantMap removeConfirmation(const QString &agentId) const;
    // After the user confirmed: the row goes at once and comes back on failure.
    QCoro::Task<> removeDevice(QString agentId);
    Q_INVOKABLE void setMainPhone(const QString &agentId);
    QCoro::Task<> resolveAccessRequest(QString requestId, bool approve);

    // The view's entry points for the coroutines above.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void requestCodeRefresh();
    Q_INVOKABLE void confirmRemove(const QString &agentId);
    Q_INVOKABLE void answerAccessRequest(const QString &requestId, bool approve);

Q_SIGNALS:
    void shownChanged();
    void loadingChanged();
    void devicesChanged();
    void accessRequestsChanged();
    void pairingCodeChanged();
    void refreshingCodeChanged();

private:
    void tick();
    void setLoading(bool loading);
    void setPairingCode(std::optional<DesktopPairingCode> code);
    void setRefreshingCode(bool refreshing);
    std::optional<RegisteredDevice> deviceById(const QString &agentId) const;
    void runDetached(QCoro::Task<> task);

    Deps m_deps;
    QTimer m_countdown;
    bool m_shown = false;
    int m_views = 0;
    bool m_loading = true;
    bool m_refreshingCode = false;
    QList<RegisteredDevice> m_devices;
    QList<QJsonObject> m_accessRequests;
    std::optional<DesktopPairingCode> m_pairingCode;
    std::optional<QString> m_mainPhoneId;
};

} // namespace velstrom
