// The editing half of ProfileService: profile fields, user name, photo,
// showcase and account deletion.
#include "social/profile_service.h"

#include "cloud/auth_exception.h"
#include "cloud/backend_functions.h"
#include "cloud/cloud_account.h"
#include "cloud/document_store.h"
#include "cloud/file_store.h"
#include "cloud/firestore_value.h"
#include "core/errors/velstrom_error.h"
#include "core/preferences.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>

#include <exception>

namespace velstrom {

namespace {

const QString kNotSignedIn = QStringLiteral("Not signed in");

QString userPath(const QString &uid)
{
    return QStringLiteral("users/") + uid;
}

// Takes the exception as a pointer, so deleteAccount() can build the text after its handler has
// ended. The fallback code is handed to VelstromError along with the error.
QString failureText(const std::exception_ptr &error, const QString &fallbackCode = ErrorCodes::generic)
{
    return VelstromError::fromAny(error, fallbackCode).userMessage();
}

} // namespace

// Returns an empty string when the name is acceptable. The input must already be trimmed and
// lower-cased: "Bob" would be refused for its capital letter. Length is tested first, so "a!" gets
// the message about length, not the one about characters.
QString ProfileService::usernameProblem(const QString &normalized)
{
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_]+$"));
    if (normalized.size() < 3)
        return QStringLiteral("Username must be at least 3 characters");
    if (!allowed.match(normalized).hasMatch())
        return QStringLiteral("Username: letters, numbers, underscore only");
    return {};
}

// Checks the input, writes the store, then the account's display name, and only at the end
// replaces the cached and the in-memory profile. A failure on the way therefore leaves the local
// profile as it was.
QCoro::Task<ProfileResult> ProfileService::saveProfile(QString bio, QString displayName, QString username)
{
    if (!m_account->signedIn() || !m_profile)
        co_return ProfileResult::failure(kNotSignedIn);
    const QString name = displayName.trimmed();
    if (name.isEmpty())
        co_return ProfileResult::failure(QStringLiteral("Display name is required"));
    const QString handle = username.trimmed().toLower();
    if (const QString problem = usernameProblem(handle); !problem.isEmpty())
        co_return ProfileResult::failure(problem);

    // The service can be destroyed while a co_await is suspended. The guard turns null then, and
    // it must be tested before members are used again.
    QPointer<ProfileService> guard(this);
    const QString uid = m_account->uid();
    // The edits go into a copy, which becomes the current profile only after the writes have
    // succeeded.
    UserProfile updated = *m_profile;
    updated.displayName = name;
    updated.username = handle;
    updated.bio = bio.trimmed();
    const QVariantMap fields {{QStringLiteral("displayName"), updated.displayName},
        {QStringLiteral("username"), updated.username}, {QStringLiteral("bio"), updated.bio},
        {QStringLiteral("photoUrl"), updated.photoUrl}, {QStringLiteral("updatedAt"), FieldValue::serverTimestamp()}};
    try {
        // Only a changed name needs the claim documents. With the same name, a single merge into
        // the user document is enough.
        if (handle != m_profile->username) {
            const DocumentSnapshot claim = co_await m_documents->get(namesCollection + u'/' + handle);
            if (!guard)
                co_return ProfileResult::failure(kNotSignedIn);
            // A claim that already carries this uid is not a conflict, so users can take a name
            // that is still registered to them.
            if (claim.exists && claim.data.value(QStringLiteral("uid")).toString() != uid)
                co_return ProfileResult::failure(QStringLiteral("Username already taken"));
            co_await claimUsername(uid, handle, m_profile->username, fields);
        } else {
            co_await m_documents->setMerge(userPath(uid), fields);
        }
        if (!guard)
            co_return ProfileResult::failure(kNotSignedIn);
        if (m_account->displayName() != name)
            co_await m_account->updateProfile(name, std::nullopt);
    } catch (...) {
        co_return ProfileResult::failure(failureText(std::current_exception()));
    }
    // Another user may have signed in during the waits. Comparing with the uid taken at the start
    // keeps this profile from being installed for that user.
    if (!guard || !m_account->signedIn() || m_account->uid() != uid)
        co_return ProfileResult::failure(kNotSignedIn);
    m_prefs->setJsonObject(cacheKey, updated.toCache());
    setProfile(std::move(updated));
    co_return ProfileResult::success();
}

// The new name, the profile and the release of the old name land together,
// so a failed save leaves neither a half-claimed name nor a name held twice.
QCoro::Task<> ProfileService::claimUsername(QString uid, QString newName, QString oldName, QVariantMap profileFields)
{
    QList<DocumentWrite> writes;
    writes.append({DocumentWrite::Kind::Merge, userPath(uid), profileFields});
    // The claim document is keyed by the name itself and holds the owner's uid, which
    // saveProfile() compares before claiming.
    const QVariantMap claim {
        {QStringLiteral("uid"), uid}, {QStringLiteral("updatedAt"), FieldValue::serverTimestamp()}};
    writes.append({DocumentWrite::Kind::Set, namesCollection + u'/' + newName, claim});
    // An old name that breaks the current rules is not looked up. This also keeps a name with a
    // slash from being built into a path that points to some other document.
    if (!oldName.isEmpty() && usernameProblem(oldName).isEmpty()) {
        const DocumentSnapshot old = co_await m_documents->get(namesCollection + u'/' + oldName);
        // The old claim is deleted only if it still belongs to this user; a name now held by
        // someone else is left alone.
        if (old.exists && old.data.value(QStringLiteral("uid")).toString() == uid)
            writes.append({DocumentWrite::Kind::Delete, old.path, {}});
    }
    co_await m_documents->commit(std::move(writes));
}

// The steps depend on each other: the download URL is asked for after the upload, and then goes to
// the account and to the user document. On success the result carries the URL.
QCoro::Task<ProfileResult> ProfileService::uploadProfilePhoto(QByteArray jpeg)
{
    if (!m_account->signedIn() || !m_profile || !m_edit.files)
        co_return ProfileResult::failure(kNotSignedIn);
    QPointer<ProfileService> guard(this);
    const QString uid = m_account->uid();
    QString url;
    try {
        const QString path = profilePhotoPath(uid);
        co_await m_edit.files->uploadBytes(path, std::move(jpeg), QStringLiteral("image/jpeg"));
        url = (co_await m_edit.files->downloadUrl(path)).toString();
        co_await m_account->updateProfile(std::nullopt, url);
        const QVariantMap fields {{QStringLiteral("photoUrl"), url}};
        co_await m_documents->setMerge(userPath(uid), fields);
    } catch (...) {
        co_return ProfileResult::failure(failureText(std::current_exception()));
    }
    // Besides the service itself, the loaded profile must still be the one the photo was uploaded
    // for.
    if (!guard || !m_profile || m_profile->uid != uid)
        co_return ProfileResult::failure(kNotSignedIn);
    // Copied after the waits rather than before them, so changes made to the profile during the
    // upload are kept.
    UserProfile updated = *m_profile;
    updated.photoUrl = url;
    m_prefs->setJsonObject(cacheKey, updated.toCache());
    setProfile(std::move(updated));
    co_return ProfileResult::success(url);
}

// Calls the backend function first and goes on to the account only if that succeeded; a refused or
// failed call returns with the account and the local state untouched.
QCoro::Task<ProfileResult> ProfileService::deleteAccount()
{
    if (!m_account->signedIn() || !m_edit.functions)
        co_return ProfileResult::failure(kNotSignedIn);
    QPointer<ProfileService> guard(this);
    try {
        BackendFunctions::Call call;
        call.name = QStringLiteral("deleteUserAccount");
        const FunctionResult result = co_await m_edit.functions->call(call);
        if (!result.ok()) {
            const QString reason = result.errorOr(QStringLiteral("Delete failed"));
            co_return ProfileResult::failure(
                VelstromError::fromText(reason, ErrorCodes::functionsUnavailable).userMessage());
        }
    } catch (...) {
        co_return ProfileResult::failure(failureText(std::current_exception(), ErrorCodes::functionsUnavailable));
    }
    // C++ does not allow co_await inside a catch block, so the handlers only record the error and
    // the sign-out follows below. An empty authCode together with a set failure means the error
    // was not an AuthException.
    QString authCode;
    std::exception_ptr failure;
    try {
        co_await m_account->deleteAccount();
    } catch (const AuthException &error) {
        authCode = error.code();
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // The function may already have removed the account, which voids its
    // tokens: then only the local session is left to end.
    static const QStringList gone {QStringLiteral("user-not-found"), QStringLiteral("user-token-expired"),
        QStringLiteral("invalid-user-token"), QStringLiteral("invalid-refresh-token")};
    if (gone.contains(authCode)) {
        co_await m_account->signOut();
        // With the failure cleared, an account that is already gone ends as a success.
        failure = nullptr;
    }
    // Tested before the general failure so that the user is told what to do instead of getting the
    // generic text.
    if (authCode == QLatin1String("requires-recent-login"))
        co_return ProfileResult::failure(QStringLiteral("Sign out and sign back in, then try again"));
    if (failure)
        co_return ProfileResult::failure(
            failureText(failure, authCode.isEmpty() ? ErrorCodes::functionsUnavailable : ErrorCodes::generic));
    if (guard)
        clear();
    co_return ProfileResult::success();
}

// Reads the showcase from the store, not from m_profile. Being signed out and a failed read both
// give a default showcase, so the caller cannot tell these from a user who has stored none.
QCoro::Task<ProfileShowcase> ProfileService::loadOwnShowcase()
{
    if (!m_account->signedIn())
        co_return ProfileShowcase();
    try {
        const DocumentSnapshot snapshot = co_await m_documents->get(userPath(m_account->uid()));
        co_return ProfileShowcase::fromStored(snapshot.data.value(QStringLiteral("showcase")));
    } catch (const std::exception &) {
        co_return ProfileShowcase();
    }
}

// Writes the complete showcase in its stored form, so the caller must pass all of it and not just
// the changed parts.
QCoro::Task<ProfileResult> ProfileService::saveShowcase(ProfileShowcase showcase)
{
    if (!m_account->signedIn())
        co_return ProfileResult::failure(kNotSignedIn);
    QPointer<ProfileService> guard(this);
    const QString uid = m_account->uid();
    try {
        const QVariantMap fields {{QStringLiteral("showcase"), showcase.toStored()},
            {QStringLiteral("updatedAt"), FieldValue::serverTimestamp()}};
        co_await m_documents->setMerge(userPath(uid), fields);
    } catch (...) {
        co_return ProfileResult::failure(failureText(std::current_exception()));
    }
    // The write has succeeded by now, so a profile that is gone or belongs to another uid only
    // skips the local update; the result is still success.
    if (guard && m_profile && m_profile->uid == uid) {
        UserProfile updated = *m_profile;
        updated.showcase = std::move(showcase);
        setProfile(std::move(updated));
    }
    co_return ProfileResult::success();
}

// Stores the image and returns its URL without changing the showcase; the URL becomes part of the
// profile only when a showcase containing it is saved.
QCoro::Task<ProfileResult> ProfileService::uploadShowcaseImage(QByteArray jpeg, QString kind)
{
    if (!m_account->signedIn() || !m_edit.files)
        co_return ProfileResult::failure(kNotSignedIn);
    // The kind becomes a folder in the storage path, so only these two words are let through.
    if (kind != QLatin1String("banner") && kind != QLatin1String("setup"))
        co_return ProfileResult::failure(QStringLiteral("Unknown image kind"));
    // The clock in m_edit is used when one is set, otherwise the system time in milliseconds.
    const qint64 now = m_edit.nowMs ? m_edit.nowMs() : QDateTime::currentMSecsSinceEpoch();
    // For uid "u1", kind "banner" and time 1700000000000 the path is
    // "profile_showcase/u1/banner/1700000000000.jpg". The time gives uploads at different
    // milliseconds their own paths, so a new image does not overwrite an earlier one.
    const QString path = QStringLiteral("profile_showcase/%1/%2/%3.jpg").arg(m_account->uid(), kind).arg(now);
    try {
        co_await m_edit.files->uploadBytes(path, std::move(jpeg), QStringLiteral("image/jpeg"));
        const QUrl url = co_await m_edit.files->downloadUrl(path);
        co_return ProfileResult::success(url.toString());
    } catch (...) {
        co_return ProfileResult::failure(failureText(std::current_exception()));
    }
}

} // namespace velstrom
