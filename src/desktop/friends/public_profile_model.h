#pragma once

#include "social/friend_entry.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace velstrom {

class FriendsService;
class OnboardingQuestsService;
class VelstromToast;

// One person's public profile page: the fetched profile over the tapped
// entry, and the buttons its relation allows.
class PublicProfileModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the friends page")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // displayName, username, photoUrl, bio, showcase.
    Q_PROPERTY(QVariantMap person READ person NOTIFY changed)
    // "respond" (accept and decline), "add", "requestSent" or "friends".
    Q_PROPERTY(QString relation READ relation NOTIFY changed)
public:
    struct Deps {
        FriendsService *friends = nullptr;
        VelstromToast *toasts = nullptr;
        OnboardingQuestsService *quests = nullptr;
    };

    explicit PublicProfileModel(Deps deps, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool failed() const { return !m_loading && !m_profile; }
    bool busy() const { return m_busy; }
    QVariantMap person() const;
    QString relation() const;

    // Opens the page for `uid`, with the entry that was tapped.
    QCoro::Task<> load(QString uid, FriendEntry entry);
    QCoro::Task<> accept();
    QCoro::Task<> decline();
    QCoro::Task<> addFriend();

    Q_INVOKABLE void open(const QString &uid, const QVariantMap &entry);
    Q_INVOKABLE void requestAccept() { runDetached(accept()); }
    Q_INVOKABLE void requestDecline() { runDetached(decline()); }
    Q_INVOKABLE void requestAddFriend() { runDetached(addFriend()); }

    void showForTour(QString uid, PublicProfile profile);

Q_SIGNALS:
    void changed();
    // Accepted or declined: the page goes back.
    void closeRequested();

private:
    QCoro::Task<> respond(bool accepting);
    void runDetached(QCoro::Task<> task);

    Deps m_deps;
    QString m_uid;
    FriendEntry m_entry;
    std::optional<PublicProfile> m_profile;
    bool m_loading = false;
    bool m_busy = false;
    int m_serial = 0;
};

} // namespace velstrom
