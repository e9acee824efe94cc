/*
 * Loads and presents one person's public profile, and answers or sends a friend request from it.
 * open() turns the tapped list entry into a FriendEntry and starts load(), which fetches the
 * profile; the entry then fills whatever the fetched data leaves empty. Each load takes a new
 * serial number, so a late answer for an earlier person is dropped. A successful answer to a
 * request ends in closeRequested, while sending a request loads the profile again.
 */
#include "desktop/friends/public_profile_model.h"

#include "account/onboarding_quests_service.h"
#include "core/l10n/velstrom_strings.h"
#include "social/friends_service.h"
#include "ui/velstrom_toast.h"

#include <QPointer>

namespace velstrom {

namespace {
QString text(const QString &key)
{
    return VelstromStrings::current().tr(key);
}

// The fetched value wins; the list entry's value stands in only when the fetched one is empty.
QString orEntry(const QString &fetched, const QString &entry)
{
    return fetched.isEmpty() ? entry : fetched;
}
} // namespace

PublicProfileModel::PublicProfileModel(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
{
}

QVariantMap PublicProfileModel::person() const
{
    // Empty while loading and also after a fetch that returned nothing, so the entry alone is
    // never shown.
    if (!m_profile)
        return {};
    const PublicProfile &fetched = *m_profile;
    return {{QStringLiteral("uid"), m_uid},
        {QStringLiteral("displayName"), orEntry(fetched.displayName, m_entry.displayName)},
        {QStringLiteral("username"), orEntry(fetched.username, m_entry.username)},
        {QStringLiteral("photoUrl"), orEntry(fetched.photoUrl, m_entry.photoUrl)},
        {QStringLiteral("bio"), orEntry(fetched.bio, m_entry.bio)},
        {QStringLiteral("showcase"), showcaseForView(fetched.showcase)}};
}

// Turns the stored status into the button state. With no fetched status and a pending entry marked
// incoming the result is "respond"; if neither side is marked incoming it is "requestSent". Any
// other status, such as "none", gives "add".
QString PublicProfileModel::relation() const
{
    if (!m_profile)
        return {};
    const QString status = m_profile->status.isEmpty() ? m_entry.status : m_profile->status;
    if (status == QLatin1String("accepted"))
        return QStringLiteral("friends");
    if (status == QLatin1String("pending"))
        return m_profile->incoming || m_entry.incoming ? QStringLiteral("respond") : QStringLiteral("requestSent");
    return QStringLiteral("add");
}

void PublicProfileModel::open(const QString &uid, const QVariantMap &entry)
{
    FriendEntry tapped = FriendEntry::fromFriendDocument(uid, entry);
    // Set from the raw map after the conversion, so an entry without a status counts as "none".
    tapped.status = entry.value(QStringLiteral("status"), QStringLiteral("none")).toString();
    runDetached(load(uid, std::move(tapped)));
}

QCoro::Task<> PublicProfileModel::load(QString uid, FriendEntry entry)
{
    QPointer<PublicProfileModel> guard(this);
    // If a second person is opened while the first fetch is running, the serial goes from 1 to 2
    // and the first answer, still holding 1, is ignored.
    const int serial = ++m_serial;
    m_uid = uid;
    m_entry = std::move(entry);
    m_profile.reset();
    m_loading = true;
    Q_EMIT changed();
    std::optional<PublicProfile> fetched = co_await m_deps.friends->fetchPublicProfile(uid);
    if (!guard || serial != m_serial)
        co_return;
    // May be empty when nothing was fetched; with m_loading false, that is how a failed load
    // differs from a running one.
    m_profile = std::move(fetched);
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> PublicProfileModel::accept()
{
    co_await respond(true);
}

QCoro::Task<> PublicProfileModel::decline()
{
    co_await respond(false);
}

// Shared by accept() and decline(). The busy flag is set before the await, so a second tap returns
// at once. A failure keeps the profile open with a toast, and a successful decline closes it
// without one.
QCoro::Task<> PublicProfileModel::respond(bool accepting)
{
    if (m_busy || m_uid.isEmpty())
        co_return;
    QPointer<PublicProfileModel> guard(this);
    m_busy = true;
    Q_EMIT changed();
    bool done = false;
    if (accepting)
        done = co_await m_deps.friends->acceptRequest(m_uid);
    else
        done = co_await m_deps.friends->removeFriend(m_uid);
    if (!guard)
        co_return;
    m_busy = false;
    Q_EMIT changed();
    if (!done) {
        m_deps.toasts->userError(text(QStringLiteral("something_went_wrong")));
        co_return;
    }
    if (accepting)
        m_deps.toasts->success(text(QStringLiteral("friend_request_accepted")));
    Q_EMIT closeRequested();
}

QCoro::Task<> PublicProfileModel::addFriend()
{
    if (m_busy || m_uid.isEmpty())
        co_return;
    QPointer<PublicProfileModel> guard(this);
    const std::optional<QString> failure = co_await m_deps.friends->sendRequestByUid(m_uid);
    if (!guard)
        co_return;
    if (failure) {
        m_deps.toasts->userError(*failure);
        co_return;
    }
    m_deps.toasts->success(text(QStringLiteral("friend_request_sent")));
    if (m_deps.quests)
        m_deps.quests->complete(OnboardingQuestId::addFriend);
    // Fetches again so that relation() works from a fresh status. Both members are copied into the
    // call, which matters because load() assigns to them.
    co_await load(m_uid, m_entry);
}

// Fills the model directly, without a fetch.
void PublicProfileModel::showForTour(QString uid, PublicProfile profile)
{
    m_uid = std::move(uid);
    m_profile = std::move(profile);
    m_loading = false;
    Q_EMIT changed();
}

// The empty callback is tied to this object, but the coroutine itself is not cancelled with it.
void PublicProfileModel::runDetached(QCoro::Task<> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

} // namespace velstrom
