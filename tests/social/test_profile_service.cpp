// The profile holder against the account and document REST services on loopback.
#include "cloud/cloud_account.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/document_store.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"
#include "social/profile_service.h"

#include "../cloud/cloud_fake.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
namespace fake = velstrom::testing::cloud;

namespace {

// Runs the real account, document store and profile service against a scripted loopback server.
// Tests steer it by replacing userDocument or nameIndex between calls, and look at commits and
// lastCommit to see what was written. Commits are accepted but not applied: a later read still
// gives whatever userDocument holds.
struct Rig {
    FakeHttpServer server;
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    MemorySecretStore secrets;
    ManualClock clock;
    Preferences prefs {temporaryPreferencesPath()};
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<DocumentStore> documents;
    std::unique_ptr<ProfileService> profiles;
    // The default is a proper "not found" answer, which means the user has no profile yet. That
    // differs from a 503, where the service cannot tell and must not assume so.
    FakeHttpServer::Reply userDocument = FakeHttpServer::Reply::json(404,
        {{QStringLiteral("error"),
            QJsonObject {{QStringLiteral("code"), 404}, {QStringLiteral("status"), QStringLiteral("NOT_FOUND")}}}});
    // A free name unless a test says otherwise.
    FakeHttpServer::Reply nameIndex = FakeHttpServer::Reply::json(404,
        {{QStringLiteral("error"),
            QJsonObject {{QStringLiteral("code"), 404}, {QStringLiteral("status"), QStringLiteral("NOT_FOUND")}}}});
    int commits = 0;
    QJsonObject lastCommit;

    Rig()
    {
        // A proxy set up on the machine could otherwise catch the requests meant for the loopback
        // server.
        nam.setProxy(QNetworkProxy::NoProxy);
        // Must come before baseUrl() is used below, since the endpoints are built from the address
        // the server listens on.
        server.listen();
        server.on("POST", fake::accounts(QStringLiteral("signInWithPassword")),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("idToken"), QStringLiteral("id-1")},
                    {QStringLiteral("refreshToken"), QStringLiteral("rt-1")},
                    {QStringLiteral("expiresIn"), QStringLiteral("3600")},
                    {QStringLiteral("localId"), QStringLiteral("u1")},
                    {QStringLiteral("email"), QStringLiteral("night.owl@example.com")}}));
        server.on("POST", fake::accounts(QStringLiteral("lookup")),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("users"),
                    QJsonArray {QJsonObject {{QStringLiteral("localId"), QStringLiteral("u1")},
                        {QStringLiteral("email"), QStringLiteral("night.owl@example.com")}}}}}));
        // The handler captures the rig and reads its members at each request, so a reply assigned
        // in the middle of a test takes effect on the next call. Paths not listed here get a plain
        // 404.
        server.setFallback([this](const FakeHttpServer::Request &request) {
            if (request.method == "GET" && request.target.startsWith(fake::firestore(QStringLiteral("/users/u1"))))
                return userDocument;
            if (request.method == "GET" && request.target.startsWith(fake::firestore(QStringLiteral("/usernames/"))))
                return nameIndex;
            if (request.method == "POST" && request.target.contains(QStringLiteral(":commit"))) {
                // Counted so that a test can prove a load wrote nothing, as well as that it wrote
                // exactly once.
                ++commits;
                lastCommit = request.json();
                return FakeHttpServer::Reply::json(200,
                    {{QStringLiteral("writeResults"), QJsonArray {QJsonObject {}}},
                        {QStringLiteral("commitTime"), QStringLiteral("2026-12-01T12:00:00Z")}});
            }
            return FakeHttpServer::Reply::json(404, {});
        });
        CloudEndpoints endpoints(fake::options(server.baseUrl()));
        account = std::make_unique<CloudAccount>(&http, endpoints, &secrets, &clock);
        documents = std::make_unique<DocumentStore>(&http, endpoints, account.get());
        profiles = std::make_unique<ProfileService>(documents.get(), account.get(), &prefs);
    }

    // Kept out of the constructor so that a test can also start signed out.
    void signIn()
    {
        runTask(account->signInWithPassword(QStringLiteral("night.owl@example.com"), QStringLiteral("secret1")));
    }
};

} // namespace

class ProfileServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingDocumentGetsTheDefaultProfileWrittenAndCached()
    {
        Rig rig;
        rig.signIn();
        runTask(rig.profiles->loadForCurrentUser());
        QVERIFY(rig.profiles->profile().has_value());
        QCOMPARE(rig.profiles->profile()->displayName, QStringLiteral("night.owl"));
        QCOMPARE(rig.profiles->profile()->username, QStringLiteral("nightowl"));
        QCOMPARE(rig.commits, 1);
        const QByteArray commit = QJsonDocument(rig.lastCommit).toJson(QJsonDocument::Compact);
        QVERIFY2(commit.contains("\"email\"") && commit.contains("updatedAt"), commit.constData());
        // The name is claimed in the same commit.
        QVERIFY2(commit.contains("/usernames/nightowl\""), commit.constData());
        const std::optional<QJsonObject> cached = rig.prefs.jsonObject(ProfileService::cacheKey);
        QVERIFY(cached);
        QCOMPARE(cached->value(QStringLiteral("username")).toString(), QStringLiteral("nightowl"));

        // The name index cannot be read: the profile is written all the same, unclaimed.
        Rig broken;
        // A 503 leaves open whether the name is free, unlike the 404 used by default. The user
        // still gets a profile, but the commit must not claim a name that may belong to someone
        // else.
        broken.nameIndex = FakeHttpServer::Reply::json(503, {});
        broken.signIn();
        runTask(broken.profiles->loadForCurrentUser());
        QCOMPARE(broken.profiles->profile()->username, QStringLiteral("nightowl"));
        QCOMPARE(broken.commits, 1);
        const QByteArray unclaimed = QJsonDocument(broken.lastCommit).toJson(QJsonDocument::Compact);
        QVERIFY2(unclaimed.contains("\"email\"") && !unclaimed.contains("/usernames/"), unclaimed.constData());
    }

    void existingDocumentIsReadAndAFailedReadFallsBackToTheCache()
    {
        Rig rig;
        rig.signIn();
        // In the REST form of a document each value is wrapped in an object named after its type,
        // so "Alex" arrives as a stringValue.
        rig.userDocument = FakeHttpServer::Reply::json(200,
            {{QStringLiteral("name"), QStringLiteral("projects/demo/databases/(default)/documents/users/u1")},
                {QStringLiteral("fields"),
                    QJsonObject {{QStringLiteral("displayName"),
                                     QJsonObject {{QStringLiteral("stringValue"), QStringLiteral("Alex")}}},
                        {QStringLiteral("username"),
                            QJsonObject {{QStringLiteral("stringValue"), QStringLiteral("alex_m")}}},
                        {QStringLiteral("bio"),
                            QJsonObject {{QStringLiteral("stringValue"), QStringLiteral("Builds PCs")}}}}}});
        runTask(rig.profiles->loadForCurrentUser());
        QCOMPARE(rig.profiles->profile()->displayName, QStringLiteral("Alex"));
        QCOMPARE(rig.profiles->profile()->bio, QStringLiteral("Builds PCs"));
        // Reading a complete profile must not write it back, or each start would cost a commit.
        QCOMPARE(rig.commits, 0);

        // The store is down: the cached profile serves.
        ProfileService fresh(rig.documents.get(), rig.account.get(), &rig.prefs);
        // The new holder has nothing in memory and the store now answers 503, so "alex_m" can only
        // come from the cache that the first load left in the shared preferences.
        rig.userDocument = FakeHttpServer::Reply::json(503, {});
        runTask(fresh.loadForCurrentUser());
        QVERIFY(fresh.profile().has_value());
        QCOMPARE(fresh.profile()->username, QStringLiteral("alex_m"));

        // Clearing removes both the holder's value and the cache.
        fresh.clear();
        QVERIFY(!fresh.profile().has_value());
        QVERIFY(!rig.prefs.contains(ProfileService::cacheKey));
    }

    void signedOutClears()
    {
        Rig rig;
        // Plants a cache left by an earlier user. With nobody signed in, loading has to delete it
        // and not show it, or the next person at the machine would see a stranger's profile.
        rig.prefs.setJsonObject(ProfileService::cacheKey, {{QStringLiteral("uid"), QStringLiteral("old")}});
        runTask(rig.profiles->loadForCurrentUser());
        QVERIFY(!rig.profiles->profile().has_value());
        QVERIFY(!rig.prefs.contains(ProfileService::cacheKey));
        // With no profile held, the map form is empty too, so its readers see no leftover fields.
        QVERIFY(rig.profiles->profileMap().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ProfileServiceTest)
#include "test_profile_service.moc"
