/*
 * Holds the state a QML page binds to for the linked phones. Raw agent records are kept as JSON
 * lists next to the card list models given to QML. Properties are grouped by notify signal: one
 * phonesChanged refreshes the phone values together, one chatsChanged the chat count, chips,
 * filter and empty text. pollIntervalMs follows panelChanged, so that signal has to cover a new
 * interval as well as a new panel. Services come in through Deps as plain pointers, while the row
 * models and both live frame models are members.
 */
#pragma once

#include "account/registered_device.h"
#include "phonelink/phone_card_list_model.h"
#include "phonelink/phone_link_rules.h"
#include "phonelink/phone_live_frame_model.h"
#include "phonemedia/phone_calls_model.h"
#include "phonemedia/phone_photos_model.h"
#include "phonemedia/phone_sms_model.h"

#include <QJsonObject>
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

class AgentApi;
class Clock;
class MobilePrefs;
class PhoneDeviceSource;
class VelstromToast;

// The phone link page: the account's phones and the main-phone choice, the
// panels with their one poll timer, the notifications and chat messages of
// the main phone, and the live screen and camera views.
class PhoneLinkModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString panel READ panelName NOTIFY panelChanged)
    Q_PROPERTY(bool loadingPhones READ loadingPhones NOTIFY phonesChanged)
    Q_PROPERTY(QVariantList phones READ phoneRows NOTIFY phonesChanged)
    Q_PROPERTY(QVariantMap mainPhone READ mainPhoneRow NOTIFY phonesChanged)
    Q_PROPERTY(bool mainIsAndroid READ mainIsAndroid NOTIFY phonesChanged)
    Q_PROPERTY(QString limitNote READ limitNote NOTIFY phonesChanged)
    Q_PROPERTY(QObject *notifications READ notificationsObject CONSTANT)
    Q_PROPERTY(QObject *chats READ chatsObject CONSTANT)
    Q_PROPERTY(int chatCount READ chatCount NOTIFY chatsChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chatsChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY chatsChanged)
    Q_PROPERTY(QString chatsEmptyText READ chatsEmptyText NOTIFY chatsChanged)
    Q_PROPERTY(int pollIntervalMs READ pollIntervalMs NOTIFY panelChanged)
    Q_PROPERTY(QObject *screen READ screenObject CONSTANT)
    Q_PROPERTY(QObject *camera READ cameraObject CONSTANT)
    // The SMS, calls and photos panels; null where the page has none.
    Q_PROPERTY(QObject *sms READ smsObject CONSTANT)
    Q_PROPERTY(QObject *calls READ callsObject CONSTANT)
    Q_PROPERTY(QObject *photos READ photosObject CONSTANT)
public:
    // The defaults repeat the numbers in PhoneLinkRules::pollInterval (4, 5, 6 and 3 s). Nothing
    // ties the two together, so a change here leaves that function as it was.
    struct Timings {
        std::chrono::milliseconds notifications {4000};
        std::chrono::milliseconds sms {5000};
        std::chrono::milliseconds calls {6000};
        std::chrono::milliseconds messages {3000};
    };
    struct Deps {
        AgentApi *api = nullptr;
        PhoneDeviceSource *devices = nullptr;
        MobilePrefs *prefs = nullptr;
        VelstromToast *toasts = nullptr;
        const Clock *clock = nullptr;
        Timings timings;
        PhoneSmsModel *sms = nullptr;
        PhoneCallsModel *calls = nullptr;
        PhonePhotosModel *photos = nullptr;
    };

    // The 5s literal works here because phone_link_rules.h brings std::chrono_literals into
    // namespace velstrom.
    static constexpr std::chrono::milliseconds historyTimeout = 5s;

    explicit PhoneLinkModel(Deps deps, QObject *parent = nullptr);
    ~PhoneLinkModel() override;

    static void setInstance(PhoneLinkModel *instance);
    // The constructor needs Deps, so the QML engine cannot build the singleton itself; it asks
    // this static factory, which QML_SINGLETON finds by name and signature.
    static PhoneLinkModel *create(QQmlEngine *, QJSEngine *);

    PhonePanel panel() const { return m_panel; }
    // Goes through the name table by enum index, so PhonePanel::calls, index 4, reads as "calls".
    QString panelName() const { return PhoneLinkRules::panelName(m_panel); }
    bool loadingPhones() const { return m_loadingPhones; }
    const QList<RegisteredDevice> &phones() const { return m_phones; }
    std::optional<RegisteredDevice> mainPhone() const;
    QVariantList phoneRows() const;
    QVariantMap mainPhoneRow() const;
    bool mainIsAndroid() const;
    // The string-table key of the note under the hub's heading, or "".
    QString limitNote() const;
    PhoneCardListModel &notifications() { return m_notificationRows; }
    // The address of a member stays the same for the model's whole life, which is what CONSTANT on
    // the property promises. The receiver must not delete it.
    QObject *notificationsObject() { return &m_notificationRows; }
    PhoneCardListModel &chats() { return m_chatRows; }
    QObject *chatsObject() { return &m_chatRows; }
    const QList<QJsonObject> &history() const { return m_history; }
    int chatCount() const { return static_cast<int>(m_chatList.size()); }
    QVariantList chips() const;
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    QString chatsEmptyText() const;
    // The running poll timer's interval; 0 when none runs.
    int pollIntervalMs() const;
    bool polling() const { return m_poll.isActive(); }
    PhoneLiveFrameModel &screen() { return m_screen; }
    PhoneLiveFrameModel &camera() { return m_camera; }
    QObject *screenObject() { return &m_screen; }
    QObject *cameraObject() { return &m_camera; }
    // Turning the pointer into a QObject needs the complete class, so the panel model headers are
    // included instead of forward declared like AgentApi.
    QObject *smsObject() const { return m_deps.sms; }
    QObject *callsObject() const { return m_deps.calls; }
    QObject *photosObject() const { return m_deps.photos; }

    QCoro::Task<> loadPhones();
    // False (with a toast) when the main phone cannot feed panels.
    bool openPanel(PhonePanel panel);
    QCoro::Task<> loadNotifications(bool chatsOnly);
    QCoro::Task<> clearNotifications();

    // The page was opened or left (the shell keeps pages alive and disables them).
    Q_INVOKABLE void setShown(bool shown);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE bool open(const QString &panel);
    Q_INVOKABLE void back();
    Q_INVOKABLE void chooseMain(const QString &agentId);
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void panelChanged();
    void phonesChanged();
    void chatsChanged();
    // A notification not seen before (the overlay's optional line).
    void notificationArrived(const QString &app, const QString &text);

private:
    void setPanel(PhonePanel panel);
    void stopPolling();
    void pollTick();
    void applyHistory(QList<QJsonObject> entries);
    void rebuildChats();
    QVariantMap deviceRow(const RegisteredDevice &device) const;

    Deps m_deps;
    // The hub has no poll interval in PhoneLinkRules, so the page starts on a panel that needs no
    // timer.
    PhonePanel m_panel = PhonePanel::hub;
    bool m_shown = false;
    // Starts true, so QML reads a loading state before the first load rather than a finished,
    // empty phone list.
    bool m_loadingPhones = true;
    QList<RegisteredDevice> m_phones;
    QString m_mainId;
    QTimer m_poll;
    QList<QJsonObject> m_history;
    QList<QJsonObject> m_chatList;
    QStringList m_seenKeys;
    bool m_seenOnce = false;
    // passesFilter accepts any chat for "all", so the filter hides nothing until it is changed.
    QString m_filter = QStringLiteral("all");
    PhoneCardListModel m_notificationRows;
    PhoneCardListModel m_chatRows;
    // PhoneLiveFrameModel's destructor still posts through its API client while a stream is
    // active, so the client given to these two has to outlive this object.
    PhoneLiveFrameModel m_screen;
    PhoneLiveFrameModel m_camera;
};

} // namespace velstrom
