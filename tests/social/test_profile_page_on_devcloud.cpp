// The profile page's model on the development cloud: what it shows, saving,
// the photo and the busy guards, with the toasts a user sees.
#include "account/onboarding_quests_service.h"
#include "desktop/friends/profile_page_model.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/toast_log.h"
#include "social/profile_photo_service.h"
#include "social_cloud_rig.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

QByteArray jpegOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 90, 40));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return jpeg;
}

// Joins the page model to real social services on the development cloud, and replaces only what a
// test must control or observe: signing out, reading picture files and the toasts. The page holds
// pointers to the other members, so it is declared last and destroyed first. For the same reason
// social comes before quests, which uses its preferences.
struct PageRig {
    explicit PageRig(const QString &origin, const QString &name)
        : social(origin)
        , log(&toasts)
    {
        // Joining comes before the page is built, so the page finds a signed-in user with a
        // profile from the start.
        social.join(QStringLiteral("Page Tester"), name);
        ProfilePageModel::Deps deps;
        deps.profile = social.profile.get();
        deps.photo = &photo;
        deps.account = social.account.get();
        deps.toasts = &toasts;
        deps.quests = &quests;
        // Only counts the call and leaves the session alone, so a test can check that the page
        // asked for it.
        deps.signOut = [this]() -> QCoro::Task<> {
            ++signOuts;
            co_return;
        };
        // Only "*.jpg" paths are pictures here; the bytes are a real JPEG.
        deps.readImage = [](const QString &path, int) -> std::optional<QByteArray> {
            if (!path.endsWith(QLatin1String(".jpg")))
                return std::nullopt;
            return jpegOf(64, 48);
        };
        ShowcaseEditorModel::Deps editor;
        editor.profile = social.profile.get();
        editor.toasts = &toasts;
        page = std::make_unique<ProfilePageModel>(std::move(deps), std::move(editor));
    }

    SocialCloudRig social;
    VelstromToast toasts {VelstromToast::Timings {}};
    ToastLog log;
    ProfilePhotoService photo;
    OnboardingQuestsService quests {&social.prefs};
    int signOuts = 0;
    std::unique_ptr<ProfilePageModel> page;
};

} // namespace

class ProfilePageTest : public QObject {
    Q_OBJECT
private:
    // Shared by all slots, so each one joins under its own username; a second claim of the same
    // name would be refused.
    DevCloudProcess m_cloud;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    void savingShowsTheNewProfileOrTheRuleThatStoppedIt()
    {
        PageRig rig(m_cloud.origin(), QStringLiteral("page_saver"));
        QCOMPARE(rig.page->displayName(), QStringLiteral("Page Tester"));
        QCOMPARE(rig.page->username(), QStringLiteral("page_saver"));
        QCOMPARE(rig.page->uid(), rig.social.uid);
        QVERIFY(!rig.page->email().isEmpty());
        QSignalSpy changed(rig.page.get(), &ProfilePageModel::profileChanged);
        QSignalSpy busy(rig.page.get(), &ProfilePageModel::busyChanged);

        // Two saves at once: the second is turned away while the first runs.
        QCoro::Task<bool> first
            = rig.page->save(QStringLiteral("Night Owl"), QStringLiteral("Night_Owl_Page"), QStringLiteral("hello"));
        // A QCoro task runs as soon as it is called, up to its first suspension. The flag is
        // therefore already set here, before the event loop has turned and before `first` is
        // awaited.
        QVERIFY(rig.page->saving());
        QVERIFY(!runTask(rig.page->save(QStringLiteral("Other"), QStringLiteral("other_name"), QString())));
        // The task is move-only, so it is handed over to be run to its end.
        QVERIFY(runTask(std::move(first)));
        QVERIFY(!rig.page->saving());
        // One change to busy and one back. The refused second save must not touch the flag, or the
        // page would look idle while the first was still running.
        QCOMPARE(busy.count(), 2);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(rig.page->displayName(), QStringLiteral("Night Owl"));
        QCOMPARE(rig.page->username(), QStringLiteral("night_owl_page"));
        QCOMPARE(rig.page->bio(), QStringLiteral("hello"));
        QCOMPARE(rig.log.entries.last(), QStringLiteral("success: Profile saved"));
        // The quest is ticked off by the page after a successful save, with no call from the test.
        QVERIFY(rig.quests.isDone(OnboardingQuestId::editProfile));

        // A rule that stops the save shows its own message; nothing changes.
        QVERIFY(!runTask(rig.page->save(QStringLiteral("Night Owl"), QStringLiteral("no-hyphens"), QString())));
        QVERIFY(
            rig.log.entries.last().startsWith(QStringLiteral("error: Username: letters, numbers, underscore only")));
        QCOMPARE(rig.page->username(), QStringLiteral("night_owl_page"));
        QVERIFY(!rig.page->saving());
    }

    void aPhotoShowsWhileItUploadsAndStaysAfter()
    {
        PageRig rig(m_cloud.origin(), QStringLiteral("page_photo"));
        // The reader gives nullopt for this path, so the change ends with a toast before any
        // upload starts.
        QVERIFY(!runTask(rig.page->changePhoto(QStringLiteral("/tmp/notes.txt"))));
        QVERIFY(rig.log.entries.last().startsWith(
            QStringLiteral("error: That file is not a picture. Choose a JPEG, PNG or WebP image.")));
        QVERIFY(!rig.page->photoUploading());

        QStringList shown;
        // Records the address at each change signal, because the temporary picture is gone again
        // by the time changePhoto() finishes.
        connect(rig.page.get(), &ProfilePageModel::profileChanged, this, [&] { shown.append(rig.page->photoUrl()); });
        QVERIFY(runTask(rig.page->changePhoto(QStringLiteral("/tmp/me.jpg"))));
        // The picked picture first, as a data address, then the stored one.
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.constFirst().startsWith(QStringLiteral("data:image/*;base64,")));
        QVERIFY(rig.page->photoUrl().startsWith(QStringLiteral("http")));
        QCOMPARE(rig.page->photoUrl(), rig.social.profile->profile()->photoUrl);
        // Once the stored address is in place the bytes kept for the preview must be dropped, or
        // the page would go on showing them.
        QVERIFY(rig.photo.uploadingBytes().isEmpty());
        QVERIFY(!rig.page->photoUploading());
        QCOMPARE(rig.log.entries.last(), QStringLiteral("success: Profile photo updated"));

        rig.page->requestSignOut();
        // The request returns without waiting for the sign-out task, so the check keeps the event
        // loop running until the count arrives.
        QTRY_COMPARE(rig.signOuts, 1);
    }
};

QTEST_MAIN(ProfilePageTest)
#include "test_profile_page_on_devcloud.moc"
