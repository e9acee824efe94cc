/*
 * Holds the state and actions of the friends page as a QML singleton. Several properties share a
 * signal: listsChanged covers requests, friends and loading, and sendingChanged covers the
 * recipient and the progress. The public coroutines do the work and can be awaited from C++, while
 * the invokable request methods wrap them for QML. setInstance() must be called before QML first
 * asks for the singleton.
 */
#pragma once

#include "desktop/friends/public_profile_model.h"
#include "social/friend_entry.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class FileTransferService;
class FriendListWatch;
class FriendsService;
class OnboardingQuestsService;
class TransferProgress;
class VelstromToast;

// The friends page: search while typing, incoming requests, friends, and
// sending a file to a friend. The live lists run only while it is open.
class FriendsPageModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool searchMode READ searchMode NOTIFY searchTextChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(QVariantList results READ resultsList NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList requests READ requestsList NOTIFY listsChanged)
    Q_PROPERTY(QVariantList friends READ friendsList NOTIFY listsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listsChanged)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY errorLineChanged)
    Q_PROPERTY(QString sendingUid READ sendingUid NOTIFY sendingChanged)
    Q_PROPERTY(double sendProgress READ sendProgress NOTIFY sendingChanged)
    // The public profile shown over the page; `personOpen` while it is.
    Q_PROPERTY(QObject *person READ personObject CONSTANT)
    Q_PROPERTY(bool personOpen READ personOpen NOTIFY personOpenChanged)
public:
    // The pointers are not owned. friends and toasts are used unchecked and must be set; without
    // files sendFile() does nothing, and without quests no quest is completed.
    struct Deps {
        FriendsService *friends = nullptr;
        FileTransferService *files = nullptr;
        VelstromToast *toasts = nullptr;
        OnboardingQuestsService *quests = nullptr;
        // Pause between the last edit and the search; read once, in the constructor.
        std::chrono::milliseconds searchDelay {280};
    };

    explicit FriendsPageModel(Deps deps, QObject *parent = nullptr);
    ~FriendsPageModel() override;

    static void setInstance(FriendsPageModel *instance);
    static FriendsPageModel *create(QQmlEngine *, QJSEngine *);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    // Counts trimmed characters, so a single letter between spaces does not enter search mode. The
    // 2 is written out here, while setSearchText() compares with
    // FriendsService::minimumQueryLength.
    bool searchMode() const { return m_searchText.trimmed().size() >= 2; }
    bool searching() const { return m_searching; }
    const QList<FriendEntry> &results() const { return m_results; }
    QVariantList resultsList() const { return toVariantList(m_results); }
    const QList<FriendEntry> &requests() const { return m_requests; }
    QVariantList requestsList() const { return toVariantList(m_requests); }
    // The live list, or the cached one until the live one arrives.
    const QList<FriendEntry> &friends() const { return m_friendsDelivered ? m_friends : m_cached; }
    QVariantList friendsList() const { return toVariantList(friends()); }
    bool loading() const;
    QString errorLine() const { return m_errorLine; }
    QString sendingUid() const { return m_sendingUid; }
    // Fraction of the bytes sent, and 0 while nothing is being sent.
    double sendProgress() const;
    PublicProfileModel &person() { return m_person; }
    // The property can be constant because the model is a member, so its address stays the same
    // for the page's lifetime.
    QObject *personObject() { return &m_person; }
    bool personOpen() const { return m_personOpen; }

    // Page shown and hidden.
    Q_INVOKABLE void open();
    // The search text, the results and the last lists survive closing.
    Q_INVOKABLE void close();
    bool isOpen() const { return m_open; }

    // These coroutines take their arguments by value: they outlive the call that started them, and
    // a reference could dangle after the first co_await.
    QCoro::Task<> addFriend(QString uid);
    QCoro::Task<> accept(QString uid);
    QCoro::Task<> decline(QString uid);
    // `path` is the picked file; nothing happens for an empty one.
    QCoro::Task<> sendFile(QString uid, QString friendName, QString path);

    Q_INVOKABLE void requestAddFriend(const QString &uid);
    Q_INVOKABLE void requestAccept(const QString &uid);
    Q_INVOKABLE void requestDecline(const QString &uid);
    Q_INVOKABLE void requestSendFile(const QString &uid, const QString &friendName, const QUrl &file);
    Q_INVOKABLE void openPerson(const QVariantMap &entry);
    Q_INVOKABLE void closePerson();

    // Seeds the page for the screenshot tour, without a cloud; it stays so.
    void showForTour(QList<FriendEntry> requests, QList<FriendEntry> friends);
    // Opens the profile overlay with the given data and does not freeze the page; showForTour()
    // does that.
    void showPersonForTour(QString uid, PublicProfile profile);

Q_SIGNALS:
    void searchTextChanged();
    void searchingChanged();
    void resultsChanged();
    void listsChanged();
    void errorLineChanged();
    void sendingChanged();
    // The page puts the keyboard focus into its search field.
    void focusSearchRequested();
    void personOpenChanged();

private:
    QCoro::Task<> runSearch(QString query);
    void setSearching(bool searching);
    void setResults(QList<FriendEntry> results);
    // An empty text means that there is no error.
    void setErrorLine(const QString &text);
    void runDetached(QCoro::Task<> task);

    Deps m_deps;
    QTimer m_searchTimer;
    QString m_searchText;
    // The trimmed text of the last edit that was long enough; this is what the timer searches for.
    QString m_pendingQuery;
    bool m_searching = false;
    QList<FriendEntry> m_results;
    // Keeps the last delivery until the next one, also across close() and open().
    QList<FriendEntry> m_requests;
    QList<FriendEntry> m_friends;
    QList<FriendEntry> m_cached;
    // Chooses between m_friends and m_cached, and so tells an empty live list from one that has
    // not arrived.
    bool m_friendsDelivered = false;
    // Both watches are null while the page is closed or seeded for the tour.
    std::unique_ptr<FriendListWatch> m_friendsWatch;
    std::unique_ptr<FriendListWatch> m_requestsWatch;
    QString m_errorLine;
    // Empty means idle; the same field serves as the lock against a second send.
    QString m_sendingUid;
    // Lives for one send. The transfer is given a raw pointer to it, so it is reset only after the
    // await has returned.
    std::unique_ptr<TransferProgress> m_progress;
    bool m_open = false;
    PublicProfileModel m_person;
    bool m_personOpen = false;
    // Never set back to false, so the seeded lists stay for the rest of the object's life.
    bool m_frozen = false;
};

} // namespace velstrom
