// "searchUsers", "getPublicProfile", "sendFriendRequest" and
// "respondFriendRequest": finding people and the friend lists, which only
// these functions write. Every answer carries the public form of a profile;
// the e-mail and hidden showcase parts never leave users/{uid}.
#include "account_store.h"
#include "database.h"
#include "document_store.h"
#include "firestore_values.h"
#include "function_registry.h"

#include <QJsonArray>

namespace velstrom::devcloud {

namespace {

// Lengths count UTF-16 units of the trimmed, lowercased query; 64 is still searched, 65 gives an
// empty list.
constexpr qsizetype kMaxQueryLength = 64;
constexpr int kMaxSearchResults = 20;
const QString kPending = QStringLiteral("pending");
const QString kAccepted = QStringLiteral("accepted");

// Stored fields wrap each value in an object naming its type, such as {"stringValue": "Ann"}. A
// missing field and one of another type both read as empty text.
QString readString(const QJsonObject &fields, const QString &name)
{
    return fields.value(name).toObject().value(QStringLiteral("stringValue")).toString();
}

QJsonObject stringValue(const QString &text)
{
    return {{QStringLiteral("stringValue"), text}};
}

QJsonObject booleanValue(bool flag)
{
    return {{QStringLiteral("booleanValue"), flag}};
}

// Request bodies hold plain JSON, unlike stored fields. A missing member, a non-string and a blank
// string all come back empty, so callers need just one check.
QString textMember(const QJsonObject &body, const QString &name)
{
    const QJsonValue value = body.value(name);
    return value.isString() ? value.toString().trimmed() : QString();
}

// Each relation is stored twice, once per person. The last segment is always the other person's
// uid, which account deletion relies on to find these documents.
QString friendPath(const QString &owner, const QString &other)
{
    return QStringLiteral("users/%1/friends/%2").arg(owner, other);
}

// The showcase as others see it: the known keys only, hidden parts emptied.
QJsonObject publicShowcase(const QJsonObject &stored)
{
    // A profile without a showcase gives an empty object here. The result is then still complete:
    // empty texts and lists, with every show flag true.
    const QJsonObject fields
        = stored.value(QStringLiteral("mapValue")).toObject().value(QStringLiteral("fields")).toObject();
    // A part is hidden only by a stored false. A missing flag, or one without a booleanValue,
    // counts as shown.
    const auto shown = [&fields](const QString &key) {
        const QJsonObject value = fields.value(key).toObject();
        return !value.contains(QStringLiteral("booleanValue")) || value.value(QStringLiteral("booleanValue")).toBool();
    };
    // Entries that are empty or not strings are dropped, so the list can be shorter than the
    // stored one.
    const auto texts = [&fields](const QString &key) {
        QJsonArray list;
        for (const QJsonValue &entry : fields.value(key)
                                           .toObject()
                                           .value(QStringLiteral("arrayValue"))
                                           .toObject()
                                           .value(QStringLiteral("values"))
                                           .toArray()) {
            const QString text = entry.toObject().value(QStringLiteral("stringValue")).toString();
            if (!text.isEmpty())
                list.append(text);
        }
        return list;
    };
    QJsonObject result;
    // The banner has no show flag and is left out when empty, whereas the other keys are always
    // present.
    const QString banner = readString(fields, QStringLiteral("bannerUrl"));
    if (!banner.isEmpty())
        result.insert(QStringLiteral("bannerUrl"), banner);
    result.insert(QStringLiteral("buildTitle"), readString(fields, QStringLiteral("buildTitle")));
    result.insert(QStringLiteral("setupPhotoUrls"),
        shown(QStringLiteral("showSetup")) ? texts(QStringLiteral("setupPhotoUrls")) : QJsonArray());
    result.insert(
        QStringLiteral("games"), shown(QStringLiteral("showGames")) ? texts(QStringLiteral("games")) : QJsonArray());
    // Pairs each hardware field with the flag that hides it. With showGpu stored as false, the
    // answer holds "gpu": "" and "showGpu": false, so a reader can tell a hidden value from one
    // never filled in.
    const QList<QPair<QString, QString>> specs {{QStringLiteral("cpu"), QStringLiteral("showCpu")},
        {QStringLiteral("gpu"), QStringLiteral("showGpu")}, {QStringLiteral("ram"), QStringLiteral("showRam")},
        {QStringLiteral("storage"), QStringLiteral("showStorage")},
        {QStringLiteral("highestUptime"), QStringLiteral("showUptime")}};
    for (const auto &[key, flag] : specs) {
        result.insert(key, shown(flag) ? readString(fields, key) : QString());
        result.insert(flag, shown(flag));
    }
    result.insert(QStringLiteral("showSetup"), shown(QStringLiteral("showSetup")));
    result.insert(QStringLiteral("showGames"), shown(QStringLiteral("showGames")));
    return result;
}

// A person reduced to what others may see. It has no member for the e-mail, so answers and friend
// documents built from it cannot carry one.
struct PublicPerson {
    QString uid;
    QString displayName;
    QString username;
    QString photoUrl;
    QString bio;
    QJsonObject showcase;

    // Plain JSON for answers to clients; friendFields below wraps the same texts in the typed form
    // that documents use.
    QJsonObject toJson() const
    {
        return {{QStringLiteral("uid"), uid}, {QStringLiteral("displayName"), displayName},
            {QStringLiteral("username"), username}, {QStringLiteral("photoUrl"), photoUrl},
            {QStringLiteral("bio"), bio}, {QStringLiteral("showcase"), showcase}};
    }
    // The fields a friend document copies from the other person.
    QJsonObject friendFields() const
    {
        // These are copies taken when the relation is written, so a later profile change does not
        // show in them by itself. The uid is left out because it is already the document's name.
        return {{QStringLiteral("displayName"), stringValue(displayName)},
            {QStringLiteral("username"), stringValue(username)}, {QStringLiteral("photoUrl"), stringValue(photoUrl)},
            {QStringLiteral("bio"), stringValue(bio)}};
    }
};

// Combines the profile document with the account record. The profile wins for name and photo, the
// account fills gaps, and a person with neither name is called "User". Username, bio and showcase
// come from the profile alone.
PublicPerson personFrom(const QString &uid, const QJsonObject &fields, const std::optional<UserRecord> &account)
{
    PublicPerson person;
    person.uid = uid;
    person.displayName = readString(fields, QStringLiteral("displayName"));
    if (person.displayName.isEmpty() && account)
        person.displayName = account->displayName;
    if (person.displayName.isEmpty())
        person.displayName = QStringLiteral("User");
    person.username = readString(fields, QStringLiteral("username"));
    person.photoUrl = readString(fields, QStringLiteral("photoUrl"));
    if (person.photoUrl.isEmpty() && account)
        person.photoUrl = account->photoUrl;
    person.bio = readString(fields, QStringLiteral("bio"));
    person.showcase = publicShowcase(fields.value(QStringLiteral("showcase")).toObject());
    return person;
}

// Another existing account, or none for an unknown or malformed id.
std::optional<PublicPerson> person(FunctionContext &context, const QString &uid)
{
    // The id goes into a document path below, so its form is checked before anything is looked up.
    if (uid.isEmpty() || !DocumentStore::validSegment(uid))
        return std::nullopt;
    const auto account = context.accounts.byUid(uid);
    if (!account)
        return std::nullopt;
    // An account may have no profile document yet; empty fields then let personFrom fall back to
    // the account's own data.
    const auto profile = context.documents.get(QStringLiteral("users/") + uid);
    return personFrom(uid, profile ? profile->fields : QJsonObject(), account);
}

FunctionResult searchUsers(FunctionContext &context)
{
    // Plain text compared with the names; nothing in it is interpreted.
    const QString query = textMember(context.body, QStringLiteral("query")).toLower();
    // A query that is too short or too long is answered with an empty list rather than an error,
    // so a client can search while the user is still typing.
    if (query.size() < 2 || query.size() > kMaxQueryLength)
        return FunctionResult::success({{QStringLiteral("users"), QJsonArray()}});
    // Two lists give the ranking: people whose username starts with the query come first, everyone
    // else who matches comes after.
    QList<PublicPerson> prefixMatches;
    QList<PublicPerson> otherMatches;
    for (const StoredDocument &profile : context.documents.list(QString(), QStringLiteral("users"))) {
        const QString uid = profile.path.section(u'/', -1);
        if (uid == context.uid)
            continue;
        const QString username = readString(profile.fields, QStringLiteral("username")).toLower();
        const QString displayName = readString(profile.fields, QStringLiteral("displayName")).toLower();
        // Only the username counts for the better rank. For "an", the username "anna" goes into
        // the first list; the username "joanna" or the display name "Dan" goes into the second.
        const bool prefix = username.startsWith(query);
        if (!prefix && !username.contains(query) && !displayName.contains(query))
            continue;
        // The account is looked up only once the names match. A profile left without an account is
        // skipped, since person would not find it either.
        const auto account = context.accounts.byUid(uid);
        if (!account)
            continue;
        (prefix ? prefixMatches : otherMatches).append(personFrom(uid, profile.fields, account));
    }
    QJsonArray users;
    // The limit applies to the joined lists, after all profiles are scanned. With 25 prefix
    // matches the first 20 are returned and no other match appears.
    for (const PublicPerson &match : prefixMatches + otherMatches) {
        if (users.size() >= kMaxSearchResults)
            break;
        users.append(match.toJson());
    }
    return FunctionResult::success({{QStringLiteral("users"), users}});
}

FunctionResult getPublicProfile(FunctionContext &context)
{
    const QString friendUid = textMember(context.body, QStringLiteral("friend_uid"));
    // This also vets friendUid: an empty or malformed id ends in 404, so the path built from it
    // further down is well formed.
    const auto other = person(context, friendUid);
    if (!other)
        return FunctionResult::failure(404, QStringLiteral("User not found"));
    QJsonObject profile = other->toJson();
    profile.remove(QStringLiteral("uid"));
    // The caller's side of the relation is read, so "incoming" means that the other person asked
    // the caller.
    const auto relation = context.documents.get(friendPath(context.uid, friendUid));
    QString status = QStringLiteral("none");
    bool incoming = false;
    if (relation) {
        // A relation document without a status counts as a friendship, as it does when sending a
        // request or a file.
        status = readString(relation->fields, QStringLiteral("status"));
        if (status.isEmpty())
            status = kAccepted;
        incoming = relation->fields.value(QStringLiteral("incoming"))
                       .toObject()
                       .value(QStringLiteral("booleanValue"))
                       .toBool();
    }
    profile.insert(QStringLiteral("status"), status);
    profile.insert(QStringLiteral("incoming"), incoming);
    return FunctionResult::success({{QStringLiteral("profile"), profile}});
}

// Writes both sides of one relation in one transaction.
FunctionResult writeRelation(FunctionContext &context, const PublicPerson &caller, const PublicPerson &other,
    const QString &status, bool callerAsked)
{
    // Both documents share this one time, so the two sides of a relation carry the same updatedAt.
    const qint64 now = context.documents.nextTimeUs();
    // Builds the document that lies in the owner's list and describes the other person. When A
    // asks B, users/A/friends/B gets incoming false and users/B/friends/A gets incoming true.
    const auto side = [&](const QString &owner, const PublicPerson &about, bool incoming) {
        StoredDocument document;
        document.path = friendPath(owner, about.uid);
        document.fields = about.friendFields();
        document.fields.insert(QStringLiteral("status"), stringValue(status));
        // The direction matters only while the request is open; once accepted, both sides store
        // false.
        document.fields.insert(QStringLiteral("incoming"), booleanValue(status == kPending && incoming));
        document.fields.insert(QStringLiteral("updatedAt"), values::timestamp(now));
        // An existing document keeps its creation time, so accepting a request does not make the
        // relation look newly created.
        const auto before = context.documents.get(document.path);
        document.createUs = before ? before->createUs : now;
        document.updateUs = now;
        return document;
    };
    // The puts and the commit are chained: if the first put fails, the second and the commit are
    // skipped, and the function returns without having committed either side.
    Transaction transaction(context.documents.database().sql());
    if (!context.documents.put(side(caller.uid, other, !callerAsked))
        || !context.documents.put(side(other.uid, caller, callerAsked)) || !transaction.commit())
        return FunctionResult::failure(500, QStringLiteral("Could not store the friend request"));
    return FunctionResult::success();
}

FunctionResult sendFriendRequest(FunctionContext &context)
{
    const QString friendUid = textMember(context.body, QStringLiteral("friend_uid"));
    if (friendUid.isEmpty())
        return FunctionResult::failure(400, QStringLiteral("friend_uid is required"));
    // Both sides of such a relation would be the same document, users/A/friends/A, so it is
    // refused before any lookup.
    if (friendUid == context.uid)
        return FunctionResult::failure(400, QStringLiteral("You cannot add yourself"));
    // Both people are needed, because each side's document copies the fields of the other.
    const auto other = person(context, friendUid);
    const auto caller = person(context, context.uid);
    if (!other || !caller)
        return FunctionResult::failure(404, QStringLiteral("User not found"));
    // Looking at the caller's side is enough, since writeRelation stores both sides together. An
    // existing relation is never overwritten here; the three messages tell friends, a request
    // received and a request sent apart.
    if (const auto relation = context.documents.get(friendPath(context.uid, friendUid))) {
        const QString status = readString(relation->fields, QStringLiteral("status"));
        if (status != kPending)
            return FunctionResult::failure(409, QStringLiteral("You are already friends"));
        if (relation->fields.value(QStringLiteral("incoming"))
                .toObject()
                .value(QStringLiteral("booleanValue"))
                .toBool())
            return FunctionResult::failure(409, QStringLiteral("They already sent you a request: accept it"));
        return FunctionResult::failure(409, QStringLiteral("Friend request already sent"));
    }
    return writeRelation(context, *caller, *other, kPending, true);
}

FunctionResult respondFriendRequest(FunctionContext &context)
{
    const QString friendUid = textMember(context.body, QStringLiteral("friend_uid"));
    const QString action = textMember(context.body, QStringLiteral("action"));
    // The form of the id is checked here because "remove" builds its paths without going through
    // person.
    if (friendUid.isEmpty() || !DocumentStore::validSegment(friendUid) || friendUid == context.uid)
        return FunctionResult::failure(400, QStringLiteral("friend_uid is required"));
    if (action == QLatin1String("remove")) {
        // Declines, cancels or ends a friendship: both sides go, or neither.
        Transaction transaction(context.documents.database().sql());
        // The results of both removals are ignored and only the commit decides. Removing a
        // relation that does not exist therefore succeeds, and the other account need not exist
        // any more.
        context.documents.remove(friendPath(context.uid, friendUid));
        context.documents.remove(friendPath(friendUid, context.uid));
        if (!transaction.commit())
            return FunctionResult::failure(500, QStringLiteral("Could not remove the friend"));
        return FunctionResult::success();
    }
    if (action != QLatin1String("accept"))
        return FunctionResult::failure(400, QStringLiteral("action must be \"accept\" or \"remove\""));
    // Accepting needs a pending request marked incoming on the caller's own side. The person who
    // sent it has incoming false there, so nobody can accept their own request.
    const auto relation = context.documents.get(friendPath(context.uid, friendUid));
    if (!relation || readString(relation->fields, QStringLiteral("status")) != kPending
        || !relation->fields.value(QStringLiteral("incoming"))
                .toObject()
                .value(QStringLiteral("booleanValue"))
                .toBool())
        return FunctionResult::failure(404, QStringLiteral("No friend request from this user"));
    // Both profiles are read again, so the accepted documents get current names and photos instead
    // of the copies made when the request was sent.
    const auto other = person(context, friendUid);
    const auto caller = person(context, context.uid);
    if (!other || !caller)
        return FunctionResult::failure(404, QStringLiteral("User not found"));
    // With the accepted status the last argument has no effect, as incoming is stored as true only
    // for pending relations.
    return writeRelation(context, *caller, *other, kAccepted, false);
}

} // namespace

void registerFriendFunctions(FunctionRegistry &registry)
{
    // All four handlers act as context.uid, so each is registered with the false flag for
    // signed-in callers.
    registry.add({QStringLiteral("searchUsers"), "POST", false, searchUsers});
    registry.add({QStringLiteral("getPublicProfile"), "POST", false, getPublicProfile});
    registry.add({QStringLiteral("sendFriendRequest"), "POST", false, sendFriendRequest});
    registry.add({QStringLiteral("respondFriendRequest"), "POST", false, respondFriendRequest});
}

} // namespace velstrom::devcloud
