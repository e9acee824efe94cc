#pragma once

#include "social/user_profile.h"

#include <QObject>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace velstrom {

class CloudAccount;
class DocumentStore;
class Preferences;

// Holds the signed-in user's profile record (`profileNotifier`): loaded at
// start-up, after sign-in and after onboarding; cleared at sign-out.
class ProfileService final : public QObject {
    Q_OBJECT
    // The profile as a map, or an empty map when there is none.
    Q_PROPERTY(QVariantMap profileNotifier READ profileMap NOTIFY profileChanged)
public:
    static inline const QString cacheKey = QStringLiteral("cached_profile");

    ProfileService(DocumentStore *documents, CloudAccount *account, Preferences *prefs, QObject *parent = nullptr);

    const std::optional<UserProfile> &profile() const { return m_profile; }
    QVariantMap profileMap() const { return m_profile ? m_profile->toVariantMap() : QVariantMap(); }

    QCoro::Task<> loadForCurrentUser();
    void clear();

Q_SIGNALS:
    void profileChanged();

private:
    void setProfile(std::optional<UserProfile> profile);

    DocumentStore *m_documents;
    CloudAccount *m_account;
    Preferences *m_prefs;
    std::optional<UserProfile> m_profile;
};

} // namespace velstrom
