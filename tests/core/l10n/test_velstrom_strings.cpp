/*
 * Checks how a text is found by language and key, how its placeholders are filled and how the
 * named accessors relate to plain lookup. A lookup that finds nothing returns the key itself, so a
 * gap shows up as a readable name instead of a blank. Every strings object here is requested for a
 * given language, so the results do not depend on which language is active in the process. The
 * first two groups run from data rows, the others compare directly.
 */
#include "core/l10n/velstrom_strings.h"

#include <QTest>

using namespace velstrom;

class TestVelstromStrings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lookupAndFallbacks_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("english text") << "en"
                                      << "restart_agent"
                                      << "Restart agent";
        QTest::newRow("arabic text") << "ar"
                                     << "restart_agent"
                                     << "إعادة تشغيل الوكيل";
        // English does not borrow the Arabic text: a key that its own table lacks comes back
        // unchanged.
        QTest::newRow("arabic-only key in english shows the key") << "en"
                                                                  << "no_matches"
                                                                  << "no_matches";
        QTest::newRow("arabic-only key in arabic") << "ar"
                                                   << "no_matches"
                                                   << "لا توجد نتائج مطابقة";
        QTest::newRow("unknown key in english") << "en"
                                                << "no_such_key_x"
                                                << "no_such_key_x";
        QTest::newRow("unknown key in arabic") << "ar"
                                               << "no_such_key_x"
                                               << "no_such_key_x";
        // The fallback for an unsupported language applies to the whole table, so the key is
        // looked up in English and finds its text there.
        QTest::newRow("unsupported language reads english") << "fr"
                                                            << "restart_agent"
                                                            << "Restart agent";
        // The expected text holds a real newline character, so an escape left undecoded as a
        // backslash and an "n" would fail.
        QTest::newRow("text with a line break") << "en"
                                                << "get_the_code_nfrom_your_pc"
                                                << "Get the code\nfrom your PC";
    }

    void lookupAndFallbacks()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(VelstromStrings::forLanguage(language).tr(key), expected);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<StringParams>("params");
        QTest::addColumn<QString>("expected");

        QTest::newRow("code") << "copied_code" << StringParams {{QStringLiteral("code"), QStringLiteral("VL-GEN-001")}}
                              << "Copied VL-GEN-001";
        // The text behind this key is "{what} {state}". With only "what" given, the other token
        // stays visible instead of turning into a blank.
        QTest::newRow("missing parameter stays")
            << "settings_toggled" << StringParams {{QStringLiteral("what"), QStringLiteral("Sync")}} << "Sync {state}";
        QTest::newRow("two parameters") << "file_saved_to"
                                        << StringParams {{QStringLiteral("name"), QStringLiteral("a.png")},
                                               {QStringLiteral("location"), QStringLiteral("Pictures")}}
                                        << "a.png saved to Pictures";
        // Later replacements act on the result of earlier ones.
        QTest::newRow("in order") << "settings_toggled"
                                  << StringParams {{QStringLiteral("what"), QStringLiteral("{state}")},
                                         {QStringLiteral("state"), QStringLiteral("on")}}
                                  << "on on";
        // A parameter with no matching token is ignored, so callers may pass more than a text
        // uses.
        QTest::newRow("unused parameter")
            << "restart_agent" << StringParams {{QStringLiteral("name"), QStringLiteral("x")}} << "Restart agent";
    }

    void placeholders()
    {
        QFETCH(QString, key);
        QFETCH(StringParams, params);
        QFETCH(QString, expected);
        QCOMPARE(VelstromStrings::forLanguage(QStringLiteral("en")).tr(key, params), expected);
    }

    void placeholdersInArabic()
    {
        const VelstromStrings ar = VelstromStrings::forLanguage(QStringLiteral("ar"));
        QCOMPARE(
            ar.tr(QStringLiteral("copied_code"), StringParams {{QStringLiteral("code"), QStringLiteral("VL-NET-001")}}),
            QStringLiteral("تم نسخ VL-NET-001"));
        // Parameters can also arrive as a QVariantMap, and the result follows the same token rule.
        QVariantMap map {{QStringLiteral("name"), QStringLiteral("Sam")}};
        QCOMPARE(ar.tr(QStringLiteral("ob_ready_title_named"), map), QStringLiteral("كل شيء جاهز يا Sam."));
    }

    void namedAccessors()
    {
        const VelstromStrings en = VelstromStrings::forLanguage(QStringLiteral("en"));
        // Accessors are checked against literal texts as well as against tr(), so a method wired
        // to the wrong key is noticed.
        QCOMPARE(en.agentRestarted(), QStringLiteral("PC agent restarted"));
        QCOMPARE(en.navHome(), en.tr(QStringLiteral("nav_home")));
        // An accessor for a text with a placeholder takes the value as its argument and returns
        // the finished sentence.
        QCOMPARE(en.checkUpdatesSub(QStringLiteral("app.velstrom.example")),
            QStringLiteral("Beta builds from app.velstrom.example"));
        // No key is passed: this method is bound to one text of its own and takes only the
        // parameters to fill in.
        QCOMPARE(en.format({{QStringLiteral("name"), QStringLiteral("Sam")}}), QStringLiteral("You're all set, Sam."));
        QCOMPARE(
            VelstromStrings::forLanguage(QStringLiteral("ar")).restartAgent(), QStringLiteral("إعادة تشغيل الوكيل"));
    }
};

QTEST_GUILESS_MAIN(TestVelstromStrings)
#include "test_velstrom_strings.moc"
