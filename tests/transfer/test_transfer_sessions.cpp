// QR transfer sessions on the development cloud: codes, creation, the join's
// checks in their order, expiry by the joiner's clock, and links.
#include "fixtures/dev_cloud_process.h"
#include "fixtures/fake_http_server.h"
#include "transfer/transfer_session.h"
#include "transfer/transfer_session_service.h"
#include "transfer_cloud_rig.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// A signed-in user's view of the session service. Each rig has its own account and its own clock,
// so a test can let time pass for one user and not for another.
struct SessionRig : TransferCloudRig {
    // Points into members of the base class. These exist by now, because a base is constructed
    // before the members of the derived struct and destroyed after them.
    TransferSessionService sessions {TransferSessionService::Deps {account.get(), documents.get(), &clock}};

    explicit SessionRig(const QString &origin)
        : TransferCloudRig(origin, FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl())
    {
        // Shortens the listening interval to 40 ms, so that watchShowsTheJoiner sees a change well
        // within the time QTRY_VERIFY waits.
        documents->setListenInterval(std::chrono::milliseconds(40));
    }

    // Returns an empty string when no session could be created, so callers check the length or go
    // on to a join that fails.
    QString create()
    {
        const std::optional<TransferSession> session = runTask(sessions.create());
        return session ? session->code : QString();
    }
    // Success is std::nullopt; any value is the error text for the user.
    std::optional<QString> join(const QString &code) { return runTask(sessions.join(code)); }
};

} // namespace

class TransferSessionsTest : public QObject {
    Q_OBJECT
private:
    DevCloudProcess m_cloud;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    void codesAreEightCharactersOfTheAlphabet()
    {
        // 26 letters and 10 digits without the four easily confused characters make 32.
        QCOMPARE(TransferSession::alphabet.size(), 32);
        for (const QChar confusable : {u'I', u'O', u'0', u'1'})
            QVERIFY(!TransferSession::alphabet.contains(confusable));
        QSet<QChar> seen;
        QSet<QString> codes;
        // 2000 codes are 16000 characters, about 500 for each of the 32, so one that never appears
        // means a broken draw and not bad luck. With 32^8, about 1.1 trillion, possible codes even
        // one repeat is very unlikely, yet the check below tolerates up to nine.
        for (int i = 0; i < 2000; ++i) {
            const QString code = TransferSession::drawCode();
            QCOMPARE(code.size(), 8);
            for (const QChar c : code) {
                QVERIFY2(TransferSession::alphabet.contains(c), qPrintable(code));
                seen.insert(c);
            }
            codes.insert(code);
        }
        QCOMPARE(seen.size(), 32); // every character is drawn
        QVERIFY(codes.size() > 1990); // and they do not repeat
    }

    void typedCodesAreNormalised_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalised");
        // Judged on the normalised text, not on what was typed. "ab 23" has five characters but
        // becomes "AB23", and four are too few. Normalising removes white space and raises the
        // case but keeps other characters, so a dash or a slash makes the code malformed.
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("lower case, spaces") << "  abcd 2345 "
                                            << "ABCD2345" << true;
        QTest::newRow("tab and newline") << "\tABCD\n2345"
                                         << "ABCD2345" << true;
        QTest::newRow("six is enough") << "abc234"
                                       << "ABC234" << true;
        QTest::newRow("too short") << "ab 23"
                                   << "AB23" << false;
        QTest::newRow("path") << "AB/../CD"
                              << "AB/../CD" << false;
        QTest::newRow("dash") << "ABCD-2345"
                              << "ABCD-2345" << false;
        // The length is limited upwards too: 33 valid letters are refused.
        QTest::newRow("too long") << QString(33, u'A') << QString(33, u'A') << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }

    void typedCodesAreNormalised()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normalised);
        QFETCH(bool, wellFormed);
        QCOMPARE(TransferSession::normalise(typed), normalised);
        QCOMPARE(TransferSession::isWellFormed(TransferSession::normalise(typed)), wellFormed);
    }

    void linksCarryOnlyACode_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("code"); // empty: refused
        QTest::newRow("qr payload") << "http://127.0.0.1:8787/transfer?c=abcd2345"
                                    << "ABCD2345";
        QTest::newRow("scheme, path") << "velstrom://transfer/ABCD2345"
                                      << "ABCD2345";
        QTest::newRow("scheme, query") << "velstrom://transfer?c=ABCD2345"
                                       << "ABCD2345";
        // The query is decoded before it is normalised: "%20abcd%202345" becomes " abcd 2345" and
        // then "ABCD2345".
        QTest::newRow("escaped spaces") << "https://velstrom.app/transfer?c=%20abcd%202345"
                                        << "ABCD2345";
        // Decodes to "../users/x". A code becomes part of a document path, so anything with
        // slashes or dots has to be refused here.
        QTest::newRow("path in code") << "https://velstrom.app/transfer?c=..%2Fusers%2Fx"
                                      << "";
        QTest::newRow("script") << "https://velstrom.app/transfer?c=<script>"
                                << "";
        QTest::newRow("no code") << "https://velstrom.app/transfer?c=%20"
                                 << "";
        // A valid code is not enough: the page, or the host for the app's own scheme, has to be
        // the transfer one, with nothing after the code.
        QTest::newRow("other page") << "https://velstrom.app/settings?c=ABCD2345"
                                    << "";
        QTest::newRow("scheme, other host") << "velstrom://settings/ABCD2345"
                                            << "";
        QTest::newRow("scheme, more path") << "velstrom://transfer/ABCD2345/delete"
                                           << "";
        QTest::newRow("scheme, short") << "velstrom://transfer/AB"
                                       << "";
    }

    void linksCarryOnlyACode()
    {
        QFETCH(QString, link);
        QFETCH(QString, code);
        // A refused link gives std::nullopt, which value_or turns into the empty string that the
        // data table uses for "refused".
        QCOMPARE(TransferSession::codeFromLink(QUrl(link)).value_or(QString()), code);
    }

    void qrPayloadIsTheTransferLink()
    {
        const TransferSession session {QStringLiteral("ABCD2345"), std::nullopt};
        QCOMPARE(session.qrPayload(QUrl(QStringLiteral("http://127.0.0.1:8787"))),
            QStringLiteral("http://127.0.0.1:8787/transfer?c=ABCD2345"));
        // The base URL ends in a slash here and has none above, and neither may lead to a double
        // slash before "transfer".
        QCOMPARE(session.qrPayload(QUrl(QStringLiteral("https://velstrom.app/"))),
            QStringLiteral("https://velstrom.app/transfer?c=ABCD2345"));
        QCOMPARE(TransferSession::codeFromLink(QUrl(session.qrPayload(QUrl(QStringLiteral("https://velstrom.app"))))),
            std::optional<QString>(session.code));
        QVERIFY(!session.hasJoiner());
        // An empty joiner uid counts as no joiner, the same as a missing one.
        QVERIFY(!TransferSession({session.code, QString()}).hasJoiner());
        QVERIFY(TransferSession({session.code, QStringLiteral("u2")}).hasJoiner());
    }

    void createWritesAnOpenSessionForFifteenMinutes()
    {
        SessionRig alice(m_cloud.origin());
        QVERIFY(!runTask(alice.sessions.create())); // signed out
        alice.signUp();
        const QString code = alice.create();
        QCOMPARE(code.size(), 8);
        // Reads the document with admin access, so the check sees what was stored, independent of
        // the session service's own reading.
        const QVariantMap stored = alice.readAsAdmin(TransferSessionService::documentPath(code));
        QCOMPARE(stored.value(QStringLiteral("creatorUid")).toString(), alice.uid);
        // No display name: the e-mail's local part.
        QCOMPARE(stored.value(QStringLiteral("creatorName")).toString(), alice.account->email().section(u'@', 0, 0));
        // Both checks are needed: a missing field would also read as null, but the document must
        // hold joinerUid explicitly as null.
        QVERIFY(stored.contains(QStringLiteral("joinerUid")));
        QVERIFY(stored.value(QStringLiteral("joinerUid")).isNull());
        // 900 seconds are the fifteen minutes. The expiry has to come from the rig's clock, which
        // has not been moved since the creation, so the times can be compared exactly.
        QCOMPARE(stored.value(QStringLiteral("expiresAt")).toDateTime(), alice.clock.now().addSecs(900));
        QVERIFY(stored.value(QStringLiteral("createdAt")).toDateTime().isValid());
        // A display name wins over the e-mail, and "User" is the last resort when both are empty.
        QCOMPARE(TransferSessionService::nameOf(QStringLiteral("Ann"), QStringLiteral("a@x")), QStringLiteral("Ann"));
        QCOMPARE(TransferSessionService::nameOf(QString(), QString()), QStringLiteral("User"));
    }

    void joinChecksInTheirOrder()
    {
        SessionRig alice(m_cloud.origin());
        SessionRig bob(m_cloud.origin());
        SessionRig carol(m_cloud.origin());

        // 1. Signed out comes before everything, even a bad code.
        QCOMPARE(bob.join(QStringLiteral("x")), std::optional<QString>(TransferSessionTexts::signInFirst));
        alice.signUp();
        bob.signUp();
        carol.signUp();
        runTask(bob.account->updateProfile(QStringLiteral("Bob"), std::nullopt));
        // 2. Malformed: short, or anything but letters and digits.
        QCOMPARE(bob.join(QStringLiteral(" abc ")), std::optional<QString>(TransferSessionTexts::invalidCode));
        QCOMPARE(bob.join(QStringLiteral("AB/../CD")), std::optional<QString>(TransferSessionTexts::invalidCode));
        // 3. Unknown.
        QCOMPARE(bob.join(TransferSession::drawCode()), std::optional<QString>(TransferSessionTexts::notFound));

        // 4. The creator's own session, even once it has expired.
        const QString mine = alice.create();
        // 16 minutes in milliseconds, one past the expiry. The creator must still hear that the
        // session is their own, which shows that this check comes before the one for expiry.
        alice.clock.advance(16 * 60 * 1000);
        QCOMPARE(alice.join(mine), std::optional<QString>(TransferSessionTexts::ownSession));

        // 5. Expired by the joiner's clock: 16 minutes after creation.
        bob.clock.set(alice.clock.now());
        QCOMPARE(bob.join(mine), std::optional<QString>(TransferSessionTexts::expired));
        // Moves only the joiner's clock, from 16 minutes after creation back to 14. The stored
        // session is unchanged, so the different answer comes from that clock alone.
        bob.clock.advance(-2 * 60 * 1000); // 14 minutes: still open
        QCOMPARE(bob.join(mine.toLower()), std::nullopt);

        // 6. Joined by someone else.
        QCOMPARE(carol.join(mine), std::optional<QString>(TransferSessionTexts::alreadyJoined));

        // 7. The joiner is recorded; joining again writes nothing.
        const QString path = TransferSessionService::documentPath(mine);
        const DocumentSnapshot joined = bob.read(path);
        QCOMPARE(joined.data.value(QStringLiteral("joinerUid")).toString(), bob.uid);
        QCOMPARE(joined.data.value(QStringLiteral("joinerName")).toString(), QStringLiteral("Bob"));
        // Types the code as a person might: "ABCD2345" becomes "  abcd 2345 ". It has to lead to
        // the same session.
        const QString spaced = QStringLiteral("  ") + mine.left(4).toLower() + u' ' + mine.mid(4) + u' ';
        QCOMPARE(bob.join(spaced), std::nullopt);
        // An equal update time proves that the second join did not write, which comparing the
        // joiner's name would not show.
        QCOMPARE(bob.read(path).updateTime, joined.updateTime);
    }

    void missingExpiryNeverExpires()
    {
        SessionRig alice(m_cloud.origin());
        SessionRig bob(m_cloud.origin());
        alice.signUp();
        bob.signUp();
        const QString code = TransferSession::drawCode();
        // Written directly, since create() always stores an expiry. joinerUid is an explicit null,
        // as in a session that is open.
        const QVariantMap noExpiry {
            {QStringLiteral("creatorUid"), alice.uid}, {QStringLiteral("joinerUid"), QVariant::fromValue(nullptr)}};
        runTask(alice.documents->set(TransferSessionService::documentPath(code), noExpiry));
        // A year in milliseconds is 31536000000, too large for a 32-bit int, so the LL is needed
        // to make the whole product 64-bit.
        bob.clock.advance(365LL * 24 * 3600 * 1000);
        QCOMPARE(bob.join(code), std::nullopt);
    }

    void watchShowsTheJoiner()
    {
        SessionRig alice(m_cloud.origin());
        SessionRig bob(m_cloud.origin());
        alice.signUp();
        bob.signUp();
        const QString code = alice.create();
        std::unique_ptr<TransferSessionWatch> watch = alice.sessions.watch(code);
        QSignalSpy changes(watch.get(), &TransferSessionWatch::changed);
        watch->start();
        // Wait for the first answer before looking at the session: an empty session() means
        // "missing" only once something has been delivered.
        QTRY_VERIFY(watch->delivered());
        QVERIFY(watch->session());
        QVERIFY(!watch->session()->hasJoiner());
        QCOMPARE(bob.join(code), std::nullopt);
        // The session is tested before hasJoiner() because it is optional. Polling is needed since
        // the join is made by another rig and arrives through the listener.
        QTRY_VERIFY(watch->session() && watch->session()->hasJoiner());
        QCOMPARE(*watch->session()->joinerUid, bob.uid);
        // Reading once and watching must give the same session, so both have to interpret the
        // document alike.
        QCOMPARE(runTask(alice.sessions.read(code)), watch->session());

        // A code that is not one watches nothing and reports the session missing.
        std::unique_ptr<TransferSessionWatch> bad = alice.sessions.watch(QStringLiteral("../x"));
        bad->start();
        QTRY_VERIFY(bad->delivered());
        QVERIFY(!bad->session());
    }
};

QTEST_GUILESS_MAIN(TransferSessionsTest)
#include "test_transfer_sessions.moc"
