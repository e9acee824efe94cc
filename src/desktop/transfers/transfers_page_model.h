#pragma once

#include "account/registered_device.h"
#include "desktop/transfers/recent_sends_model.h"
#include "social/friend_entry.h"
#include "transfer/file_transfer_result.h"
#include "transfer/picked_file_sender.h"
#include "transfer/transfer_session.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class Clock;
class DeviceRegistryService;
class FriendListWatch;
class FriendsService;
class MobileUploadPicker;
class PeerDesktopTransferService;
class TransferProgress;
class TransferSessionService;
class TransferSessionWatch;
class VelstromToast;

// The transfers page's send tab: the target and its selection, the QR
// session, and the loop that sends the picked files one after another.
class TransfersPageModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "send" or "received".
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    // "mobile", "pc", "friend" or "qr".
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QStringList phoneNames READ phoneNames NOTIFY devicesChanged)
    Q_PROPERTY(int phoneIndex READ phoneIndex WRITE selectPhone NOTIFY devicesChanged)
    Q_PROPERTY(QStringList pcNames READ pcNames NOTIFY devicesChanged)
    Q_PROPERTY(int pcIndex READ pcIndex WRITE selectPc NOTIFY devicesChanged)
    Q_PROPERTY(QStringList friendNames READ friendNames NOTIFY friendsChanged)
    Q_PROPERTY(int friendIndex READ friendIndex WRITE selectFriend NOTIFY friendsChanged)
    Q_PROPERTY(bool qrReady READ qrReady NOTIFY qrChanged)
    Q_PROPERTY(QString qrCode READ qrCode NOTIFY qrChanged)
    Q_PROPERTY(QString qrPayload READ qrPayload NOTIFY qrChanged)
    Q_PROPERTY(bool qrJoined READ qrJoined NOTIFY qrChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString lastRouteLabel READ lastRouteLabel NOTIFY lastRouteLabelChanged)
    Q_PROPERTY(QObject *recent READ recentObject CONSTANT)
public:
    struct Deps {
        DeviceRegistryService *registry = nullptr;
        PeerDesktopTransferService *peers = nullptr;
        FriendsService *friends = nullptr;
        TransferSessionService *sessions = nullptr;
        PickedFileSender *sender = nullptr;
        MobileUploadPicker *picker = nullptr;
        VelstromToast *toasts = nullptr;
        const Clock *clock = nullptr;
        QUrl appOrigin;
    };

    explicit TransfersPageModel(Deps deps, QObject *parent = nullptr);
    ~TransfersPageModel() override;

    static void setInstance(TransfersPageModel *instance);
    static TransfersPageModel *create(QQmlEngine *, QJSEngine *);

    QString tab() const { return m_tab; }
    void setTab(const QString &tab);
    QString target() const { return m_target; }
    void setTarget(const QString &target);
    QStringList phoneNames() const;
    int phoneIndex() const { return m_phoneIndex; }
    void selectPhone(int index);
    QStringList pcNames() const;
    int pcIndex() const { return m_pcIndex; }
    void selectPc(int index);
    QStringList friendNames() const;
    // The picked friend, or the first of the list until someone is picked.
    int friendIndex() const;
    void selectFriend(int index);
    bool qrReady() const { return m_session.has_value(); }
    QString qrCode() const { return m_session ? m_session->code : QString(); }
    QString qrPayload() const { return m_session ? m_session->qrPayload(m_deps.appOrigin) : QString(); }
    bool qrJoined() const { return m_session && m_session->hasJoiner(); }
    bool sending() const { return m_sending; }
    QString lastRouteLabel() const { return m_lastRouteLabel; }
    RecentSendsModel &recent() { return m_recent; }
    QObject *recentObject() { return &m_recent; }

    // Page shown and hidden.
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    bool isOpen() const { return m_open; }

    QCoro::Task<> loadDevices();
    // Makes sure a QR session exists (and is watched).
    QCoro::Task<> ensureSession();
    // Opens the file dialog and sends what was chosen.
    QCoro::Task<> pickAndSend();
    // Sends the given files one after another; ignored while sending.
    QCoro::Task<> sendFiles(QList<PickedUpload> files);

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void requestPickAndSend();
    // Files dropped onto the page (local file URLs).
    Q_INVOKABLE void requestSendDropped(const QList<QUrl> &urls);

    // Seeds the page for the screenshot tour, without a cloud; it stays so.
    void showForTour(QList<RegisteredDevice> phones, QList<RegisteredDevice> pcs, QList<FriendEntry> friends,
        std::optional<TransferSession> session);

Q_SIGNALS:
    void tabChanged();
    void targetChanged();
    void devicesChanged();
    void friendsChanged();
    void qrChanged();
    void sendingChanged();
    void lastRouteLabelChanged();

private:
    SendTarget currentTarget() const;
    void watchSession();
    void setSending(bool sending);
    void runDetached(QCoro::Task<> task);

    Deps m_deps;
    RecentSendsModel m_recent;
    QString m_tab = QStringLiteral("send");
    QString m_target = QStringLiteral("mobile");
    QList<RegisteredDevice> m_phones;
    int m_phoneIndex = -1;
    QList<RegisteredDevice> m_pcs;
    int m_pcIndex = -1;
    QList<FriendEntry> m_friends;
    QString m_pickedFriendUid; // empty: the first friend shown
    std::unique_ptr<FriendListWatch> m_friendsWatch;
    std::optional<TransferSession> m_session;
    std::unique_ptr<TransferSessionWatch> m_sessionWatch;
    bool m_creatingSession = false;
    bool m_sending = false;
    QString m_lastRouteLabel;
    bool m_open = false;
    bool m_frozen = false;
};

} // namespace velstrom
