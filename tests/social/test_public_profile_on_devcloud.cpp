// The public profile page's model against the development cloud: what it
// shows of the person, and the buttons each relation allows.
#include "core/l10n/velstrom_strings.h"
#include "desktop/friends/public_profile_model.h"
#include "fixtures/dev_cloud_process.h"
#include "social_cloud_rig.h"
#include "ui/velstrom_toast.h"

#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

class PublicProfileModelTest : public QObject {
    Q_OBJECT
    DevCloudProcess m_cloud;

    static QVariantMap entryFor(const SocialCloudRig &rig, const QString &name)
    {
        return {{QStringLiteral("uid"), rig.uid}, {QStringLiteral("displayName"), name}};
    }

    static void openPage(PublicProfileModel &page, const QString &uid, const QVariantMap &entry)
    {
        page.open(uid, entry);
        QVERIFY(page.loading());
        QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), 10000);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    // A stranger can be asked; the request then shows as sent. The other side
    // sees accept and decline; accepting makes them friends and closes the page.
    void relationsFollowTheRequest()
    {
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        SocialCloudRig ann(m_cloud.origin());
        ann.join(QStringLiteral("Ann"), QStringLiteral("ann_") + stamp);
        SocialCloudRig bob(m_cloud.origin());
        bob.join(QStringLiteral("Bob"), QStringLiteral("bob_") + stamp);
        VelstromToast toasts {VelstromToast::Timings {}};
        toasts.attachHost(); // as the window's toast host does
        // A host whose exit animation is over at once: the next toast never
        // waits out the grace time.
        connect(&toasts, &VelstromToast::exitRequested, &toasts, &VelstromToast::exitFinished);

        PublicProfileModel annSeenByBob({bob.people.get(), &toasts, nullptr});
        openPage(annSeenByBob, ann.uid, entryFor(ann, QStringLiteral("Ann")));
        QVERIFY(!annSeenByBob.loading() && !annSeenByBob.failed());
        QCOMPARE(annSeenByBob.person().value(QStringLiteral("username")).toString(), QStringLiteral("ann_") + stamp);
        QCOMPARE(annSeenByBob.relation(), QStringLiteral("add"));

        runTask(annSeenByBob.addFriend());
        QTRY_COMPARE(toasts.kindName(), QStringLiteral("success"));
        QCOMPARE(annSeenByBob.relation(), QStringLiteral("requestSent"));

        PublicProfileModel bobSeenByAnn({ann.people.get(), &toasts, nullptr});
        openPage(bobSeenByAnn, bob.uid, entryFor(bob, QStringLiteral("Bob")));
        QCOMPARE(bobSeenByAnn.relation(), QStringLiteral("respond"));
        QSignalSpy closed(&bobSeenByAnn, &PublicProfileModel::closeRequested);
        runTask(bobSeenByAnn.accept());
        QCOMPARE(closed.size(), 1);
        // The accept is confirmed by a toast of its own, after the request's one.
        QTRY_COMPARE(toasts.serial(), 2);
        QCOMPARE(toasts.kindName(), QStringLiteral("success"));
        QCOMPARE(toasts.message(), VelstromStrings::current().tr(QStringLiteral("friend_request_accepted")));

        openPage(annSeenByBob, ann.uid, entryFor(ann, QStringLiteral("Ann")));
        QCOMPARE(annSeenByBob.relation(), QStringLiteral("friends"));
    }

    // Nobody by that id: the page shows its error, nothing of the person
    // opened before.
    void anUnknownPersonFailsWithoutTheLastPersonsData()
    {
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        SocialCloudRig eve(m_cloud.origin());
        eve.join(QStringLiteral("Eve"), QStringLiteral("eve_") + stamp);
        SocialCloudRig dan(m_cloud.origin());
        dan.join(QStringLiteral("Dan"), QStringLiteral("dan_") + stamp);
        VelstromToast toasts {VelstromToast::Timings {}};
        PublicProfileModel page({eve.people.get(), &toasts, nullptr});
        openPage(page, dan.uid, entryFor(dan, QStringLiteral("Dan")));
        QCOMPARE(page.person().value(QStringLiteral("displayName")).toString(), QStringLiteral("Dan"));

        const QVariantMap tapped {{QStringLiteral("uid"), QStringLiteral("no-such-user")},
            {QStringLiteral("displayName"), QStringLiteral("Ghost")}};
        openPage(page, QStringLiteral("no-such-user"), tapped);
        QVERIFY(page.failed());
        QVERIFY(page.person().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PublicProfileModelTest)
#include "test_public_profile_on_devcloud.moc"
