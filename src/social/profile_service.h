#pragma once

#include "social/user_profile.h"

#include <QObject>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace velstrom {

class BackendFunctions;
class CloudAccount;
class DocumentStore;
class FileStore;
class Preferences;

// What a profile change reports; `url` is set by the image uploads.
struct ProfileResult {
    bool ok = false;
    QString error; // empty when ok
    QString url;

    static ProfileResult success(QString url = {}) { return {true, {}, std::move(url)}; }
    static ProfileResult failure(QString error) { return {false, std::move(error), {}}; }
};

// What editing the profile needs beyond loading it; without it the uploads
// and the account deletion fail.
struct ProfileEditDeps {
    FileStore *files = nullptr;
    BackendFunctions *functions = nullptr;
    std::function<qint64()> nowMs; // names the showcase images
};

// Holds the signed-in user's profile record (`profileNotifier`): loaded at
// start-up, after sign-in and after onboarding; cleared at sign-out. Saves
// profile and showcase changes. User names are unique through the public
// index usernames/{name} = {"uid"}: reading it tells whether a name is free
// without reading anybody's profile document.
class ProfileService final : public QObject {
    Q_OBJECT
    // The profile as a map, or an empty map when there is none.
    Q_PROPERTY(QVariantMap profileNotifier READ profileMap NOTIFY profileChanged)
public:
    static inline const QString cacheKey = QStringLiteral("cached_profile");

    static inline const QString namesCollection = QStringLiteral("usernames");

    using EditDeps = ProfileEditDeps;

    ProfileService(DocumentStore *documents, CloudAccount *account, Preferences *prefs, EditDeps edit = {},
        QObject *parent = nullptr);

    // Empty when the (trimmed, lower-cased) name is acceptable, else why not.
    static QString usernameProblem(const QString &normalized);
    static QString profilePhotoPath(const QString &uid) { return QStringLiteral("profile_photos/%1.jpg").arg(uid); }

    const std::optional<UserProfile> &profile() const { return m_profile; }
    QVariantMap profileMap() const { return m_profile ? m_profile->toVariantMap() : QVariantMap(); }

    QCoro::Task<> loadForCurrentUser();
    void clear();

    QCoro::Task<ProfileResult> saveProfile(QString bio, QString displayName, QString username);
    // `jpeg` is the already scaled image.
    QCoro::Task<ProfileResult> uploadProfilePhoto(QByteArray jpeg);
    QCoro::Task<ProfileResult> deleteAccount();
    QCoro::Task<ProfileShowcase> loadOwnShowcase();
    QCoro::Task<ProfileResult> saveShowcase(ProfileShowcase showcase);
    // kind "banner" or "setup"; the result's url is the download link.
    QCoro::Task<ProfileResult> uploadShowcaseImage(QByteArray jpeg, QString kind);

Q_SIGNALS:
    void profileChanged();

private:
    void setProfile(std::optional<UserProfile> profile);
    QCoro::Task<> claimUsername(QString uid, QString newName, QString oldName, QVariantMap profileFields);
    // Writes a first profile, claiming its name when one is free; returns the name stored.
    QCoro::Task<QString> writeDefaultProfile(QString uid, QString name, QVariantMap fields);

    DocumentStore *m_documents;
    CloudAccount *m_account;
    Preferences *m_prefs;
    EditDeps m_edit;
    std::optional<UserProfile> m_profile;
};

} // namespace velstrom
