// Preference-backed accessors: MobilePrefs, DeviceConfig and the onboarding quests.
#include "account/device_config.h"
#include "account/mobile_prefs.h"
#include "account/onboarding_quests_service.h"
#include "core/preferences.h"
#include "fixtures/test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace velstrom;

namespace {

using Values = QMap<QString, QString>;

// Seeds the pairs as strings, so a row can hold a boolean as the text "false" and also text that
// is no boolean at all, such as "maybe", which setBool could not store.
void store(Preferences &prefs, const Values &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        prefs.setString(it.key(), it.value());
}

} // namespace

// The slots build their own Preferences on a temporary path and count on finding it empty, since
// several first assert the defaults. The accessors get a pointer to that object, so a value
// written straight through prefs must show up in the next read without rebuilding the accessor.
class TestAccountPrefs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The lookup order under test is the key with the agent suffix, then the shared base key, then
    // the legacy key, then the default.
    void perAgentRead_data()
    {
        QTest::addColumn<Values>("stored");
        QTest::addColumn<QString>("agentId");
        QTest::addColumn<bool>("expected");

        const QString own = QStringLiteral("linked_clipboard_enabled__pc-1");
        const QString base = QStringLiteral("linked_clipboard_enabled");
        const QString legacy = QStringLiteral("vl_linked_clipboard");
        const QString f = QStringLiteral("false");
        const QString t = QStringLiteral("true");
        // With nothing stored the answer is true. That is why the rows proving that a key is read
        // store false under it: a stored true would look the same as the default.
        QTest::newRow("nothing stored") << Values {} << "pc-1" << true;
        // The winning key holds false and both weaker keys hold true, so a lookup that tries them
        // in another order returns true and fails the row.
        QTest::newRow("per-agent wins") << Values {{own, f}, {base, t}, {legacy, t}} << "pc-1" << false;
        QTest::newRow("base when no per-agent value") << Values {{base, f}, {legacy, t}} << "pc-1" << false;
        QTest::newRow("legacy when no base") << Values {{legacy, f}} << "pc-1" << false;
        // Here true is the default showing through. Had the value of pc-2 leaked into the lookup
        // for pc-1, the result would be false.
        QTest::newRow("another agent's value is ignored")
            << Values {{QStringLiteral("linked_clipboard_enabled__pc-2"), f}} << "pc-1" << true;
        // Appending an empty id would give a key that ends in the bare separator. The row stores
        // false under exactly that key, so a lookup that fails to skip the suffixed key is caught.
        QTest::newRow("empty agent skips per-agent keys")
            << Values {{QStringLiteral("linked_clipboard_enabled__"), f}} << "" << true;
        // A value that does not parse counts as absent, not as the end of the search: "maybe" is
        // passed over and the legacy false decides, where stopping at the base key would give the
        // default true.
        QTest::newRow("unreadable base falls through")
            << Values {{base, QStringLiteral("maybe")}, {legacy, f}} << "pc-1" << false;
    }

    void perAgentRead()
    {
        QFETCH(Values, stored);
        QFETCH(QString, agentId);
        Preferences prefs(testing::temporaryPreferencesPath());
        store(prefs, stored);
        QTEST(MobilePrefs(&prefs).linkedClipboardEnabled(agentId), "expected");
    }

    // The accessors share one lookup scheme but have separate key pairs. The integer selects the
    // accessor in the switch of the test body, so a new row also needs a case there.
    void perAgentKeysOfEachAccessor_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("legacy");
        QTest::addColumn<int>("accessor");
        QTest::newRow("clipboard") << "linked_clipboard_enabled"
                                   << "vl_linked_clipboard" << 0;
        QTest::newRow("gemini") << "voice_gemini_enabled"
                                << "vl_voice_gemini" << 1;
        QTest::newRow("bixby") << "voice_bixby_enabled"
                               << "vl_voice_bixby" << 2;
    }

    // Climbs the precedence chain from weakest to strongest on one Preferences object. The answer
    // flips at each step (default true, legacy false, base true, per-agent false), so a newly
    // written key must outrank those written before it. The order of the writes therefore matters.
    void perAgentKeysOfEachAccessor()
    {
        QFETCH(QString, base);
        QFETCH(QString, legacy);
        QFETCH(int, accessor);
        Preferences prefs(testing::temporaryPreferencesPath());
        MobilePrefs mobile(&prefs);
        // Reads afresh on each call, because the stored values change between the checks. The
        // default branch stands for index 2.
        const auto read = [&](const QString &agentId) {
            switch (accessor) {
            case 0:
                return mobile.linkedClipboardEnabled(agentId);
            case 1:
                return mobile.voiceGeminiEnabled(agentId);
            default:
                return mobile.voiceBixbyEnabled(agentId);
            }
        };
        QVERIFY(read(QStringLiteral("a")));
        prefs.setBool(legacy, false);
        QVERIFY(!read(QStringLiteral("a")));
        prefs.setBool(base, true);
        QVERIFY(read(QStringLiteral("a")));
        prefs.setBool(MobilePrefs::perAgentKey(base, QStringLiteral("a")), false);
        QVERIFY(!read(QStringLiteral("a")));
        // Agent b has no value of its own and still gets the base value true, although the key of
        // agent a now holds false.
        QVERIFY(read(QStringLiteral("b")));
    }

    // A write for one agent must leave the shared keys alone, because other agents fall back on
    // them. A write without an agent goes to the base and the legacy key together, so both names
    // hold the same value.
    void perAgentWrite_data()
    {
        QTest::addColumn<QString>("agentId");
        QTest::addColumn<QStringList>("writtenKeys");
        QTest::newRow("with an agent only its own key")
            << "pc-1" << QStringList {QStringLiteral("linked_clipboard_enabled__pc-1")};
        QTest::newRow("without an agent the base and legacy keys")
            << "" << QStringList {QStringLiteral("linked_clipboard_enabled"), QStringLiteral("vl_linked_clipboard")};
    }

    void perAgentWrite()
    {
        QFETCH(QString, agentId);
        QFETCH(QStringList, writtenKeys);
        Preferences prefs(testing::temporaryPreferencesPath());
        MobilePrefs(&prefs).setLinkedClipboard(agentId, false);
        // The union of the keys from both rows, plus the one an empty id would produce. A key
        // outside writtenKeys must be absent, not merely hold some other value, so stray writes
        // are noticed.
        const QStringList candidates {QStringLiteral("linked_clipboard_enabled__pc-1"),
            QStringLiteral("linked_clipboard_enabled"), QStringLiteral("vl_linked_clipboard"),
            QStringLiteral("linked_clipboard_enabled__")};
        for (const QString &key : candidates) {
            if (writtenKeys.contains(key))
                QCOMPARE(prefs.boolean(key), std::optional<bool>(false));
            else
                QVERIFY2(!prefs.contains(key), qPrintable(key));
        }
        // Reads back through a second accessor with the same id. False differs from the default,
        // so it can come only from what was just stored.
        QVERIFY(!MobilePrefs(&prefs).linkedClipboardEnabled(agentId));
    }

    // The three plain flags do not share a default: hideSensitive starts as false, the other two
    // as true. The second half stores the opposite of each default, so an accessor that ignores
    // its key fails.
    void plainValuesAndMainPhone()
    {
        Preferences prefs(testing::temporaryPreferencesPath());
        MobilePrefs mobile(&prefs);
        QVERIFY(mobile.trackActivity());
        QVERIFY(!mobile.hideSensitive());
        QVERIFY(mobile.masterPcSyncEnabled());
        prefs.setBool(QStringLiteral("vl_track_activity"), false);
        prefs.setBool(QStringLiteral("vl_hide_sensitive"), true);
        prefs.setBool(QStringLiteral("master_pc_sync_enabled"), false);
        QVERIFY(!mobile.trackActivity());
        QVERIFY(mobile.hideSensitive());
        QVERIFY(!mobile.masterPcSyncEnabled());

        QVERIFY(!mobile.desktopMainPhoneId());
        mobile.setDesktopMainPhoneId(QStringLiteral("phone-7"));
        QCOMPARE(mobile.desktopMainPhoneId(), std::optional<QString>(QStringLiteral("phone-7")));
        // A null id removes the key instead of storing an empty string, so the getter goes back to
        // having no value.
        mobile.setDesktopMainPhoneId(QString());
        QVERIFY(!prefs.contains(QStringLiteral("desktop_main_phone_id")));
        QVERIFY(!mobile.desktopMainPhoneId());
    }

    void mainPcDefaultsAndValues()
    {
        Preferences prefs(testing::temporaryPreferencesPath());
        DeviceConfig config(&prefs);
        // The whole map is compared, so a missing or an additional field fails as well as a wrong
        // default. Fields without a useful default are present as empty strings, which lets
        // callers look them up without a special case.
        const Values defaults {{QStringLiteral("name"), QStringLiteral("My PC")},
            {QStringLiteral("description"), QString()}, {QStringLiteral("mac"), QString()},
            {QStringLiteral("ip"), QString()}, {QStringLiteral("broadcast"), QStringLiteral("255.255.255.255")},
            {QStringLiteral("wol_port"), QStringLiteral("9")}, {QStringLiteral("wake_host"), QString()}};
        QCOMPARE(config.getMainPc(), defaults);

        // A name of blanks counts as not set: after trimming nothing is left, so the default name
        // is used.
        prefs.setString(QStringLiteral("main_pc_name"), QStringLiteral("   "));
        QCOMPARE(config.getMainPc().value(QStringLiteral("name")), QStringLiteral("My PC"));
        // Name and description are trimmed on reading: "  Studio  " comes back as "Studio" and "
        // desk " as "desk".
        prefs.setString(QStringLiteral("main_pc_name"), QStringLiteral("  Studio  "));
        prefs.setString(QStringLiteral("main_pc_description"), QStringLiteral(" desk "));
        prefs.setString(QStringLiteral("main_pc_wol_port"), QStringLiteral("7"));
        // This value goes through the setter instead of the raw key. It is checked both in the map
        // and under main_pc_ip, which ties the setter and the getter to the same key.
        config.setMainPcIp(QStringLiteral("192.168.1.20"));
        const Values main = config.getMainPc();
        QCOMPARE(main.value(QStringLiteral("name")), QStringLiteral("Studio"));
        QCOMPARE(main.value(QStringLiteral("description")), QStringLiteral("desk"));
        QCOMPARE(main.value(QStringLiteral("wol_port")), QStringLiteral("7"));
        QCOMPARE(main.value(QStringLiteral("ip")), QStringLiteral("192.168.1.20"));
        QCOMPARE(prefs.string(QStringLiteral("main_pc_ip")), std::optional<QString>(QStringLiteral("192.168.1.20")));
    }

    void questsAreRememberedAndCountRevisions()
    {
        const QString path = testing::temporaryPreferencesPath();
        Preferences prefs(path);
        OnboardingQuestsService quests(&prefs);
        QSignalSpy changed(&quests, &OnboardingQuestsService::revisionChanged);
        QVERIFY(!quests.isDone(OnboardingQuestId::askOrvo));
        quests.complete(OnboardingQuestId::askOrvo);
        // Completing a finished quest again is not ignored: the revision and the signal count both
        // go from 1 to 2. Listeners must therefore cope with a change notice that leaves the done
        // state as it was.
        quests.complete(OnboardingQuestId::askOrvo);
        QCOMPARE(prefs.boolean(QStringLiteral("vl_quest_done_askOrvo")), std::optional<bool>(true));
        // Quests have separate keys, so finishing one leaves no trace for another.
        QVERIFY(!prefs.contains(QStringLiteral("vl_quest_done_addFriend")));
        QCOMPARE(quests.revision(), 2);
        QCOMPARE(changed.count(), 2);

        // A second Preferences opens the same path while the first is still alive, so the
        // completion has to be readable there without waiting for the first object to be
        // destroyed.
        Preferences reopened(path);
        OnboardingQuestsService later(&reopened);
        QVERIFY(later.isDone(OnboardingQuestId::askOrvo));
        QVERIFY(!later.isDone(OnboardingQuestId::editProfile));
        QCOMPARE(OnboardingQuestsService::questName(OnboardingQuestId::editProfile), QStringLiteral("editProfile"));
    }
};

QTEST_GUILESS_MAIN(TestAccountPrefs)
#include "test_account_prefs.moc"
