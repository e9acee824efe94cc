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
                co_await m_documents->setMerge(path, std::move(fields));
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
