// The production cloud clients against velstrom-devcloud on loopback.
#include "cloud/cloud_account.h"
#include "cloud/cloud_error.h"
#include "cloud/document_store.h"
#include "cloud/feedback_client.h"
#include "cloud/file_store.h"
#include "cloud/firestore_value.h"
#include "fixtures/dev_cloud_project.h"

#include "core/clock.h"
#include "core/http_client.h"
#include "fixtures/dev_cloud_admin.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/test_support.h"
#include "fixtures/totp.h"
#include "platform/memory_secret_store.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// Used on both sides of the second-factor test: it is sent with the new user and also fed to
// totpCode(), so test and service compute codes from the same secret.
const QString kTotpSecret = QStringLiteral("JBDUJ6KNLOQU7WGFHDTLU1RE");

// Hands out one given token for as long as it lives and has no way to renew it. Passed to a store
// in place of a CloudAccount, it lets an expired or forged token reach the service as it stands.
class FixedIdToken final : public IdTokenSource {
public:
    explicit FixedIdToken(QString token)
        : m_token(std::move(token))
    {
    }
    // Returning a member copies it, so the source can be asked again on every request. The
    // optional is filled in each case, so a store sees a token here and not the state of being
    // signed out.
    QCoro::Task<std::optional<QString>> idToken() override { co_return m_token; }

private:
    QString m_token;
};

// The tests share one running service, where signing up a known address fails with
// email-already-in-use. The time in milliseconds separates runs, and the counter separates calls
// within one millisecond: two calls at 1700000000000 give user1700000000000-1 and
// user1700000000000-2.
QString uniqueEmail()
{
    static int counter = 0;
    return QStringLiteral("user%1-%2@example.com").arg(QDateTime::currentMSecsSinceEpoch()).arg(++counter);
}

// One client stack (account, documents, files) against a development cloud.
struct Client {
    // The order of the members matters. They are destroyed from the bottom up, so the stores go
    // before the account whose pointer they were given, and the account goes before the clock.
    CloudEndpoints endpoints;
    // Not deleted by this struct. That lets a test destroy one client and hand the same secrets to
    // the next, as restartKeepsTheSession does.
    MemorySecretStore *secrets;
    // Starts at the real time and is moved by hand with advance(). The service runs on its own
    // clock, so moving this one changes nothing on the other side.
    ManualClock clock {QDateTime::currentDateTimeUtc()};
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<DocumentStore> documents;
    std::unique_ptr<FileStore> files;

    Client(HttpClient *http, const QString &origin, MemorySecretStore *store)
        : endpoints(devCloudProject(origin))
        , secrets(store)
    {
        // The account gets the address of this object's clock. A Client must therefore stay where
        // it was built; moving it would leave the account pointing at the old place.
        account = std::make_unique<CloudAccount>(http, endpoints, secrets, &clock);
        documents = std::make_unique<DocumentStore>(http, endpoints, account.get());
        // A short interval lets the listener tests see a change well inside their limits of one or
        // two seconds. It is set before a listener is made.
        documents->setListenInterval(100ms);
        files = std::make_unique<FileStore>(http, endpoints, account.get());
    }
};

// value(0) gives a default snapshot when the list is empty, so a test that expected a document
// fails in its comparison and not on an index out of range.
DocumentSnapshot listenerDocument(const DocumentListener &listener)
{
    return listener.documents().value(0);
}

// Turns a failing call into its error code so that tests can compare it as text. It takes a
// callable and not a finished task, so that an exception thrown while the task is being made is
// caught as well as one thrown while it runs. Exceptions of other types pass through and fail the
// test.
template<typename Call> QString failureOf(Call call)
{
    try {
        runTask(call());
    } catch (const AuthException &error) {
        return error.code();
    } catch (const CloudError &error) {
        return error.code();
    }
    // A marker and not an error code. A call that wrongly succeeds then shows up in the
    // comparison's output, and a test that accepts whatever failure comes can check that the
    // result differs from this text.
    return QStringLiteral("<no failure>");
}

} // namespace

// One service process runs for the whole class, while each test gets a new Client. Stored users
// and documents stay between tests, so tests keep apart by signing up fresh users and working
// under their uid.
class TestCloudClientsOnDevCloud : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    // Declared before m_http, which takes its address while being built. m_client comes last and
    // so is destroyed first, while the HTTP client it uses still exists.
    QNetworkAccessManager m_nam;
    HttpClient m_http {&m_nam};
    std::unique_ptr<Client> m_client;

    // Leaves the given client signed in as the new user. Tests that sign in a second time rely on
    // the password used here.
    AuthUser signUpFresh(Client &client)
    {
        return runTask(client.account->signUp(uniqueEmail(), QStringLiteral("correct-horse")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        DevCloudProcess::Options options;
        // 1048576 bytes. uploadsAreStreamedAndBounded depends on this number: it sends one byte
        // more and expects a refusal, then sends 921600 bytes and expects success.
        options.maxUploadBytes = 1 << 20;
        // Qt Test skips the test functions when this one fails, so a service that did not start is
        // reported once, with its own error output.
        QVERIFY2(m_cloud.start(options), qPrintable(m_cloud.errorOutput()));
    }

    // Runs before every test function. The new secret store means that no sign-in carries over,
    // and a test may leave m_client empty, since it is filled again here.
    void init() { m_client = std::make_unique<Client>(&m_http, m_cloud.origin(), new MemorySecretStore(this)); }

    void signUpThenWrongPassword()
    {
        const QString email = uniqueEmail();
        const AuthUser user = runTask(m_client->account->signUp(email, QStringLiteral("correct-horse")));
        QVERIFY(!user.uid.isEmpty());
        QCOMPARE(user.email, email);
        QVERIFY(m_client->account->signedIn());

        // The address is taken, so the second sign-up must fail even though it brings another
        // password.
        QCOMPARE(failureOf([&] { return m_client->account->signUp(email, QStringLiteral("another-one")); }),
            QStringLiteral("email-already-in-use"));
        // Signing out first gives the signedIn() check below its meaning: without it, the session
        // from the sign-up would still be there after the refused password.
        runTask(m_client->account->signOut());
        QCOMPARE(failureOf([&] { return m_client->account->signInWithPassword(email, QStringLiteral("wrong-horse")); }),
            QStringLiteral("wrong-password"));
        QVERIFY(!m_client->account->signedIn());
        QCOMPARE(failureOf([&] { return m_client->account->signUp(uniqueEmail(), QStringLiteral("123")); }),
            QStringLiteral("weak-password"));
        // The first password still opens the same uid, which shows that the refused sign-up
        // neither replaced the account nor changed its password.
        QCOMPARE(runTask(m_client->account->signInWithPassword(email, QStringLiteral("correct-horse"))).uid, user.uid);
    }

    void profileUpdateIsSeenByTheService()
    {
        const AuthUser user = signUpFresh(*m_client);
        runTask(m_client->account->updateProfile(QStringLiteral("Ada"), QStringLiteral("http://127.0.0.1/a.png")));
        // A second client signing in reads the profile back from the service.
        Client other(&m_http, m_cloud.origin(), new MemorySecretStore(this));
        runTask(other.account->signInWithPassword(user.email, QStringLiteral("correct-horse")));
        QCOMPARE(other.account->displayName(), QStringLiteral("Ada"));
        QCOMPARE(other.account->photoUrl(), QStringLiteral("http://127.0.0.1/a.png"));
    }

    void restartKeepsTheSession()
    {
        const AuthUser user = signUpFresh(*m_client);
        runTask(m_client->documents->set(
            QStringLiteral("users/%1").arg(user.uid), {{QStringLiteral("bio"), QStringLiteral("before")}}));
        // Taken out before the reset, because the pointer is read through the Client that is about
        // to be destroyed.
        MemorySecretStore *store = m_client->secrets;
        // The client goes before the service restarts, so the secret store is the one thing the
        // old and the new client have in common.
        m_client.reset();
        QVERIFY2(m_cloud.restart(), qPrintable(m_cloud.errorOutput()));

        Client restarted(&m_http, m_cloud.origin(), store);
        // No password is given here. The session has to come from what the first client left in
        // the store.
        runTask(restarted.account->restoreSession());
        QVERIFY(restarted.account->signedIn());
        QCOMPARE(restarted.account->uid(), user.uid);
        // Checks two things at once: the service kept the document over its restart, and it
        // accepts the restored session for that user's own data.
        const DocumentSnapshot profile = runTask(restarted.documents->get(QStringLiteral("users/%1").arg(user.uid)));
        QCOMPARE(profile.data.value(QStringLiteral("bio")).toString(), QStringLiteral("before"));
    }

    void tokenRefreshAndExpiredTokens()
    {
        // A separate process, because the token lifetime is an option given at start and the
        // shared service must keep its own for the other tests.
        DevCloudProcess shortLived;
        DevCloudProcess::Options options;
        options.tokenLifetimeSeconds = 1;
        QVERIFY2(shortLived.start(options), qPrintable(shortLived.errorOutput()));
        Client client(&m_http, shortLived.origin(), new MemorySecretStore(this));
        const AuthUser user = signUpFresh(client);
        const QString first = runTask(client.account->getIdToken());
        QTest::qWait(2100); // the service's own clock must pass the token's expiry

        // The store with the fixed token cannot renew it, so the refusal comes from the service's
        // own expiry check and not from anything the account does.
        FixedIdToken staleToken(first);
        DocumentStore stale(&m_http, client.endpoints, &staleToken);
        const QString path = QStringLiteral("users/%1").arg(user.uid);
        QCOMPARE(failureOf([&] { return stale.get(path); }), QStringLiteral("unauthenticated"));

        // The wait above moved the service's time but not this clock. The account works by this
        // one, so it must be moved on too before getIdToken() can find the first token too old.
        client.clock.advance(2000);
        const QString renewed = runTask(client.account->getIdToken());
        QVERIFY(renewed != first);
        // A token that merely differs from the first would not be enough. This write shows that
        // the service accepts the renewed one.
        runTask(client.documents->set(path, {{QStringLiteral("bio"), QStringLiteral("fresh")}}));
    }

    void forgedTokensAndOtherUsersAreRefused()
    {
        const AuthUser user = signUpFresh(*m_client);
        const QString token = runTask(m_client->account->getIdToken());
        // Same header and claims, another signature.
        QStringList parts = token.split(u'.');
        // A token has the form header.claims.signature. The size is checked before the third part
        // is replaced.
        QCOMPARE(parts.size(), 3);
        // 32 bytes is the length of an HMAC-SHA256 signature. Without padding they encode to 43
        // base64url characters, so the token keeps its form and the refusal has to come from
        // checking the signature.
        parts[2] = QString::fromLatin1(
            QByteArray(32, 'A').toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        FixedIdToken forged(parts.join(u'.'));
        DocumentStore forgedDocuments(&m_http, m_client->endpoints, &forged);
        FileStore forgedFiles(&m_http, m_client->endpoints, &forged);
        // The forged token still claims this user's uid, so access rules alone would let it read
        // this path.
        const QString path = QStringLiteral("users/%1").arg(user.uid);
        QCOMPARE(failureOf([&] { return forgedDocuments.get(path); }), QStringLiteral("unauthenticated"));
        const QString upload = failureOf([&] {
            return forgedFiles.uploadBytes(
                QStringLiteral("friend-files/%1/x.txt").arg(user.uid), "x", QStringLiteral("text/plain"));
        });
        // Either code counts as a refusal of the upload. The result is kept in a variable so that
        // the code actually received can be printed.
        QVERIFY2(upload == u"unauthenticated" || upload == u"unauthorized", qPrintable(upload));

        Client other(&m_http, m_cloud.origin(), new MemorySecretStore(this));
        signUpFresh(other);
        // This token is genuine but belongs to someone else, hence permission-denied here where
        // the forged one got unauthenticated.
        QCOMPARE(failureOf([&] { return other.documents->get(path); }), QStringLiteral("permission-denied"));
        // Covers a write, and a path one level deeper, so that protecting the user document alone
        // would not satisfy the test.
        QCOMPARE(failureOf([&] {
            return other.documents->set(path + QStringLiteral("/devices/d1"), {{QStringLiteral("x"), 1}});
        }),
            QStringLiteral("permission-denied"));
    }

    void secondFactorChallengeAndFinalize()
    {
        // The user is created through the service's development endpoint, which takes the TOTP
        // secret along with the password. The account under test therefore starts with its second
        // factor already enrolled.
        const QString email = uniqueEmail();
        HttpRequest create;
        create.method = "POST";
        create.url = QUrl(m_cloud.origin() + QStringLiteral("/_dev/users"));
        create.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        create.body = QJsonDocument(QJsonObject {{QStringLiteral("email"), email},
                                        {QStringLiteral("password"), QStringLiteral("second-factor")},
                                        {QStringLiteral("totpSecret"), kTotpSecret}})
                          .toJson();
        const HttpResponse created = runTask(m_http.send(create));
        QCOMPARE(created.status, 200);
        const QJsonObject createdUser = QJsonDocument::fromJson(created.body).object();

        // The resolver arrives inside the exception but is needed after the catch block, so it is
        // kept out here.
        std::optional<MultiFactorResolver> resolver;
        // Written out instead of using failureOf(), which would return the code and drop the
        // resolver that the exception carries.
        try {
            runTask(m_client->account->signInWithPassword(email, QStringLiteral("second-factor")));
            QFAIL("signed in without the second factor");
        } catch (const AuthException &error) {
            QCOMPARE(error.code(), QStringLiteral("multi-factor-auth-required"));
            resolver = error.resolver();
        }
        // The right password alone must not leave a session behind.
        QVERIFY(!m_client->account->signedIn());
        const QList<MultiFactorHint> hints = resolver->hintsFor(QStringLiteral("totp"));
        QCOMPARE(hints.size(), 1);
        QCOMPARE(hints.first().uid, createdUser.value(QStringLiteral("mfaEnrollmentId")).toString());

        // Read once and used for both the wrong and the right code, so that both are worked out
        // from the same moment.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // A fixed wrong code could by chance be a real one. The loop computes the codes for the
        // previous, current and next 30-second step, for example at 970, 1000 and 1030 when now is
        // 1000, and switches to another code on a match.
        QString wrong = QStringLiteral("000000");
        for (qint64 step = -1; step <= 1; ++step) {
            if (totpCode(kTotpSecret, now + step * 30) == wrong)
                wrong = QStringLiteral("000001");
        }
        // The exact code is left open: the test asks that the attempt fails and, below, that it
        // signs nobody in.
        QVERIFY(failureOf([&] { return m_client->account->resolveTotpSignIn(*resolver, hints.first().uid, wrong); })
            != QStringLiteral("<no failure>"));
        QVERIFY(!m_client->account->signedIn());

        // Uses the same resolver as the refused attempt, so one mistyped code must not use up the
        // challenge.
        const AuthUser user
            = runTask(m_client->account->resolveTotpSignIn(*resolver, hints.first().uid, totpCode(kTotpSecret, now)));
        QCOMPARE(user.uid, createdUser.value(QStringLiteral("localId")).toString());
        QVERIFY(m_client->account->signedIn());
        // Shows that the document service, too, accepts a token obtained through the second
        // factor.
        runTask(m_client->documents->set(QStringLiteral("users/%1").arg(user.uid), {{QStringLiteral("mfa"), true}}));
    }

    void mergeWritesKeepOtherFieldsAndStampServerTime()
    {
        const AuthUser user = signUpFresh(*m_client);
        const QString path = QStringLiteral("users/%1/devices/agent-1").arg(user.uid);
        // The nested map has two keys so that the test can tell a merge inside the map from a
        // replacement of the whole map.
        runTask(m_client->documents->set(path,
            {{QStringLiteral("name"), QStringLiteral("My PC")}, {QStringLiteral("pairedBy"), QStringLiteral("phone")},
                {QStringLiteral("specs"),
                    QVariantMap {{QStringLiteral("cpu"), QStringLiteral("Ryzen")},
                        {QStringLiteral("gpu"), QStringLiteral("RTX")}}}}));
        // Five seconds of slack on either side of the stamp, because the service sets it from its
        // own clock.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
        const WriteResult written = runTask(m_client->documents->setMerge(path,
            {{QStringLiteral("online"), true}, {QStringLiteral("lastSeenAt"), FieldValue::serverTimestamp()},
                {QStringLiteral("specs"), QVariantMap {{QStringLiteral("gpu"), QStringLiteral("RX")}}}}));
        const DocumentSnapshot row = runTask(m_client->documents->get(path));
        QCOMPARE(row.data.value(QStringLiteral("name")).toString(), QStringLiteral("My PC"));
        QCOMPARE(row.data.value(QStringLiteral("pairedBy")).toString(), QStringLiteral("phone"));
        QCOMPARE(row.data.value(QStringLiteral("online")).toBool(), true);
        // The stored {cpu: Ryzen, gpu: RTX} merged with {gpu: RX} must give {cpu: Ryzen, gpu: RX}.
        // If the map were replaced as a whole, cpu would be gone.
        const QVariantMap specs = row.data.value(QStringLiteral("specs")).toMap();
        QCOMPARE(specs.value(QStringLiteral("cpu")).toString(), QStringLiteral("Ryzen"));
        QCOMPARE(specs.value(QStringLiteral("gpu")).toString(), QStringLiteral("RX"));
        const QDateTime stamped = row.data.value(QStringLiteral("lastSeenAt")).toDateTime();
        QVERIFY2(stamped >= before && stamped <= QDateTime::currentDateTimeUtc().addSecs(5),
            qPrintable(stamped.toString(Qt::ISODateWithMs)));
        // The write asked for one server-made value, lastSeenAt, so it is entry 0. The caller can
        // learn the stamp from the write's result without reading the document back.
        QCOMPARE(written.transformResults.value(0).toDateTime(), stamped);

        // Unlike set(), update() does not create the document: a missing one is an error.
        QCOMPARE(failureOf([&] {
            return m_client->documents->update(path + QStringLiteral("-missing"), {{QStringLiteral("x"), 1}});
        }),
            QStringLiteral("not-found"));
        runTask(m_client->documents->remove(path));
        // Reading a missing document is not an error; the snapshot comes back with exists set to
        // false.
        QVERIFY(!runTask(m_client->documents->get(path)).exists);
    }

    void queryListenerSeesChangesWithinASecond()
    {
        const AuthUser user = signUpFresh(*m_client);
        const QString devices = QStringLiteral("users/%1/devices").arg(user.uid);
        runTask(m_client->documents->set(
            devices + QStringLiteral("/old"), {{QStringLiteral("platform"), QStringLiteral("desktop")}}));
        DocumentQuery query(devices);
        query.whereEqual(QStringLiteral("platform"), QStringLiteral("desktop"));
        std::unique_ptr<DocumentListener> listener = m_client->documents->listenQuery(query);
        // The spies are attached before start() so that the first snapshot and an early failure
        // are both counted.
        QSignalSpy snapshots(listener.get(), &DocumentListener::snapshot);
        QSignalSpy failures(listener.get(), &DocumentListener::failed);
        listener->start();
        QTRY_COMPARE_WITH_TIMEOUT(snapshots.count(), 1, 1000);
        // The first snapshot reports the documents already there as changes, here the one named
        // old.
        QCOMPARE(snapshots.last().at(0).value<QList<DocumentChange>>().size(), 1);

        // Waits for one more snapshot than there were at the call and expects exactly one change
        // in it. The checks inside return from the lambda and not from the test, so each caller
        // must look at currentTestFailed() and stop there.
        auto expectChange = [&](DocumentChange::Type type, const QString &id) {
            const qsizetype seen = snapshots.count();
            QElapsedTimer timer;
            timer.start();
            // The waiting macro keeps the event loop running, which the listener needs in order to
            // poll.
            QTRY_VERIFY_WITH_TIMEOUT(snapshots.count() > seen, 1000);
            const auto changes = snapshots.last().at(0).value<QList<DocumentChange>>();
            QCOMPARE(changes.size(), 1);
            QCOMPARE(changes.first().type, type);
            QCOMPARE(changes.first().document.id, id);
            QVERIFY(timer.elapsed() < 1000);
        };
        runTask(m_client->documents->set(
            devices + QStringLiteral("/new"), {{QStringLiteral("platform"), QStringLiteral("desktop")}}));
        expectChange(DocumentChange::Type::Added, QStringLiteral("new"));
        if (QTest::currentTestFailed())
            return;
        // The merge leaves platform alone, so the document still matches the query and the change
        // counts as Modified.
        runTask(m_client->documents->setMerge(devices + QStringLiteral("/old"), {{QStringLiteral("online"), true}}));
        expectChange(DocumentChange::Type::Modified, QStringLiteral("old"));
        if (QTest::currentTestFailed())
            return;
        runTask(m_client->documents->remove(devices + QStringLiteral("/new")));
        expectChange(DocumentChange::Type::Removed, QStringLiteral("new"));
        if (QTest::currentTestFailed())
            return;
        // Leaving the query counts as removal too.
        runTask(m_client->documents->setMerge(
            devices + QStringLiteral("/old"), {{QStringLiteral("platform"), QStringLiteral("android")}}));
        expectChange(DocumentChange::Type::Removed, QStringLiteral("old"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(failures.count(), 0);
    }

    void aLargeDocumentsListenerProbesAndStillSeesChanges()
    {
        const AuthUser user = signUpFresh(*m_client);
        const QString path = QStringLiteral("users/%1/crossNotes/sync").arg(user.uid);
        // 102400 characters, large enough that reading the whole text on each poll would be
        // costly.
        runTask(m_client->documents->set(path, {{QStringLiteral("text"), QString(100 * 1024, u'a')}}));
        std::unique_ptr<DocumentListener> listener = m_client->documents->listenDocument(path);
        QSignalSpy snapshots(listener.get(), &DocumentListener::snapshot);
        QSignalSpy failures(listener.get(), &DocumentListener::failed);
        listener->start();
        QTRY_COMPARE_WITH_TIMEOUT(snapshots.count(), 1, 2000);
        // Reads that ask for no fields, answered by the service as such.
        QTest::qWait(350);
        QCOMPARE(failures.count(), 0);
        // At an interval of 100 ms, the 350 ms wait leaves room for about three polls. They must
        // not produce a snapshot while the document stays the same.
        QCOMPARE(snapshots.count(), 1);

        // The new text has the same length as the old one, so a change in size cannot be what
        // gives it away.
        runTask(m_client->documents->setMerge(path, {{QStringLiteral("text"), QString(100 * 1024, u'b')}}));
        QTRY_COMPARE_WITH_TIMEOUT(snapshots.count(), 2, 2000);
        // Although the probes ask for no fields, the snapshot that follows a change must carry the
        // complete new text.
        QCOMPARE(listenerDocument(*listener).data.value(QStringLiteral("text")).toString(), QString(100 * 1024, u'b'));
        QCOMPARE(failures.count(), 0);
    }

    void uploadDownloadAndDeleteWithMetadata()
    {
        const AuthUser user = signUpFresh(*m_client);
        // The space in the name and the slashes in the path make every call below encode the
        // object's name correctly.
        const QString object = QStringLiteral("friend-files/%1/notes 1.txt").arg(user.uid);
        // 23 bytes repeated 100 times, 2300 in all.
        const QByteArray bytes = QByteArray("hello from the desktop\n").repeated(100);
        const FileMetadata uploaded = runTask(m_client->files->uploadBytes(
            object, bytes, QStringLiteral("text/plain"), {{QStringLiteral("senderUid"), user.uid}}));
        QCOMPARE(uploaded.name, object);
        QCOMPARE(uploaded.size, bytes.size());

        const FileMetadata described = runTask(m_client->files->metadata(object));
        QCOMPARE(described.contentType, QStringLiteral("text/plain"));
        QCOMPARE(described.customMetadata.value(QStringLiteral("senderUid")), user.uid);
        // The limit equals the object's size, so the bound is inclusive: 2300 bytes pass a limit
        // of 2300.
        QCOMPARE(runTask(m_client->files->download(object, bytes.size())), bytes);

        // The public link needs no account.
        HttpRequest open;
        // Sent straight through the HTTP client with no token added, so the address alone has to
        // be enough.
        open.url = runTask(m_client->files->downloadUrl(object));
        const HttpResponse fetched = runTask(m_http.send(open));
        QCOMPARE(fetched.status, 200);
        QCOMPARE(fetched.body, bytes);

        // With a limit of 2299 the same object is one byte too long, and the download fails
        // instead of returning a shortened result.
        QCOMPARE(failureOf([&] { return m_client->files->download(object, bytes.size() - 1); }),
            QStringLiteral("size-limit-exceeded"));

        runTask(m_client->files->remove(object));
        QCOMPARE(failureOf([&] { return m_client->files->metadata(object); }), QStringLiteral("object-not-found"));
    }

    void uploadsAreStreamedAndBounded()
    {
        const AuthUser user = signUpFresh(*m_client);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray((1 << 20) + 1, 'z')); // one byte over the server's limit
        // Closing writes out what QFile still buffers. uploadFile() is given the path, so the
        // bytes have to be on disk by then.
        file.close();
        const QString object = QStringLiteral("friend-files/%1/big.bin").arg(user.uid);
        // The service's refusal of an upload over its limit reaches the caller as unauthorized,
        // while size-limit-exceeded is what the download test gets for the caller's own limit.
        QCOMPARE(failureOf([&] {
            return m_client->files->uploadFile(object, path, QStringLiteral("application/octet-stream"));
        }),
            QStringLiteral("unauthorized"));
        // The refused upload must not leave a partial object under the name.
        QCOMPARE(failureOf([&] { return m_client->files->metadata(object); }), QStringLiteral("object-not-found"));

        // Cuts the same file down to 921600 bytes, below the limit of 1048576, so the second
        // upload differs from the first in size alone.
        QVERIFY(file.resize(900 * 1024));
        QCOMPARE(runTask(m_client->files->uploadFile(object, path, QStringLiteral("application/octet-stream"))).size,
            900 * 1024);
    }

    void aMissingIndexIsAFailedPreconditionWithItsLink()
    {
        const AuthUser user = signUpFresh(*m_client);
        const QString fleet = QStringLiteral("users/%1/fleet").arg(user.uid);
        // Ranks 1 to 3 become pc1 to pc3, so the order of the result can be read from the ids.
        for (int rank = 1; rank <= 3; ++rank)
            runTask(m_client->documents->set(fleet + QStringLiteral("/pc%1").arg(rank),
                {{QStringLiteral("kind"), QStringLiteral("pc")}, {QStringLiteral("rank"), rank}}));
        DocumentQuery query(fleet);
        // In Firestore, an equality on one field combined with an order on another needs a
        // composite index. The argument true asks for descending order, which is why pc3 is
        // expected first.
        query.whereEqual(QStringLiteral("kind"), QStringLiteral("pc")).orderedBy(QStringLiteral("rank"), true);
        // Spelled out because the test also looks at the HTTP status and the message, which
        // failureOf() would discard.
        try {
            runTask(m_client->documents->query(query));
            QFAIL("a compound query ran without its index");
        } catch (const CloudError &error) {
            QCOMPARE(error.code(), QStringLiteral("failed-precondition"));
            QCOMPARE(error.httpStatus(), 400);
            // The message must keep the service's link for creating the index, since that is what
            // tells a developer how to fix the query.
            QVERIFY2(error.message().contains(QStringLiteral("requires an index"))
                    && error.message().contains(QStringLiteral("create_composite=")),
                qPrintable(error.message()));
        }
        // A listener on it stops with the same reason instead of polling for ever.
        std::unique_ptr<DocumentListener> listener = m_client->documents->listenQuery(query);
        QSignalSpy failures(listener.get(), &DocumentListener::failed);
        listener->start();
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(failures.first().at(0).toString(), QStringLiteral("failed-precondition"));

        DevCloudAdmin admin(m_cloud.origin());
        // The index has to fit the query: kind for the equality, then rank in descending order.
        const HttpResponse added = admin.call("POST", QStringLiteral("/_dev/indexes"),
            QJsonDocument::fromJson(R"({"collectionGroup":"fleet","fields":[
                {"fieldPath":"kind","order":"ASCENDING"},{"fieldPath":"rank","order":"DESCENDING"}]})")
                .object());
        QCOMPARE(added.status, 200);
        // The same query object as before, so the new index is what makes it run.
        const QList<DocumentSnapshot> ranked = runTask(m_client->documents->query(query));
        QCOMPARE(ranked.size(), 3);
        QCOMPARE(ranked.first().id, QStringLiteral("pc3"));
    }

    void aNotFoundElsewhereIsNotAMissingDocument()
    {
        const AuthUser user = signUpFresh(*m_client);
        const QString path = QStringLiteral("users/%1").arg(user.uid);
        // The base case: in the right project a missing document is an ordinary answer with exists
        // set to false, and no exception is thrown.
        QVERIFY(!runTask(m_client->documents->get(path)).exists);

        CloudProjectOptions wrongProject;
        wrongProject.apiKey = QStringLiteral("test-key");
        wrongProject.projectId = QStringLiteral("no-such-project");
        wrongProject.emulatorOrigin = QUrl(m_cloud.origin());
        // Keeps the signed-in account, so the call differs in the project it names and not in who
        // is asking.
        DocumentStore elsewhere(&m_http, CloudEndpoints(wrongProject), m_client->account.get());
        // The missing thing is the project and not the document, so the not-found must surface as
        // an error. Reported as exists set to false, a wrong setup would look like empty data.
        QCOMPARE(failureOf([&] { return elsewhere.get(path); }), QStringLiteral("not-found"));

        // A wrong address meets the front end's page, not the service.
        CloudProjectOptions wrongAddress = wrongProject;
        wrongAddress.projectId = QStringLiteral("velstrom-dev");
        wrongAddress.emulatorOrigin = QUrl(m_cloud.origin() + QStringLiteral("/nowhere"));
        DocumentStore lost(&m_http, CloudEndpoints(wrongAddress), m_client->account.get());
        QCOMPARE(failureOf([&] { return lost.get(path); }), QStringLiteral("not-found"));
    }

    void listenersSurviveUnavailableAndDeadlineFailures()
    {
        const AuthUser user = signUpFresh(*m_client);
        // Both limits are set before the listeners are made. The cap of 200 ms on the growing wait
        // keeps the run of failures below well inside the ten-second timeouts.
        m_client->documents->setListenInterval(50ms);
        m_client->documents->setListenBackoffLimit(200ms);
        const QString path = QStringLiteral("users/%1").arg(user.uid);
        runTask(m_client->documents->set(path, {{QStringLiteral("bio"), QStringLiteral("one")}}));
        DocumentQuery query(QStringLiteral("users/%1/devices").arg(user.uid));
        std::unique_ptr<DocumentListener> document = m_client->documents->listenDocument(path);
        std::unique_ptr<DocumentListener> devices = m_client->documents->listenQuery(query);
        QSignalSpy documentSnapshots(document.get(), &DocumentListener::snapshot);
        QSignalSpy deviceSnapshots(devices.get(), &DocumentListener::snapshot);
        QSignalSpy documentFailures(document.get(), &DocumentListener::failed);
        QSignalSpy deviceFailures(devices.get(), &DocumentListener::failed);
        document->start();
        devices->start();
        // Both first snapshots must be in before faults are planned, so that the failures hit
        // listeners that are already running. The device query matches nothing yet, and still
        // gives a first snapshot.
        QTRY_COMPARE(documentSnapshots.count(), 1);
        QTRY_COMPARE(deviceSnapshots.count(), 1);

        DevCloudAdmin admin(m_cloud.origin());
        // Plans 3 + 3 + 2 + 2 = 10 failing answers, which both listeners use up between them. The
        // one marked html answers with a page instead of the service's JSON, and must be treated
        // as passing all the same.
        for (const char *fault :
            {R"({"service":"firestore","status":503,"count":3})", R"({"service":"firestore","status":504,"count":3})",
                R"({"service":"firestore","status":504,"count":2,"html":true})",
                R"({"service":"firestore","status":502,"count":2})"})
            QCOMPARE(admin.call("POST", QStringLiteral("/_dev/faults"), QJsonDocument::fromJson(fault).object()).status,
                200);
        // The changes are made while failures are still planned, so the second snapshots below
        // show that polling went on past them.
        admin.writeDocument(path, {{QStringLiteral("bio"), QStringLiteral("two")}});
        admin.writeDocument(QStringLiteral("users/%1/devices/pc").arg(user.uid), {{QStringLiteral("n"), 1}});

        QTRY_COMPARE_WITH_TIMEOUT(documentSnapshots.count(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(deviceSnapshots.count(), 2, 10000);
        QCOMPARE(listenerDocument(*document).data.value(QStringLiteral("bio")).toString(), QStringLiteral("two"));
        QCOMPARE(devices->documents().size(), 1);
        // Passing failures are retried without a signal. This is the other side of the missing
        // index, which ends a listener through failed().
        QCOMPARE(documentFailures.count(), 0);
        QCOMPARE(deviceFailures.count(), 0);
        QVERIFY(document->isActive() && devices->isActive());
        // Every planned failure was met; a plain call meets the next one.
        document.reset();
        // Both listeners must be gone before the next fault is planned, or one of their polls
        // could use it up in place of the call under test.
        devices.reset();
        QTest::qWait(100); // reads already under way finish first
        QCOMPARE(admin
                     .call("POST", QStringLiteral("/_dev/faults"),
                         QJsonDocument::fromJson(R"({"service":"firestore","status":503})").object())
                     .status,
            200);
        // A single get() does not retry as a listener does: one 503 reaches the caller as
        // unavailable.
        QCOMPARE(failureOf([&] { return m_client->documents->get(path); }), QStringLiteral("unavailable"));
    }

    void timestampsKeepTheirMicroseconds()
    {
        const AuthUser user = signUpFresh(*m_client);
        const QString path = QStringLiteral("users/%1/devices/clock").arg(user.uid);
        // QDateTime holds milliseconds and would cut .123456 to .123, so the value travels as a
        // CloudTimestamp.
        const CloudTimestamp precise = CloudTimestamp::parse(QStringLiteral("2024-05-01T10:00:00.123456Z"));
        runTask(m_client->documents->set(path,
            {{QStringLiteral("at"), QVariant::fromValue(precise)},
                {QStringLiteral("seen"), FieldValue::serverTimestamp()}}));
        const DocumentSnapshot read = runTask(m_client->documents->get(path));
        QCOMPARE(read.data.value(QStringLiteral("at")).value<CloudTimestamp>(), precise);

        // Read, then written back as it was read: not a digit lost.
        runTask(m_client->documents->set(path + QStringLiteral("-copy"), read.data));
        const DocumentSnapshot copy = runTask(m_client->documents->get(path + QStringLiteral("-copy")));
        QCOMPARE(copy.data, read.data);
        // Compares the printed form as well, so that the digits of the stamp made by the service
        // are checked too.
        QCOMPARE(copy.data.value(QStringLiteral("seen")).value<CloudTimestamp>().toString(),
            read.data.value(QStringLiteral("seen")).value<CloudTimestamp>().toString());

        // And an equality on the read value finds the document.
        DocumentQuery same(QStringLiteral("users/%1/devices").arg(user.uid));
        same.whereEqual(QStringLiteral("at"), read.data.value(QStringLiteral("at")));
        // Two matches, clock and clock-copy, since both hold the same value in the field at.
        QCOMPARE(runTask(m_client->documents->query(same)).size(), 2);
        QVERIFY(read.updateTime.isValid());
        // Neither reading the document nor writing its copy may change the original's update time.
        QCOMPARE(runTask(m_client->documents->get(path)).updateTime, read.updateTime);
    }

    void referencesAndGeoPointsSurviveARoundTrip()
    {
        const AuthUser user = signUpFresh(*m_client);
        const QString path = QStringLiteral("users/%1/devices/typed").arg(user.uid);
        // A reference holds the full name starting at the documents root, not the short path that
        // set() and get() take.
        const DocumentReference owner {m_client->endpoints.documentsRoot() + QStringLiteral("/users/") + user.uid};
        const GeoPoint place {48.8584, 2.2945};
        // The default-made point is included so that a point without set coordinates still comes
        // back as a point and is not dropped as empty.
        runTask(m_client->documents->set(path,
            {{QStringLiteral("owner"), QVariant::fromValue(owner)},
                {QStringLiteral("place"), QVariant::fromValue(place)},
                {QStringLiteral("origin"), QVariant::fromValue(GeoPoint {})}}));
        const DocumentSnapshot read = runTask(m_client->documents->get(path));
        QCOMPARE(read.data.value(QStringLiteral("owner")).value<DocumentReference>(), owner);
        QCOMPARE(read.data.value(QStringLiteral("place")).value<GeoPoint>(), place);
        QCOMPARE(read.data.value(QStringLiteral("origin")).value<GeoPoint>(), GeoPoint {});
        // Writes the data back exactly as it was read, which fails to compare equal below if
        // reading loses a value's type.
        runTask(m_client->documents->set(path, read.data));
        const DocumentSnapshot again = runTask(m_client->documents->get(path));
        QCOMPARE(again.data, read.data);
        // The service still sees a reference and a geo point, not text and a map.
        DocumentQuery byOwner(QStringLiteral("users/%1/devices").arg(user.uid));
        byOwner.whereEqual(QStringLiteral("owner"), QVariant::fromValue(owner));
        QCOMPARE(runTask(m_client->documents->query(byOwner)).size(), 1);
    }

    void fileTransfersRetryTransientFailures()
    {
        const AuthUser user = signUpFresh(*m_client);
        // Waits of 10 to 40 ms keep the test quick. The four attempts fix the fault counts used
        // below.
        m_client->files->setRetryPolicy({.maxAttempts = 4, .firstWait = 10ms, .maxWait = 40ms});
        const QString object = QStringLiteral("friend-files/%1/retry.txt").arg(user.uid);
        const QByteArray bytes("sent again after the service came back\n");
        DevCloudAdmin admin(m_cloud.origin());
        // A failed check in here returns from the lambda and not from the test, though Qt Test
        // still records the failure.
        const auto fault = [&](const char *json) {
            QCOMPARE(
                admin.call("POST", QStringLiteral("/_dev/faults"), QJsonDocument::fromJson(json).object()).status, 200);
        };
        fault(R"({"service":"storage","status":503,"count":2})");
        fault(R"({"service":"storage","status":502,"count":1,"html":true})");
        // Two 503 answers and one 502 page use up three attempts; the fourth and last allowed one
        // succeeds.
        QCOMPARE(runTask(m_client->files->uploadBytes(object, bytes, QStringLiteral("text/plain"))).size, bytes.size());
        fault(R"({"service":"storage","status":429,"count":1})");
        fault(R"({"service":"storage","status":504,"count":1,"pathContains":"retry.txt"})");
        // A 429 and a 504 take two attempts and the third delivers the bytes, so being told to
        // slow down is retried like an outage.
        QCOMPARE(runTask(m_client->files->download(object, 1024)), bytes);

        fault(R"({"service":"storage","status":503,"count":4})");
        // Four failures match the four attempts, so the call gives up, and with a code of its own
        // instead of the last answer's.
        QCOMPARE(failureOf([&] { return m_client->files->metadata(object); }), QStringLiteral("retry-limit-exceeded"));
        // The four planned faults are used up by now, so the same call goes through.
        QCOMPARE(runTask(m_client->files->metadata(object)).size, bytes.size());
    }

    void feedbackIsStored()
    {
        // This client takes a key and no account, so feedback can be sent without signing in.
        FeedbackClient feedback(&m_http, QUrl(m_cloud.origin()), QStringLiteral("development-anon-key"));
        const FeedbackInsertResult result = runTask(feedback.insert({{QStringLiteral("title"), QStringLiteral("Works")},
            {QStringLiteral("body"), QStringLiteral("\n\n--\nPlatform: windows")},
            {QStringLiteral("type"), QStringLiteral("feature")}, {QStringLiteral("status"), QStringLiteral("new")},
            {QStringLiteral("votes"), 0}}));
        QVERIFY2(result.ok(), qPrintable(QString::number(result.status) + u' ' + result.message));
        FeedbackClient wrongKey(&m_http, QUrl(m_cloud.origin()), QStringLiteral("not-the-key"));
        // A refused insert is reported in the result and not thrown, so callers have to look at
        // ok().
        QVERIFY(!runTask(wrongKey.insert({{QStringLiteral("title"), QStringLiteral("x")}})).ok());
    }
};

// Runs the tests under a QCoreApplication, which gives the event loop that networking needs
// without requiring a display. The moc file is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCloudClientsOnDevCloud)
#include "test_cloud_clients_on_devcloud.moc"
