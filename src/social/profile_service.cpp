#include "social/profile_service.h"

#include "cloud/cloud_account.h"
#include "cloud/document_store.h"
#include "cloud/firestore_value.h"
#include "core/preferences.h"

#include <QPointer>

#include <exception>

namespace velstrom {

ProfileService::ProfileService(
    DocumentStore *documents, CloudAccount *account, Preferences *prefs, EditDeps edit, QObject *parent)
    : QObject(parent)
    , m_documents(documents)
    , m_account(account)
    , m_prefs(prefs)
    , m_edit(std::move(edit))
{
}

QCoro::Task<> ProfileService::loadForCurrentUser()
{
    if (!m_account->signedIn()) {
        clear();
        co_return;
    }
    QPointer<ProfileService> guard(this);
    const QString uid = m_account->uid();
    const QString path = QStringLiteral("users/") + uid;
    std::optional<UserProfile> loaded;
    try {
        const DocumentSnapshot snapshot = co_await m_documents->get(path);
        if (!guard)
            co_return;
        if (snapshot.exists && !snapshot.data.isEmpty()) {
            loaded = UserProfile::fromDocument(uid, snapshot.data);
        } else {
            UserProfile fresh
                = UserProfile::defaultFor(uid, m_account->displayName(), m_account->email(), m_account->photoUrl());
            QVariantMap fields = fresh.toCache().toVariantMap();
            fields.remove(QStringLiteral("uid"));
            fields.insert(QStringLiteral("email"), m_account->email());
            fields.insert(QStringLiteral("updatedAt"), FieldValue::serverTimestamp());
            try {
                fresh.username = co_await writeDefaultProfile(uid, fresh.username, fields);
            } catch (const std::exception &) {
                // The default profile still serves this run.
            }
            if (!guard)
                co_return;
            loaded = std::move(fresh);
        }
    } catch (const std::exception &) {
        if (!guard)
            co_return;
        if (const std::optional<QJsonObject> cached = m_prefs->jsonObject(cacheKey))
            setProfile(UserProfile::fromCache(*cached));
        co_return;
    }
    m_prefs->setJsonObject(cacheKey, loaded->toCache());
    setProfile(std::move(loaded));
}

// A first profile's name is claimed in the name index like a chosen one, so
// nobody can take it later and no two people share it. A name too short or
// already held gets a few characters of the account id appended.
QCoro::Task<QString> ProfileService::writeDefaultProfile(QString uid, QString name, QVariantMap fields)
{
    QString suffix;
    for (const QChar c : uid.toLower()) {
        if (suffix.size() < 4 && ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            suffix += c;
    }
    const QStringList candidates {name, name + suffix};
    try {
        for (const QString &candidate : candidates) {
            if (!usernameProblem(candidate).isEmpty())
                continue;
            const QString claimPath = namesCollection + u'/' + candidate;
            const DocumentSnapshot held = co_await m_documents->get(claimPath);
            if (held.exists && held.data.value(QStringLiteral("uid")).toString() != uid)
                continue;
            QVariantMap named = fields;
            named.insert(QStringLiteral("username"), candidate);
            const QVariantMap claim {
                {QStringLiteral("uid"), uid}, {QStringLiteral("updatedAt"), FieldValue::serverTimestamp()}};
            QList<DocumentWrite> writes;
            writes.append({DocumentWrite::Kind::Merge, QStringLiteral("users/") + uid, named});
            writes.append({DocumentWrite::Kind::Set, claimPath, claim});
            co_await m_documents->commit(std::move(writes));
            co_return candidate;
        }
    } catch (const std::exception &) {
        // The index could not be read or the name was taken meanwhile: the
        // profile is still written, its name unclaimed until the user saves one.
    }
    // Nothing claimable (a name of other letters only, or the index failed):
    // the profile keeps the name as derived.
    co_await m_documents->setMerge(QStringLiteral("users/") + uid, std::move(fields));
    co_return name;
}

void ProfileService::clear()
{
    m_prefs->remove(cacheKey);
    setProfile(std::nullopt);
}

void ProfileService::setProfile(std::optional<UserProfile> profile)
{
    m_profile = std::move(profile);
    Q_EMIT profileChanged();
}

} // namespace velstrom
