/*
 * Supplies the profile page's fields and runs its actions. The getters choose between a tour
 * profile, the held profile and the signed-in account, and three sources of change are joined into
 * profileChanged so that QML reads them again. Saving, changing the photo and deleting the account
 * follow one pattern: refuse when already running, raise a busy flag, await the service, check
 * that the page still exists, lower the flag and report. The request methods start these without
 * waiting for the result.
 */
#include "desktop/friends/profile_page_model.h"

#include "account/onboarding_quests_service.h"
#include "cloud/cloud_account.h"
#include "core/l10n/velstrom_strings.h"
#include "social/profile_image.h"
#include "social/profile_photo_service.h"
#include "social/profile_service.h"
#include "ui/velstrom_toast.h"

#include <QJSEngine>
#include <QPointer>

namespace velstrom {

namespace {
ProfilePageModel *s_instance = nullptr;

QString text(const QString &key)
{
    return VelstromStrings::current().tr(key);
}
} // namespace

ProfilePageModel::ProfilePageModel(Deps deps, ShowcaseEditorModel::Deps editor, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_editor(std::move(editor))
{
    // Callers may supply their own reader; otherwise the real one is used, so changePhoto() can
    // call it unchecked.
    if (!m_deps.readImage)
        m_deps.readImage = &ProfileImage::jpegFromFile;
    connect(m_deps.profile, &ProfileService::profileChanged, this, &ProfilePageModel::profileChanged);
    // The account supplies fallbacks for name and photo as well as the email and uid, so a sign-in
    // or sign-out changes the fields even if the profile does not.
    if (m_deps.account)
        connect(m_deps.account, &CloudAccount::authStateChanged, this, &ProfilePageModel::profileChanged);
    // Makes QML read photoUrl again when the upload preview appears or goes.
    if (m_deps.photo)
        connect(m_deps.photo, &ProfilePhotoService::uploadingBytesChanged, this, &ProfilePageModel::profileChanged);
}

ProfilePageModel::~ProfilePageModel()
{
    // Leaves the registration alone if it already points to another instance.
    if (s_instance == this)
        s_instance = nullptr;
}

void ProfilePageModel::setInstance(ProfilePageModel *instance)
{
    s_instance = instance;
}

ProfilePageModel *ProfilePageModel::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(s_instance, "ProfilePageModel::create", "the composition root makes the page's model before QML loads");
    // Keeps the engine from deleting the singleton, which belongs to the C++ side.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

// Takes the first name that is not empty: profile, then account, then the fixed word. A profile
// with an empty name therefore still shows the account's name.
QString ProfilePageModel::displayName() const
{
    const auto &profile = m_tourProfile ? m_tourProfile : m_deps.profile->profile();
    if (profile && !profile->displayName.isEmpty())
        return profile->displayName;
    if (m_deps.account && !m_deps.account->displayName().isEmpty())
        return m_deps.account->displayName();
    return QStringLiteral("User");
}

QString ProfilePageModel::username() const
{
    const auto &profile = m_tourProfile ? m_tourProfile : m_deps.profile->profile();
    return profile ? profile->username : QString();
}

QString ProfilePageModel::bio() const
{
    const auto &profile = m_tourProfile ? m_tourProfile : m_deps.profile->profile();
    return profile ? profile->bio : QString();
}

// After the upload preview comes the tour or held profile, then the account's photo. The preview
// is checked first even when a tour profile is set.
QString ProfilePageModel::photoUrl() const
{
    // The picked photo shows while it uploads.
    if (m_deps.photo && !m_deps.photo->uploadingBytes().isEmpty())
        return m_deps.photo->uploadingDataUrl();
    const auto &profile = m_tourProfile ? m_tourProfile : m_deps.profile->profile();
    if (profile && !profile->photoUrl.isEmpty())
        return profile->photoUrl;
    return m_deps.account ? m_deps.account->photoUrl() : QString();
}

QString ProfilePageModel::email() const
{
    // In the tour the given email is returned even when empty, so the signed-in account's address
    // never shows through.
    if (m_tourProfile)
        return m_tourEmail;
    return m_deps.account ? m_deps.account->email() : QString();
}

QString ProfilePageModel::uid() const
{
    if (m_tourProfile)
        return m_tourProfile->uid;
    return m_deps.account ? m_deps.account->uid() : QString();
}

void ProfilePageModel::open()
{
    // In the tour the editor already holds the showcase from showForTour(), so it is not opened on
    // top of that.
    if (!m_tourProfile)
        m_editor.open();
}

void ProfilePageModel::showForTour(UserProfile profile, QString email)
{
    // Has to come before the move on the next line, which empties the profile's showcase.
    m_editor.setShowcase(profile.showcase);
    m_tourProfile = std::move(profile);
    m_tourEmail = std::move(email);
    Q_EMIT profileChanged();
}

// Returns true only when the service reports success. A call made while another save is running
// returns false without a message.
QCoro::Task<bool> ProfilePageModel::save(QString displayName, QString username, QString bio)
{
    if (m_saving)
        co_return false;
    QPointer<ProfilePageModel> guard(this);
    setBusy(&m_saving, true);
    // The service takes the bio first, unlike this method; all three are strings, so the compiler
    // would not notice a swap.
    const ProfileResult result = co_await m_deps.profile->saveProfile(bio, displayName, username);
    if (!guard)
        co_return false;
    setBusy(&m_saving, false);
    if (!result.ok) {
        m_deps.toasts->userError(result.error.isEmpty() ? text(QStringLiteral("save_failed")) : result.error);
        co_return false;
    }
    m_deps.toasts->success(text(QStringLiteral("profile_saved")));
    if (m_deps.quests)
        m_deps.quests->complete(OnboardingQuestId::editProfile);
    co_return true;
}

QCoro::Task<bool> ProfilePageModel::changePhoto(QString path)
{
    if (m_photoUploading || path.isEmpty())
        co_return false;
    // Read before the busy flag is raised, so a file that cannot be used ends here with a toast
    // and no state to undo. This is a plain call and blocks until the image has been read.
    const std::optional<QByteArray> jpeg = m_deps.readImage(path, ProfileImage::photoWidth);
    if (!jpeg) {
        m_deps.toasts->userError(text(QStringLiteral("profile_not_an_image")));
        co_return false;
    }
    QPointer<ProfilePageModel> guard(this);
    setBusy(&m_photoUploading, true);
    // Starts the preview that photoUrl() returns during the upload.
    if (m_deps.photo)
        m_deps.photo->beginUpload(*jpeg);
    const ProfileResult result = co_await m_deps.profile->uploadProfilePhoto(*jpeg);
    if (!guard)
        co_return false;
    // Ends the preview before the result is looked at, so that a failed upload falls back to the
    // earlier photo.
    if (m_deps.photo)
        m_deps.photo->endUpload();
    setBusy(&m_photoUploading, false);
    if (!result.ok) {
        m_deps.toasts->userError(result.error.isEmpty() ? text(QStringLiteral("upload_failed")) : result.error);
        co_return false;
    }
    m_deps.toasts->success(text(QStringLiteral("profile_photo_updated")));
    if (m_deps.quests)
        m_deps.quests->complete(OnboardingQuestId::editProfile);
    co_return true;
}

// Only a failure shows a toast; on success the caller just gets true.
QCoro::Task<bool> ProfilePageModel::deleteAccount()
{
    if (m_deleting)
        co_return false;
    QPointer<ProfilePageModel> guard(this);
    setBusy(&m_deleting, true);
    const ProfileResult result = co_await m_deps.profile->deleteAccount();
    if (!guard)
        co_return false;
    setBusy(&m_deleting, false);
    if (!result.ok)
        m_deps.toasts->userError(result.error.isEmpty() ? text(QStringLiteral("delete_failed")) : result.error);
    co_return result.ok;
}

void ProfilePageModel::requestSave(const QString &displayName, const QString &username, const QString &bio)
{
    // The empty continuation turns the bool task into the void task that runDetached() accepts;
    // the outcome has already been reported by toast.
    runDetached(save(displayName, username, bio).then([](bool) {}));
}

void ProfilePageModel::requestChangePhoto(const QUrl &file)
{
    // A URL that is not a local file is ignored without a message.
    if (file.isLocalFile())
        runDetached(changePhoto(file.toLocalFile()).then([](bool) {}));
}

void ProfilePageModel::requestSignOut()
{
    // Does nothing when no sign-out function was supplied.
    if (m_deps.signOut)
        runDetached(m_deps.signOut());
}

void ProfilePageModel::requestDeleteAccount()
{
    runDetached(deleteAccount().then([](bool) {}));
}

// Takes the flag's address so that one method serves all three flags, and signals only on a real
// change. The three properties share busyChanged, so each change makes QML read them all.
void ProfilePageModel::setBusy(bool *flag, bool value)
{
    if (*flag == value)
        return;
    *flag = value;
    Q_EMIT busyChanged();
}

// Lets a void method start a coroutine; destroying the page does not cancel it, so the coroutines
// hold a QPointer.
void ProfilePageModel::runDetached(QCoro::Task<> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

} // namespace velstrom
