/*
 * Checks how an agent identity is divided between two stores and kept consistent. Ids live in
 * Preferences, while tokens live in a secret store, both as one direct token and as a JSON map
 * from agent id to token. The tests seed the raw keys through Fixture, run the asynchronous calls
 * to completion with runTask, and then check the answers as well as the keys left behind.
 * Switching copies a map entry into the direct slots, clearing empties those slots but keeps the
 * map, and migration moves tokens out of the plain preferences.
 */
#include "account/agent_identity_store.h"
#include "core/preferences.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;

namespace {

// The store is given the addresses of the two members above it, so it has to stay declared after
// them: it is then built last and destroyed first.
struct Fixture {
    Preferences prefs {testing::temporaryPreferencesPath()};
    MemorySecretStore secrets;
    AgentIdentityStore store {&prefs, &secrets, nullptr};

    // Replaces the whole map, bypassing the store under test. JSON types are kept, so a test can
    // also plant an entry that is not a string.
    void setTokenMap(const QJsonObject &map)
    {
        testing::runTask(secrets.write(
            AgentIdentityStore::agentTokensKey, QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact))));
    }
};

// These two lengths sit on either side of the limit: 16 characters is accepted as a pairing token,
// 15 is not.
const QString sixteen = QStringLiteral("0123456789abcdef");
const QString fifteen = QStringLiteral("0123456789abcde");

} // namespace

class TestAgentIdentityStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tokenFallsBackToTheMapEntryOfTheActiveAgent()
    {
        Fixture f;
        // The active key is left unset, so the plain agent id acts as the active one and selects
        // the map entry.
        f.prefs.setString(AgentIdentityStore::agentIdKey, QStringLiteral("pc-a"));
        f.setTokenMap({{QStringLiteral("pc-a"), sixteen}});
        QCOMPARE(testing::runTask(f.store.activeAgentId()), QStringLiteral("pc-a"));
        QCOMPARE(testing::runTask(f.store.agentToken()), sixteen);

        // Once a direct token exists it wins, even though the map still holds a different token
        // for the same agent.
        testing::runTask(f.secrets.write(AgentIdentityStore::agentTokenKey, QStringLiteral("direct-token-000000")));
        QCOMPARE(testing::runTask(f.store.agentToken()), QStringLiteral("direct-token-000000"));
    }

    void activeIdPrefersTheActiveKey()
    {
        Fixture f;
        f.prefs.setString(AgentIdentityStore::agentIdKey, QStringLiteral("pc-a"));
        f.prefs.setString(AgentIdentityStore::activeAgentIdKey, QStringLiteral("pc-b"));
        QCOMPARE(testing::runTask(f.store.activeAgentId()), QStringLiteral("pc-b"));
        QCOMPARE(testing::runTask(f.store.agentId()), QStringLiteral("pc-a"));
    }

    void shortTokensAreNotPaired()
    {
        Fixture f;
        // Three entries, one valid: a string that is one character short, a string of exactly 16,
        // and a number. The number is skipped without spoiling the rest of the map.
        f.setTokenMap(
            {{QStringLiteral("pc-short"), fifteen}, {QStringLiteral("pc-ok"), sixteen}, {QStringLiteral("pc-num"), 7}});
        QCOMPARE(testing::runTask(f.store.pairedAgentIds()), QSet<QString> {QStringLiteral("pc-ok")});

        QVERIFY(!testing::runTask(f.store.switchToDevice(QStringLiteral("pc-short"))));
        QVERIFY(!testing::runTask(f.store.switchToDevice(QString())));
        // A refused switch must leave nothing behind. Writing the id before checking the token
        // would make an agent active without a usable token.
        QVERIFY(!f.prefs.contains(AgentIdentityStore::activeAgentIdKey));
        QVERIFY(!f.secrets.contains(AgentIdentityStore::agentTokenKey));
    }

    void switchingWritesIdentityAndAnnouncesChange()
    {
        Fixture f;
        f.setTokenMap({{QStringLiteral("pc-ok"), sixteen}});
        QSignalSpy changed(&f.store, &AgentIdentityStore::activeAgentChanged);
        QVERIFY(testing::runTask(f.store.switchToDevice(QStringLiteral("pc-ok"))));
        // Both id keys are written; otherwise activeAgentId() and agentId() would name different
        // agents after the switch. The token is copied from the map into the direct slot.
        QCOMPARE(f.prefs.string(AgentIdentityStore::activeAgentIdKey), QStringLiteral("pc-ok"));
        QCOMPARE(f.prefs.string(AgentIdentityStore::agentIdKey), QStringLiteral("pc-ok"));
        QCOMPARE(testing::runTask(f.secrets.read(AgentIdentityStore::agentTokenKey)), sixteen);
        QCOMPARE(changed.size(), 1);

        // Switching to the current agent still reports success, but the signal count stays at 1.
        QVERIFY(testing::runTask(f.store.switchToDevice(QStringLiteral("pc-ok"))));
        QCOMPARE(changed.size(), 1); // same agent again: nothing to re-apply
    }

    void clearPairingKeepsTheTokenMap()
    {
        Fixture f;
        f.setTokenMap({{QStringLiteral("pc-ok"), sixteen}});
        QVERIFY(testing::runTask(f.store.switchToDevice(QStringLiteral("pc-ok"))));
        testing::runTask(f.store.clearPairing());
        QVERIFY(!f.prefs.contains(AgentIdentityStore::agentIdKey));
        QVERIFY(!f.prefs.contains(AgentIdentityStore::activeAgentIdKey));
        QVERIFY(!f.secrets.contains(AgentIdentityStore::agentTokenKey));
        // Because the map entry survives, a later switchToDevice can find the token again without
        // a new pairing.
        QCOMPARE(testing::runTask(f.store.tokenForAgent(QStringLiteral("pc-ok"))), sixteen);
    }

    void unreadableMapIsEmpty()
    {
        Fixture f;
        // Text that does not parse is treated as an empty map, so the lookups answer with no ids
        // and no token instead of failing.
        testing::runTask(f.secrets.write(AgentIdentityStore::agentTokensKey, QStringLiteral("{not json")));
        QVERIFY(testing::runTask(f.store.pairedAgentIds()).isEmpty());
        QVERIFY(!testing::runTask(f.store.tokenForAgent(QStringLiteral("pc-a"))));
    }

    void plainTokensMoveIntoTheSecretStore()
    {
        Fixture f;
        // The same key names serve in both stores. Here the tokens are planted on the preferences
        // side, where migration has to find them.
        f.prefs.setString(AgentIdentityStore::agentTokenKey, sixteen);
        f.prefs.setString(AgentIdentityStore::agentTokensKey, QStringLiteral(R"({"pc-a":"0123456789abcdef"})"));
        testing::runTask(f.store.migratePlainTokens());
        QVERIFY(!f.prefs.contains(AgentIdentityStore::agentTokenKey));
        QVERIFY(!f.prefs.contains(AgentIdentityStore::agentTokensKey));
        // No agent id is set, so there is no id to look up in the map and this answer must come
        // from the migrated direct token. The next check covers the map separately.
        QCOMPARE(testing::runTask(f.store.agentToken()), sixteen);
        QCOMPARE(testing::runTask(f.store.pairedAgentIds()), QSet<QString> {QStringLiteral("pc-a")});
    }
};

QTEST_GUILESS_MAIN(TestAgentIdentityStore)
#include "test_agent_identity_store.moc"
