/*
 * Checks how VelstromEnv chooses and vets the addresses it talks to. A stored PC address passes
 * from Preferences through loadFromPrefs and either becomes the second agent candidate and
 * effective relay URL or is replaced by the relay origin. The tables probe the edges of the
 * private IPv4 ranges, both through the raw host test and through the two rules that accept or
 * reject a base URL. The last test covers how API function addresses are joined.
 */
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "fixtures/test_support.h"

#include <QTest>

using namespace velstrom;

namespace {
// Both origins are passed to the constructor with the app first and the relay second. Swapping
// them would still compile, since both are QUrl.
const QUrl relayOrigin(QStringLiteral("https://relay.velstrom.example"));
const QUrl appOrigin(QStringLiteral("https://app.velstrom.example"));
} // namespace

class TestVelstromEnv : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a stored preference with the second agent candidate it must lead to. Where
    // the expected value is the relay, the stored text was turned down.
    void pcConnectionUrlFilter_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("secondCandidate");

        const QString relay = QStringLiteral("https://relay.velstrom.example");
        // All trailing slashes go, not just one, so that paths can be appended later without
        // doubling them.
        QTest::newRow("private 192.168 with trailing slashes")
            << QStringLiteral("http://192.168.1.20:5000///") << QStringLiteral("http://192.168.1.20:5000");
        // 172.16/12 covers second octets 16 to 31, so 15 and 32 are the nearest values outside it
        // and 16 and 31 the last ones inside.
        QTest::newRow("172.15 is public") << QStringLiteral("http://172.15.0.4:5000") << relay;
        QTest::newRow("172.32 is public") << QStringLiteral("http://172.32.0.4:5000") << relay;
        QTest::newRow("172.16 is private")
            << QStringLiteral("http://172.16.0.4:5000") << QStringLiteral("http://172.16.0.4:5000");
        QTest::newRow("172.31.255.1 is private")
            << QStringLiteral("http://172.31.255.1:5000") << QStringLiteral("http://172.31.255.1:5000");
        QTest::newRow("172.x with a non-number") << QStringLiteral("http://172.abc.0.4:5000") << relay;
        // Surrounding spaces are trimmed as well as the slash.
        QTest::newRow("10.x") << QStringLiteral("  http://10.0.0.7:5000/ ") << QStringLiteral("http://10.0.0.7:5000");
        // The relay's own host is accepted over https with a path of its own, and that path is
        // kept apart from its trailing slashes.
        QTest::newRow("relay host, other path") << QStringLiteral("https://relay.velstrom.example/agents/x//")
                                                << QStringLiteral("https://relay.velstrom.example/agents/x");
        // The host matches but the scheme does not, so the configured https origin is used
        // instead.
        QTest::newRow("relay host over http") << QStringLiteral("http://relay.velstrom.example") << relay;
        // Https alone does not admit a public address here, although assertSecureAgentBase accepts
        // one.
        QTest::newRow("public address") << QStringLiteral("https://203.0.113.9:5000") << relay;
        QTest::newRow("blank") << QStringLiteral("   ") << relay;
        QTest::newRow("no host") << QStringLiteral("not a url") << relay;
        QTest::newRow("localhost") << QStringLiteral("http://localhost:5001")
                                   << QStringLiteral("http://localhost:5001");
        // The host is a DNS name that merely begins with the digits of a private range, so
        // comparing prefixes would get this row wrong.
        QTest::newRow("name starting like 10.x") << QStringLiteral("http://10.example.com:5000") << relay;
        QTest::newRow("name ending in a public domain")
            << QStringLiteral("http://192.168.1.1.evil.example:5000") << relay;
    }

    // Private means an IPv4 literal in 10/8, 172.16/12 or 192.168/16, nothing else.
    void privateHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("10/8") << QStringLiteral("10.0.0.7") << true;
        QTest::newRow("10/8 top") << QStringLiteral("10.255.255.255") << true;
        QTest::newRow("192.168/16") << QStringLiteral("192.168.1.1") << true;
        QTest::newRow("172.16") << QStringLiteral("172.16.0.1") << true;
        QTest::newRow("172.31") << QStringLiteral("172.31.255.1") << true;
        QTest::newRow("172.15") << QStringLiteral("172.15.0.1") << false;
        QTest::newRow("172.32") << QStringLiteral("172.32.0.1") << false;
        QTest::newRow("name after 10.") << QStringLiteral("10.example.com") << false;
        QTest::newRow("literal followed by a domain") << QStringLiteral("192.168.1.1.evil.example") << false;
        QTest::newRow("172.16 name") << QStringLiteral("172.16.evil.example") << false;
        // Some address parsers accept three parts and read 10.0.1 as 10.0.0.1. Here exactly four
        // are required.
        QTest::newRow("three parts") << QStringLiteral("10.0.1") << false;
        QTest::newRow("octet over 255") << QStringLiteral("10.0.0.256") << false;
        // A leading zero is rejected because some parsers read it as octal: 010 would be 8 there
        // and 10 elsewhere.
        QTest::newRow("octal-looking octet") << QStringLiteral("010.0.0.1") << false;
        QTest::newRow("empty octet") << QStringLiteral("10..0.1") << false;
        // A number parser may accept a plus sign, so the octet has to be checked for digits as
        // well as for its value.
        QTest::newRow("signed octet") << QStringLiteral("10.+1.0.1") << false;
        QTest::newRow("trailing dot") << QStringLiteral("10.0.0.1.") << false;
        QTest::newRow("public") << QStringLiteral("203.0.113.9") << false;
        QTest::newRow("192.169") << QStringLiteral("192.169.0.1") << false;
        // An empty host is simply not private, and asking about it is no error.
        QTest::newRow("empty") << QString() << false;
    }

    void privateHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, isPrivate);
        QCOMPARE(VelstromEnv::isPrivateHost(host), isPrivate);
    }

    void pcConnectionUrlFilter()
    {
        QFETCH(QString, stored);
        QFETCH(QString, secondCandidate);

        Preferences prefs(testing::temporaryPreferencesPath());
        // The value goes in under the key that loadFromPrefs reads, before the load, because the
        // environment takes it from there.
        prefs.setString(VelstromEnv::pcConnectionUrlKey, stored);
        VelstromEnv env(appOrigin, relayOrigin);
        env.loadFromPrefs(prefs);

        // Loopback on port 5000 comes first whatever is stored, and the filtered address or the
        // relay follows it.
        QCOMPARE(env.agentBaseUrls(), QStringList({QStringLiteral("http://127.0.0.1:5000"), secondCandidate}));
        QCOMPARE(env.effectiveRelayUrl(), secondCandidate);
        // The program reads the preference but never rewrites it.
        QCOMPARE(prefs.string(VelstromEnv::pcConnectionUrlKey), stored);
    }

    void noStoredUrlUsesRelay()
    {
        Preferences prefs(testing::temporaryPreferencesPath());
        VelstromEnv env(appOrigin, relayOrigin);
        env.loadFromPrefs(prefs);
        // With nothing stored, the PC address stays empty while the effective relay address falls
        // back to the relay origin.
        QCOMPARE(env.pcConnectionUrl(), QString());
        QCOMPARE(env.relayUrl(), QStringLiteral("https://relay.velstrom.example"));
        QCOMPARE(env.effectiveRelayUrl(), QStringLiteral("https://relay.velstrom.example"));
    }

    // Https passes for a public host, whereas plain http passes just for loopback and private IPv4
    // hosts.
    void assertSecureAgentBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("public http") << QStringLiteral("http://203.0.113.5:5000") << false;
        QTest::newRow("public http name") << QStringLiteral("http://agent.example.com") << false;
        // The brackets belong to the URL syntax for IPv6, so the host has to be recognised as ::1
        // without them.
        QTest::newRow("ipv6 loopback") << QStringLiteral("http://[::1]:5000") << true;
        QTest::newRow("ipv4 loopback") << QStringLiteral("http://127.0.0.1:5000") << true;
        QTest::newRow("localhost") << QStringLiteral("http://localhost:5000") << true;
        QTest::newRow("private lan") << QStringLiteral("http://192.168.0.2:5000") << true;
        QTest::newRow("any https") << QStringLiteral("https://203.0.113.5") << true;
        // Plain http with a token to these would leave the LAN.
        QTest::newRow("name starting like 10.x") << QStringLiteral("http://10.example.com:5000") << false;
        QTest::newRow("name starting like 192.168") << QStringLiteral("http://192.168.1.1.evil.example:5000") << false;
        QTest::newRow("name starting like 172.16") << QStringLiteral("http://172.16.evil.example") << false;
    }

    void assertSecureAgentBase()
    {
        QFETCH(QString, base);
        QFETCH(bool, allowed);
        try {
            // A rejected base throws StateError and an accepted one returns normally, so each
            // branch checks the flag from its own side. A wrong outcome fails whichever way it
            // goes.
            VelstromEnv::assertSecureAgentBase(base);
            QVERIFY(allowed);
        } catch (const StateError &error) {
            QVERIFY(!allowed);
            // The message carries the base exactly as it was passed in, port included.
            QCOMPARE(error.message(), QStringLiteral("Insecure agent URL blocked: ") + base);
        }
    }

    void apiFunctionAddress()
    {
        VelstromEnv env(appOrigin, relayOrigin);
        QCOMPARE(env.apiFunction(QStringLiteral("touchDeviceSeen")),
            QUrl(QStringLiteral("https://app.velstrom.example/api/touchDeviceSeen")));
        // An origin that already ends in a slash must not produce //api/x.
        VelstromEnv withSlash(QUrl(QStringLiteral("http://127.0.0.1:8787/")), relayOrigin);
        QCOMPARE(withSlash.apiFunction(QStringLiteral("x")), QUrl(QStringLiteral("http://127.0.0.1:8787/api/x")));
    }
};

QTEST_GUILESS_MAIN(TestVelstromEnv)
#include "test_velstrom_env.moc"
