// The production cloud clients against velstrom-devcloud on loopback.
#include "cloud/cloud_account.h"
#include "cloud/cloud_error.h"
#include "cloud/document_store.h"
#include "cloud/feedback_client.h"
#include "cloud/file_store.h"
#include "cloud/firestore_value.h"

#include "core/clock.h"
#include "core/http_client.h"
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

const QString kTotpSecret = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DP");

class FixedIdToken final : public IdTokenSource {
public:
    explicit FixedIdToken(QString token)
        : m_token(std::move(token))
    {
    }
    QCoro::Task<std::optional<QString>> idToken() override { co_return m_token; }

private:
    QString m_token;
};

QString uniqueEmail()
{
    static int counter = 0;
    return QStringLiteral("user%1-%2@example.com").arg(QDateTime::currentMSecsSinceEpoch()).arg(++counter);
}

// One client stack (account, documents, files) against a development cloud.
struct Client {
    CloudEndpoints endpoints;
    MemorySecretStore *secrets;
    ManualClock clock {QDateTime::currentDateTimeUtc()};
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<DocumentStore> documents;
    std::unique_ptr<FileStore> files;

    Client(HttpClient *http, const QString &origin, MemorySecretStore *store)
        : endpoints([&] {
            CloudProjectOptions options;
            options.apiKey = QStringLiteral("test-key");
            options.projectId = QStringLiteral("velstrom-dev");
            options.storageBucket = QStringLiteral("velstrom-dev.appspot.com");
            options.emulatorOrigin = QUrl(origin);
            return options;
        }())
        , secrets(store)
    {
        account = std::make_unique<CloudAccount>(http, endpoints, secrets, &clock);
        documents = std::make_unique<DocumentStore>(http, endpoints, account.get());
        documents->setListenInterval(100ms);
        files = std::make_unique<FileStore>(http, endpoints, account.get());
    }
};

template<typename Call> QString failureOf(Call call)
{
    try {
        runTask(call());
    } catch (const AuthException &error) {
        return error.code();
    } catch (const CloudError &error) {
        return error.code();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestCloudClientsOnDevCloud : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    QNetworkAccessManager m_nam;
    HttpClient m_http {&m_nam};
    std::unique_ptr<Client> m_client;

    AuthUser signUpFresh(Client &client)
    {
        return runTask(client.account->signUp(uniqueEmail(), QStringLiteral("correct-horse")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        DevCloudProcess::Options options;
        options.maxUploadBytes = 1 << 20;
        QVERIFY2(m_cloud.start(options), qPrintable(m_cloud.errorOutput()));
    }

    void init() { m_client = std::make_unique<Client>(&m_http, m_cloud.origin(), new MemorySecretStore(this)); }

    void signUpThenWrongPassword()
    {
        const QString email = uniqueEmail();
        const AuthUser user = runTask(m_client->account->signUp(email, QStringLiteral("correct-horse")));
        QVERIFY(!user.uid.isEmpty());
        QCOMPARE(user.email, email);
        QVERIFY(m_client->account->signedIn());

        QCOMPARE(failureOf([&] { return m_client->account->signUp(email, QStringLiteral("another-one")); }),
            QStringLiteral("email-already-in-use"));
        runTask(m_client->account->signOut());
        QCOMPARE(failureOf([&] { return m_client->account->signInWithPassword(email, QStringLiteral("wrong-horse")); }),
            QStringLiteral("wrong-password"));
        QVERIFY(!m_client->account->signedIn());
        QCOMPARE(failureOf([&] { return m_client->account->signUp(uniqueEmail(), QStringLiteral("123")); }),
            QStringLiteral("weak-password"));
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
        MemorySecretStore *store = m_client->secrets;
        m_client.reset();
        QVERIFY2(m_cloud.restart(), qPrintable(m_cloud.errorOutput()));

        Client restarted(&m_http, m_cloud.origin(), store);
        runTask(restarted.account->restoreSession());
        QVERIFY(restarted.account->signedIn());
        QCOMPARE(restarted.account->uid(), user.uid);
        const DocumentSnapshot profile = runTask(restarted.documents->get(QStringLiteral("users/%1").arg(user.uid)));
        QCOMPARE(profile.data.value(QStringLiteral("bio")).toString(), QStringLiteral("before"));
    }

    void tokenRefreshAndExpiredTokens()
    {
        DevCloudProcess shortLived;
        DevCloudProcess::Options options;
        options.tokenLifetimeSeconds = 1;
        QVERIFY2(shortLived.start(options), qPrintable(shortLived.errorOutput()));
        Client client(&m_http, shortLived.origin(), new MemorySecretStore(this));
        const AuthUser user = signUpFresh(client);
        const QString first = runTask(client.account->getIdToken());
        QTest::qWait(2100); // the service's own clock must pass the token's expiry

        FixedIdToken staleToken(first);
        DocumentStore stale(&m_http, client.endpoints, &staleToken);
        const QString path = QStringLiteral("users/%1").arg(user.uid);
        QCOMPARE(failureOf([&] { return stale.get(path); }), QStringLiteral("unauthenticated"));

        client.clock.advance(2000);
        const QString renewed = runTask(client.account->getIdToken());
        QVERIFY(renewed != first);
        runTask(client.documents->set(path, {{QStringLiteral("bio"), QStringLiteral("fresh")}}));
    }

    void forgedTokensAndOtherUsersAreRefused()
    {
        const AuthUser user = signUpFresh(*m_client);
        const QString token = runTask(m_client->account->getIdToken());
        // Same header and claims, another signature.
        QStringList parts = token.split(u'.');
        QCOMPARE(parts.size(), 3);
        parts[2] = QString::fromLatin1(
            QByteArray(32, 'A').toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        FixedIdToken forged(parts.join(u'.'));
        DocumentStore forgedDocuments(&m_http, m_client->endpoints, &forged);
        FileStore forgedFiles(&m_http, m_client->endpoints, &forged);
        const QString path = QStringLiteral("users/%1").arg(user.uid);
        QCOMPARE(failureOf([&] { return forgedDocuments.get(path); }), QStringLiteral("unauthenticated"));
        const QString upload = failureOf([&] {
            return forgedFiles.uploadBytes(
                QStringLiteral("friend-files/%1/x.txt").arg(user.uid), "x", QStringLiteral("text/plain"));
        });
        QVERIFY2(upload == u"unauthenticated" || upload == u"unauthorized", qPrintable(upload));

        Client other(&m_http, m_cloud.origin(), new MemorySecretStore(this));
        signUpFresh(other);
        QCOMPARE(failureOf([&] { return other.documents->get(path); }), QStringLiteral("permission-denied"));
        QCOMPARE(failureOf([&] {
            return other.documents->set(path + QStringLiteral("/devices/d1"), {{QStringLiteral("x"), 1}});
        }),
            QStringLiteral("permission-denied"));
    }

    void secondFactorChallengeAndFinalize()
    {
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

        std::optional<MultiFactorResolver> resolver;
        try {
            runTask(m_client->account->signInWithPassword(email, QStringLiteral("second-factor")));
            QFAIL("signed in without the second factor");
        } catch (const AuthException &error) {
            QCOMPARE(error.code(), QStringLiteral("multi-factor-auth-required"));
            resolver = error.resolver();
        }
        QVERIFY(!m_client->account->signedIn());
        const QList<MultiFactorHint> hints = resolver->hintsFor(QStringLiteral("totp"));
        QCOMPARE(hints.size(), 1);
        QCOMPARE(hints.first().uid, createdUser.value(QStringLiteral("mfaEnrollmentId")).toString());

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QString wrong = QStringLiteral("000000");
        for (qint64 step = -1; step <= 1; ++step) {
            if (totpCode(kTotpSecret, now + step * 30) == wrong)
                wrong = QStringLiteral("000001");
        }
        QVERIFY(failureOf([&] { return m_client->account->resolveTotpSignIn(*resolver, hints.first().uid, wrong); })
            != QStringLiteral("<no failure>"));
        QVERIFY(!m_client->account->signedIn());

        const AuthUser user
            = runTask(m_client->account->resolveTotpSignIn(*resolver, hints.first().uid, totpCode(kTotpSecret, now)));
        QCOMPARE(user.uid, createdUser.value(QStringLiteral("localId")).toString());
        QVERIFY(m_client->account->signedIn());
        runTask(m_client->documents->set(QStringLiteral("users/%1").arg(user.uid), {{QStringLiteral("mfa"), true}}));
    }

    void mergeWritesKeepOtherFieldsAndStampServerTime()
    {
        const AuthUser user = signUpFresh(*m_client);
        const QString path = QStringLiteral("users/%1/devices/agent-1").arg(user.uid);
        runTask(m_client->documents->set(path,
            {{QStringLiteral("name"), QStringLiteral("My PC")}, {QStringLiteral("pairedBy"), QStringLiteral("phone")},
                {QStringLiteral("specs"),
                    QVariantMap {{QStringLiteral("cpu"), QStringLiteral("Ryzen")},
                        {QStringLiteral("gpu"), QStringLiteral("RTX")}}}}));
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
        const WriteResult written = runTask(m_client->documents->setMerge(path,
            {{QStringLiteral("online"), true}, {QStringLiteral("lastSeenAt"), FieldValue::serverTimestamp()},
                {QStringLiteral("specs"), QVariantMap {{QStringLiteral("gpu"), QStringLiteral("RX")}}}}));
        const DocumentSnapshot row = runTask(m_client->documents->get(path));
        QCOMPARE(row.data.value(QStringLiteral("name")).toString(), QStringLiteral("My PC"));
        QCOMPARE(row.data.value(QStringLiteral("pairedBy")).toString(), QStringLiteral("phone"));
        QCOMPARE(row.data.value(QStringLiteral("online")).toBool(), true);
        const QVariantMap specs = row.data.value(QStringLiteral("specs")).toMap();
        QCOMPARE(specs.value(QStringLiteral("cpu")).toString(), QStringLiteral("Ryzen"));
        QCOMPARE(specs.value(QStringLiteral("gpu")).toString(), QStringLiteral("RX"));
        const QDateTime stamped = row.data.value(QStringLiteral("lastSeenAt")).toDateTime();
        QVERIFY2(stamped >= before && stamped <= QDateTime::currentDateTimeUtc().addSecs(5),
            qPrintable(stamped.toString(Qt::ISODateWithMs)));
        QCOMPARE(written.transformResults.value(0).toDateTime(), stamped);

        QCOMPARE(failureOf([&] {
            return m_client->documents->update(path + QStringLiteral("-missing"), {{QStringLiteral("x"), 1}});
        }),
            QStringLiteral("not-found"));
        runTask(m_client->documents->remove(path));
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
        QSignalSpy snapshots(listener.get(), &DocumentListener::snapshot);
        QSignalSpy failures(listener.get(), &DocumentListener::failed);
        listener->start();
        QTRY_COMPARE_WITH_TIMEOUT(snapshots.count(), 1, 1000);
        QCOMPARE(snapshots.last().at(0).value<QList<DocumentChange>>().size(), 1);

        auto expectChange = [&](DocumentChange::Type type, const QString &id) {
            const qsizetype seen = snapshots.count();
            QElapsedTimer timer;
            timer.start();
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

    void uploadDownloadAndDeleteWithMetadata()
    {
        const AuthUser user = signUpFresh(*m_client);
        const QString object = QStringLiteral("friend-files/%1/notes 1.txt").arg(user.uid);
        const QByteArray bytes = QByteArray("hello from the desktop\n").repeated(100);
        const FileMetadata uploaded = runTask(m_client->files->uploadBytes(
            object, bytes, QStringLiteral("text/plain"), {{QStringLiteral("senderUid"), user.uid}}));
        QCOMPARE(uploaded.name, object);
        QCOMPARE(uploaded.size, bytes.size());

        const FileMetadata described = runTask(m_client->files->metadata(object));
        QCOMPARE(described.contentType, QStringLiteral("text/plain"));
        QCOMPARE(described.customMetadata.value(QStringLiteral("senderUid")), user.uid);
        QCOMPARE(runTask(m_client->files->download(object, bytes.size())), bytes);

        // The public link needs no account.
        HttpRequest open;
        open.url = runTask(m_client->files->downloadUrl(object));
        const HttpResponse fetched = runTask(m_http.send(open));
        QCOMPARE(fetched.status, 200);
        QCOMPARE(fetched.body, bytes);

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
        file.close();
        const QString object = QStringLiteral("friend-files/%1/big.bin").arg(user.uid);
        QCOMPARE(failureOf([&] {
            return m_client->files->uploadFile(object, path, QStringLiteral("application/octet-stream"));
        }),
            QStringLiteral("unauthorized"));
        QCOMPARE(failureOf([&] { return m_client->files->metadata(object); }), QStringLiteral("object-not-found"));

        QVERIFY(file.resize(900 * 1024));
        QCOMPARE(runTask(m_client->files->uploadFile(object, path, QStringLiteral("application/octet-stream"))).size,
            900 * 1024);
    }

    void feedbackIsStored()
    {
        FeedbackClient feedback(&m_http, QUrl(m_cloud.origin()), QStringLiteral("development-anon-key"));
        const FeedbackInsertResult result = runTask(feedback.insert({{QStringLiteral("title"), QStringLiteral("Works")},
            {QStringLiteral("body"), QStringLiteral("\n\n--\nPlatform: windows")},
            {QStringLiteral("type"), QStringLiteral("feature")}, {QStringLiteral("status"), QStringLiteral("new")},
            {QStringLiteral("votes"), 0}}));
        QVERIFY2(result.ok(), qPrintable(QString::number(result.status) + u' ' + result.message));
        FeedbackClient wrongKey(&m_http, QUrl(m_cloud.origin()), QStringLiteral("not-the-key"));
        QVERIFY(!runTask(wrongKey.insert({{QStringLiteral("title"), QStringLiteral("x")}})).ok());
    }
};

QTEST_GUILESS_MAIN(TestCloudClientsOnDevCloud)
#include "test_cloud_clients_on_devcloud.moc"
