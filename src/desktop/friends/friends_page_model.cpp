/*
 * Drives what the friends page shows: edits of the search text go through a delay timer to a user
 * search, two watches feed the request and friend lists, and adding, answering and sending are
 * coroutines that report by toast or error line. open() creates the watches and close() destroys
 * them. The void request methods start those coroutines without waiting, and each coroutine checks
 * a QPointer after its co_await because the page may be gone by then. showForTour() freezes the
 * page, after which open() and close() do nothing.
 */
#include "desktop/friends/friends_page_model.h"

#include "account/onboarding_quests_service.h"
#include "core/l10n/velstrom_strings.h"
#include "social/friends_service.h"
#include "transfer/file_transfer_service.h"
#include "transfer/transfer_progress.h"
#include "ui/velstrom_toast.h"

#include <QJSEngine>
#include <QPointer>
#include <QUrl>

namespace velstrom {

namespace {
// Not owned here; setInstance() fills it and create() hands it to the QML engine.
FriendsPageModel *s_instance = nullptr;

QString text(const QString &key, const StringParams &params = {})
{
    return VelstromStrings::current().tr(key, params);
}
} // namespace

FriendsPageModel::FriendsPageModel(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
    , m_person(PublicProfileModel::Deps {deps.friends, deps.toasts, deps.quests})
{
    // The profile asks to be closed once a request has been answered from it.
    connect(&m_person, &PublicProfileModel::closeRequested, this, &FriendsPageModel::closePerson);
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(m_deps.searchDelay);
    // Each edit restarts the timer, so with the default 280 ms two long enough edits at 0 ms and
    // 100 ms start one search, at 380 ms.
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { runDetached(runSearch(m_pendingQuery)); });
}

FriendsPageModel::~FriendsPageModel()
{
    // Another instance may have been registered meanwhile, so only this object's own registration
    // is cleared.
    if (s_instance == this)
        s_instance = nullptr;
}

void FriendsPageModel::setInstance(FriendsPageModel *instance)
{
    s_instance = instance;
}

FriendsPageModel *FriendsPageModel::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(s_instance, "FriendsPageModel::create", "the composition root makes the page's model before QML loads");
    // Without this the engine would own the returned singleton and delete an object it did not
    // create.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

// Loading ends with the first thing there is to show, a request or a cached friend, or with the
// first live friend list even when that one is empty.
bool FriendsPageModel::loading() const
{
    return m_requests.isEmpty() && friends().isEmpty() && !m_friendsDelivered;
}

double FriendsPageModel::sendProgress() const
{
    // A total of zero or less counts as no progress, which also avoids dividing by zero; 512 of
    // 2048 bytes gives 0.25.
    if (!m_progress || m_progress->bytesTotal() <= 0)
        return 0;
    return double(m_progress->bytesSent()) / double(m_progress->bytesTotal());
}

void FriendsPageModel::open()
{
    if (m_open || m_frozen)
        return;
    m_open = true;
    m_cached = m_deps.friends->loadCachedFriends();
    // Makes friends() return the cached list again, not the live list left over from the last
    // visit.
    m_friendsDelivered = false;
    m_friendsWatch = m_deps.friends->watchFriends();
    m_requestsWatch = m_deps.friends->watchPendingRequests();
    // Connected before start(), so that a list delivered during that call is not missed.
    connect(m_friendsWatch.get(), &FriendListWatch::changed, this, [this](const QList<FriendEntry> &entries) {
        m_friends = entries;
        m_friendsDelivered = true;
        Q_EMIT listsChanged();
    });
    connect(m_requestsWatch.get(), &FriendListWatch::changed, this, [this](const QList<FriendEntry> &entries) {
        m_requests = entries;
        Q_EMIT listsChanged();
    });
    m_friendsWatch->start();
    m_requestsWatch->start();
    Q_EMIT listsChanged();
}

// Stopping the timer drops a search that has not been sent yet. One already sent is discarded by
// runSearch(), which looks at m_open.
void FriendsPageModel::close()
{
    if (m_frozen)
        return;
    m_open = false;
    closePerson();
    m_searchTimer.stop();
    m_friendsWatch.reset();
    m_requestsWatch.reset();
    setSearching(false);
}

// Turns the searching state on at once, before the delay runs out, and leaves the earlier results
// up until the new answer arrives. A query below the minimum length clears the results, the state
// and the error line instead.
void FriendsPageModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    const QString query = text.trimmed();
    m_searchTimer.stop();
    if (query.size() >= FriendsService::minimumQueryLength) {
        m_pendingQuery = query;
        setSearching(true);
        m_searchTimer.start();
        return;
    }
    setResults({});
    setSearching(false);
    setErrorLine({});
}

// With "ann" asked and "anna" typed since, the answer is dropped and the searching state stays on
// for the later search. A trailing space does not invalidate an answer, since the text is trimmed
// before comparing.
QCoro::Task<> FriendsPageModel::runSearch(QString query)
{
    QPointer<FriendsPageModel> guard(this);
    QList<FriendEntry> found = co_await m_deps.friends->searchUsers(query);
    // Typed further meanwhile (or left): this answer is for another text.
    if (!guard || !m_open || m_searchText.trimmed() != query)
        co_return;
    setResults(std::move(found));
    setSearching(false);
}

QCoro::Task<> FriendsPageModel::addFriend(QString uid)
{
    setErrorLine({});
    QPointer<FriendsPageModel> guard(this);
    // The optional holds an error message; no value means that the request was sent.
    const std::optional<QString> failure = co_await m_deps.friends->sendRequestByUid(uid);
    if (!guard)
        co_return;
    if (failure) {
        setErrorLine(*failure);
        co_return;
    }
    // Clearing the text also stops the timer, but the setter returns early when the text is
    // already empty, so the results are cleared separately.
    setSearchText({});
    setResults({});
    m_deps.toasts->success(text(QStringLiteral("friend_request_sent")));
    if (m_deps.quests)
        m_deps.quests->complete(OnboardingQuestId::addFriend);
}

// m_requests is left alone here; while the page is open, its watch replaces that list.
QCoro::Task<> FriendsPageModel::accept(QString uid)
{
    QPointer<FriendsPageModel> guard(this);
    const bool accepted = co_await m_deps.friends->acceptRequest(uid);
    if (!guard)
        co_return;
    if (accepted)
        m_deps.toasts->success(text(QStringLiteral("friend_request_accepted")));
    else
        m_deps.toasts->userError(text(QStringLiteral("something_went_wrong")));
}

// Declining goes through removeFriend(), and only a failure is reported.
QCoro::Task<> FriendsPageModel::decline(QString uid)
{
    QPointer<FriendsPageModel> guard(this);
    const bool removed = co_await m_deps.friends->removeFriend(uid);
    if (guard && !removed)
        m_deps.toasts->userError(text(QStringLiteral("something_went_wrong")));
}

// One send at a time: a non-empty m_sendingUid makes further calls return. It is set before the
// await, so a second call made during the transfer already sees it.
QCoro::Task<> FriendsPageModel::sendFile(QString uid, QString friendName, QString path)
{
    if (path.isEmpty() || !m_sendingUid.isEmpty() || !m_deps.files)
        co_return;
    QPointer<FriendsPageModel> guard(this);
    m_sendingUid = uid;
    m_progress = std::make_unique<TransferProgress>();
    connect(m_progress.get(), &TransferProgress::progressChanged, this, &FriendsPageModel::sendingChanged);
    Q_EMIT sendingChanged();
    const PickedUpload file = PickedUpload::fromFile(path);
    // Named, not braced in the call: g++ 12 miscompiles braced temporaries in co_await.
    const QString noSession;
    const QString source = QStringLiteral("friend");
    const FileTransferResult result
        = co_await m_deps.files->sendToFriend(file, uid, noSession, source, m_progress.get());
    if (!guard)
        co_return;
    // Cleared on failure too, or every later send would be refused.
    m_sendingUid.clear();
    m_progress.reset();
    Q_EMIT sendingChanged();
    if (result.ok) {
        m_deps.toasts->success(text(QStringLiteral("file_sent_to_friend"),
            StringParams {{QStringLiteral("file"), file.name}, {QStringLiteral("name"), friendName}}));
    } else {
        // The service's own message wins; the general text covers a failure that came without one.
        m_deps.toasts->userError(result.error.value_or(text(QStringLiteral("send_failed"))));
    }
}

void FriendsPageModel::requestAddFriend(const QString &uid)
{
    runDetached(addFriend(uid));
}

void FriendsPageModel::requestAccept(const QString &uid)
{
    runDetached(accept(uid));
}

void FriendsPageModel::requestDecline(const QString &uid)
{
    runDetached(decline(uid));
}

void FriendsPageModel::requestSendFile(const QString &uid, const QString &friendName, const QUrl &file)
{
    // Other kinds of URL are ignored without a message, because sendFile() works on a local path.
    if (file.isLocalFile())
        runDetached(sendFile(uid, friendName, file.toLocalFile()));
}

void FriendsPageModel::openPerson(const QVariantMap &entry)
{
    // Goes first because the profile's load runs up to its first co_await within this call, so the
    // overlay opens in the new person's loading state and not with the previous profile.
    m_person.open(entry.value(QStringLiteral("uid")).toString(), entry);
    if (!m_personOpen) {
        m_personOpen = true;
        Q_EMIT personOpenChanged();
    }
}

void FriendsPageModel::closePerson()
{
    if (m_personOpen) {
        m_personOpen = false;
        Q_EMIT personOpenChanged();
    }
}

// close() has to run before the freeze, or the watches would go on overwriting the seeded lists.
// On a second call it returns early, which is why closePerson() is called here as well.
void FriendsPageModel::showForTour(QList<FriendEntry> requests, QList<FriendEntry> friends)
{
    close();
    m_frozen = true;
    m_open = true;
    m_requests = std::move(requests);
    m_friends = std::move(friends);
    m_friendsDelivered = true;
    closePerson();
    Q_EMIT listsChanged();
}

void FriendsPageModel::showPersonForTour(QString uid, PublicProfile profile)
{
    m_person.showForTour(std::move(uid), std::move(profile));
    if (!m_personOpen) {
        m_personOpen = true;
        Q_EMIT personOpenChanged();
    }
}

void FriendsPageModel::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    Q_EMIT searchingChanged();
}

void FriendsPageModel::setResults(QList<FriendEntry> results)
{
    if (results == m_results)
        return;
    m_results = std::move(results);
    Q_EMIT resultsChanged();
}

void FriendsPageModel::setErrorLine(const QString &text)
{
    if (text == m_errorLine)
        return;
    m_errorLine = text;
    Q_EMIT errorLineChanged();
}

// The context object governs only the empty callback. It does not cancel the coroutine when the
// page is destroyed, hence the QPointer checks.
void FriendsPageModel::runDetached(QCoro::Task<> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

} // namespace velstrom
