// The friends page's search while typing: the two-letter rule, one call
// after the typing stops, and answers for an older text thrown away.
#include "cloud/backend_functions.h"
#include "cloud/cloud_account.h"
#include "cloud/document_store.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "desktop/friends/friends_page_model.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"
#include "social/friends_service.h"
#include "ui/velstrom_toast.h"

#include "../cloud/cloud_fake.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
namespace fake = velstrom::testing::cloud;

namespace {

// The pause after the last change of text before the page searches. The waits in the tests are
// built from it: half of it, 30 ms, is too early for a call, while 120 or 180 ms is late enough
// that a call would have shown.
constexpr int kSearchDelayMs = 60;

// A backend whose search answers "<query>-result", slowly for "slow".
struct Rig {
    // Members are destroyed from the bottom up, so page goes first, then the friends service it
    // uses, and the server and network manager go last. Keep anything that is handed out by
    // pointer above its users.
    FakeHttpServer server;
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    MemorySecretStore secrets;
    ManualClock clock;
    Preferences prefs {temporaryPreferencesPath()};
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<DocumentStore> documents;
    std::unique_ptr<VelstromEnv> env;
    std::unique_ptr<BackendFunctions> functions;
    std::unique_ptr<FriendsService> friends;
    VelstromToast toasts {VelstromToast::Timings {}};
    std::unique_ptr<FriendsPageModel> page;

    Rig()
    {
        nam.setProxy(QNetworkProxy::NoProxy);
        server.listen();
        server.on("POST", fake::accounts(QStringLiteral("signInWithPassword")),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("idToken"), QStringLiteral("id-1")},
                    {QStringLiteral("refreshToken"), QStringLiteral("rt-1")},
                    {QStringLiteral("expiresIn"), QStringLiteral("3600")},
                    {QStringLiteral("localId"), QStringLiteral("u1")},
                    {QStringLiteral("email"), QStringLiteral("me@example.com")}}));
        // Echoes the query in the name and uid, so a result tells which search it belongs to. The
        // second user has no uid and must be dropped on the way to the page.
        server.on("POST", QStringLiteral("/api/searchUsers"), [](const FakeHttpServer::Request &request) {
            const QString query = request.json().value(QStringLiteral("query")).toString();
            FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(200,
                {{QStringLiteral("ok"), true},
                    {QStringLiteral("users"),
                        QJsonArray {QJsonObject {{QStringLiteral("uid"), query + QStringLiteral("-uid")},
                                        {QStringLiteral("displayName"), query + QStringLiteral("-result")}},
                            QJsonObject {{QStringLiteral("displayName"), QStringLiteral("no uid")}}}}});
            // 400 ms is far more than the search delay and a quick answer together, so a later
            // search is finished before this one arrives. The tests wait 500 ms to be sure that it
            // has come in.
            if (query.startsWith(QStringLiteral("slow")))
                reply.delayMs = 400;
            return reply;
        });
        CloudEndpoints endpoints(fake::options(server.baseUrl()));
        account = std::make_unique<CloudAccount>(&http, endpoints, &secrets, &clock);
        documents = std::make_unique<DocumentStore>(&http, endpoints, account.get());
        env = std::make_unique<VelstromEnv>(QUrl(server.baseUrl()), QUrl(FakeHttpServer::refusingUrl()));
        functions = std::make_unique<BackendFunctions>(&http, env.get(), account.get());
        friends = std::make_unique<FriendsService>(
            FriendsService::Deps {account.get(), functions.get(), documents.get(), &prefs});
        FriendsPageModel::Deps deps;
        deps.friends = friends.get();
        deps.toasts = &toasts;
        deps.searchDelay = std::chrono::milliseconds(kSearchDelayMs);
        page = std::make_unique<FriendsPageModel>(deps);
        // Searching needs an account: signed out, FriendsService returns an empty list. So the
        // sign-in has to be finished before the page is opened.
        runTask(account->signInWithPassword(QStringLiteral("me@example.com"), QStringLiteral("secret1")));
        page->open();
    }

    // Read from what reached the server, not from the page's state, so it counts real calls in
    // their order of arrival.
    QStringList searchedQueries() const
    {
        QStringList queries;
        for (const FakeHttpServer::Request &request : server.requests()) {
            if (request.target == QLatin1String("/api/searchUsers"))
                queries << request.json().value(QStringLiteral("query")).toString();
        }
        return queries;
    }

    QStringList resultNames() const
    {
        QStringList names;
        for (const FriendEntry &entry : page->results())
            names << entry.displayName;
        return names;
    }
};

} // namespace

class FriendsPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Four texts in a row, "a", "al", "ali" and " Alic ", lead to a single call. Each change
    // starts the pause anew, so it is the last text that is sent.
    void fastTypingSearchesOnceAfterThePause()
    {
        Rig rig;
        rig.page->setSearchText(QStringLiteral("a"));
        QVERIFY(!rig.page->searchMode());
        QVERIFY(!rig.page->searching());
        rig.page->setSearchText(QStringLiteral("al"));
        rig.page->setSearchText(QStringLiteral("ali"));
        rig.page->setSearchText(QStringLiteral(" Alic "));
        // The busy mark is set as soon as the text is long enough, during the pause and before any
        // call has gone out.
        QVERIFY(rig.page->searching());
        QTest::qWait(kSearchDelayMs / 2);
        QVERIFY(rig.searchedQueries().isEmpty());
        QTRY_VERIFY(!rig.page->searching());
        // The query is trimmed and put in lower case before sending, so " Alic " arrives as
        // "alic".
        QCOMPARE(rig.searchedQueries(), QStringList {QStringLiteral("alic")});
        // The entry without a uid is dropped.
        QCOMPARE(rig.resultNames(), QStringList {QStringLiteral("alic-result")});

        // Back to one letter: results, the busy mark and the error line go at once.
        rig.page->setSearchText(QStringLiteral("a"));
        QVERIFY(rig.page->results().isEmpty());
        QVERIFY(!rig.page->searching());
        // Twice the delay, so a search wrongly scheduled for the single letter would have reached
        // the server and raised the count to 2.
        QTest::qWait(kSearchDelayMs * 2);
        QCOMPARE(rig.searchedQueries().size(), 1);
    }

    void anAnswerForAnOlderTextIsDropped()
    {
        Rig rig;
        rig.page->setSearchText(QStringLiteral("slow"));
        // Waits until the slow search has reached the server. Changing the text earlier would only
        // cancel the pause, and no outdated answer would ever come back.
        QTRY_COMPARE(rig.searchedQueries(), QStringList {QStringLiteral("slow")});
        rig.page->setSearchText(QStringLiteral("quick"));
        QTRY_COMPARE(rig.resultNames(), QStringList {QStringLiteral("quick-result")});
        QTest::qWait(500); // the slow answer arrives now
        QCOMPARE(rig.resultNames(), QStringList {QStringLiteral("quick-result")});
        QVERIFY(!rig.page->searching());

        // Also when the text went below two letters meanwhile.
        rig.page->setSearchText(QStringLiteral("slower"));
        // The third call after "slow" and "quick". "slower" begins with "slow", so its answer is
        // delayed as well and is still on its way when the text shrinks to one letter.
        QTRY_COMPARE(rig.searchedQueries().size(), 3);
        rig.page->setSearchText(QStringLiteral("s"));
        QTest::qWait(500);
        QVERIFY(rig.page->results().isEmpty());
    }

    // Closing comes right after the text is set, well within the 60 ms pause. The waiting search
    // has to be dropped and the busy mark cleared with it, or the page would seem to search
    // forever.
    void leavingThePageCancelsAWaitingSearch()
    {
        Rig rig;
        rig.page->setSearchText(QStringLiteral("bob"));
        rig.page->close();
        QTest::qWait(kSearchDelayMs * 3);
        QVERIFY(rig.searchedQueries().isEmpty());
        QVERIFY(!rig.page->searching());
    }
};

QTEST_MAIN(FriendsPageTest)
#include "test_friends_page.moc"
