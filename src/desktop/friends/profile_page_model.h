/*
 * Holds the state and actions of the profile page as a QML singleton. The text fields are computed
 * on each read and share profileChanged, while the three activity flags share busyChanged. The
 * public coroutines return whether they succeeded, and the invokable request methods drop that
 * result for QML. setInstance() must come before QML first asks for the object.
 */
#pragma once

#include "desktop/friends/showcase_editor_model.h"
#include "social/user_profile.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class CloudAccount;
class ProfilePhotoService;
class ProfileService;
class VelstromToast;

// The profile page: the profile's fields (refilled whenever the held profile
// changes), saving, the photo, the account card, sign-out and deletion; the
// showcase editor lives inside it.
class ProfilePageModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString displayName READ displayName NOTIFY profileChanged)
    Q_PROPERTY(QString username READ username NOTIFY profileChanged)
    Q_PROPERTY(QString bio READ bio NOTIFY profileChanged)
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY profileChanged)
    Q_PROPERTY(QString email READ email NOTIFY profileChanged)
    Q_PROPERTY(QString uid READ uid NOTIFY profileChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY busyChanged)
    Q_PROPERTY(bool photoUploading READ photoUploading NOTIFY busyChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY busyChanged)
    Q_PROPERTY(QObject *editor READ editorObject CONSTANT)
public:
    // The pointers are not owned. profile and toasts must be set; account, photo, quests and
    // signOut may be left empty, and the code checks each before use.
    struct Deps {
        ProfileService *profile = nullptr;
        ProfilePhotoService *photo = nullptr;
        CloudAccount *account = nullptr;
        VelstromToast *toasts = nullptr;
        OnboardingQuestsService *quests = nullptr;
        std::function<QCoro::Task<>()> signOut; // presence off, offline, signed out
        // Returns no value when the file cannot be used as an image. If left empty, the
        // constructor puts in ProfileImage::jpegFromFile.
        std::function<std::optional<QByteArray>(const QString &path, int maxWidth)> readImage;
    };

    ProfilePageModel(Deps deps, ShowcaseEditorModel::Deps editor, QObject *parent = nullptr);
    ~ProfilePageModel() override;

    static void setInstance(ProfilePageModel *instance);
    static ProfilePageModel *create(QQmlEngine *, QJSEngine *);

    QString displayName() const;
    QString username() const;
    QString bio() const;
    QString photoUrl() const;
    QString email() const;
    QString uid() const;
    bool saving() const { return m_saving; }
    bool photoUploading() const { return m_photoUploading; }
    bool deleting() const { return m_deleting; }
    ShowcaseEditorModel &editor() { return m_editor; }
    // Typed as QObject for the constant property; the editor is a member and lives as long as the
    // page.
    QObject *editorObject() { return &m_editor; }

    // Arguments are copied into the coroutine, because the caller's strings may be gone before it
    // resumes.
    QCoro::Task<bool> save(QString displayName, QString username, QString bio);
    QCoro::Task<bool> changePhoto(QString path);
    QCoro::Task<bool> deleteAccount();

    Q_INVOKABLE void open();
    // The screenshot tour's profile, shown instead of the signed-in one.
    void showForTour(UserProfile profile, QString email);
    Q_INVOKABLE void requestSave(const QString &displayName, const QString &username, const QString &bio);
    Q_INVOKABLE void requestChangePhoto(const QUrl &file);
    Q_INVOKABLE void requestSignOut();
    Q_INVOKABLE void requestDeleteAccount();

Q_SIGNALS:
    void profileChanged();
    void busyChanged();

private:
    // The flag must be one of the three members below, since busyChanged announces only those.
    void setBusy(bool *flag, bool value);
    void runDetached(QCoro::Task<> task);

    Deps m_deps;
    ShowcaseEditorModel m_editor;
    // Each flag blocks a second run of its own action only; a save and a photo upload may overlap.
    bool m_saving = false;
    bool m_photoUploading = false;
    bool m_deleting = false;
    // Once set it is never cleared, and the text getters prefer it to the signed-in profile.
    std::optional<UserProfile> m_tourProfile;
    // Kept separately and used only while m_tourProfile is set.
    QString m_tourEmail;
};

} // namespace velstrom
