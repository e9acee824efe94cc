/*
 * Checks the built-in English and Arabic text tables as data: their sizes, their key sets, the
 * placeholders inside each text and that no text is blank. The tests read both tables through
 * static accessors and keep no state of their own, so none depends on another having run. Some
 * lean on each other's rules, though: comparing texts key by key says little about a missing key,
 * which the key-set test catches. The last test leaves the tables alone and feeds small JSON
 * inputs straight to the parser.
 */
#include "core/l10n/velstrom_string_tables.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace velstrom;

namespace {

// Returns the {name} tokens of a text, braces included. Sorting makes the result independent of
// word order, which differs between languages, while repeats still count: "{b} of {a}" gives
// "{a}", "{b}". A token with a digit or a capital does not match the pattern and is left out.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\{[a-z_]+\\}"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    return found;
}

} // namespace

class TestStringTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bothTablesAreBuiltIn()
    {
        // These are exact counts, so adding or removing a key means changing the numbers here too.
        QCOMPARE(VelstromStringTables::english().size(), 1111);
        QCOMPARE(VelstromStringTables::arabic().size(), 1112);
    }

    void arabicHoldsEveryEnglishKeyPlusNoMatches()
    {
        const auto &en = VelstromStringTables::english();
        const auto &ar = VelstromStringTables::arabic();
        QSet<QString> enKeys(en.keyBegin(), en.keyEnd());
        QSet<QString> arKeys(ar.keyBegin(), ar.keyEnd());
        QVERIFY(!enKeys.contains(QStringLiteral("no_matches")));
        // The two differences together pin the key sets: this one finds keys that only Arabic has,
        // the next one keys that only English has.
        QCOMPARE(arKeys - enKeys, QSet<QString> {QStringLiteral("no_matches")});
        QCOMPARE(enKeys - arKeys, QSet<QString> {});
    }

    void placeholdersMatchPerKey()
    {
        const auto &en = VelstromStringTables::english();
        const auto &ar = VelstromStringTables::arabic();
        QStringList mismatched;
        for (auto it = en.constBegin(); it != en.constEnd(); ++it) {
            // A key missing from Arabic reads as an empty text here, so it shows up as a mismatch
            // only if the English text has placeholders.
            if (placeholders(it.value()) != placeholders(ar.value(it.key())))
                mismatched << it.key();
        }
        // Mismatches are gathered first so that one failure names every affected key.
        QVERIFY2(mismatched.isEmpty(), qPrintable(mismatched.join(u", ")));
    }

    void placeholdersUseOnlyKnownParameterNames()
    {
        static const QSet<QString> known = {
            QStringLiteral("action"),
            QStringLiteral("address"),
            QStringLiteral("build"),
            QStringLiteral("code"),
            QStringLiteral("count"),
            QStringLiteral("cpu"),
            QStringLiteral("date"),
            QStringLiteral("device"),
            QStringLiteral("error"),
            QStringLiteral("file"),
            QStringLiteral("gpu"),
            QStringLiteral("hours"),
            QStringLiteral("kind"),
            QStringLiteral("label"),
            QStringLiteral("location"),
            QStringLiteral("mins"),
            QStringLiteral("n"),
            QStringLiteral("name"),
            QStringLiteral("os"),
            QStringLiteral("percent"),
            QStringLiteral("seconds"),
            QStringLiteral("size"),
            QStringLiteral("state"),
            QStringLiteral("status"),
            QStringLiteral("temp"),
            QStringLiteral("text"),
            QStringLiteral("time"),
            QStringLiteral("total"),
            QStringLiteral("type"),
            QStringLiteral("version"),
            QStringLiteral("via"),
            QStringLiteral("what"),
            QStringLiteral("when"),
        };
        // Walking Arabic alone is enough, because placeholdersMatchPerKey ties each English text
        // to the same tokens.
        const auto &ar = VelstromStringTables::arabic();
        for (auto it = ar.constBegin(); it != ar.constEnd(); ++it) {
            for (QString p : placeholders(it.value())) {
                // Drops the braces: "{count}" has 7 characters, so mid(1, 5) leaves "count".
                p = p.mid(1, p.size() - 2);
                QVERIFY2(known.contains(p), qPrintable(it.key() + QStringLiteral(": ") + p));
            }
        }
    }

    void noTextIsEmpty()
    {
        // The list holds pointers so that the tables are not copied into it. Texts are trimmed
        // first, so one made of spaces alone fails as well.
        for (const auto *table : {&VelstromStringTables::english(), &VelstromStringTables::arabic()}) {
            for (auto it = table->constBegin(); it != table->constEnd(); ++it)
                QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(it.key()));
        }
    }

    void keysWrittenForTheImplementerHaveTexts()
    {
        // These had no text upstream; both languages must carry real ones.
        const QStringList keys = {
            QStringLiteral("add_friends"),
            QStringLiteral("cant_reach_your_pc"),
            QStringLiteral("your_pc_may_be_off_tap_wake_pc_or_turn_it_on"),
            QStringLiteral("that_pairing_code_didnt_work"),
            QStringLiteral("check_the_6_digit_code_on_your_pc_or_create_a_new_one"),
            QStringLiteral("help_center_body"),
            QStringLiteral("help_reach_title"),
            QStringLiteral("help_reach_body"),
            QStringLiteral("help_pair_title"),
            QStringLiteral("help_pair_body"),
            QStringLiteral("help_agent_title"),
            QStringLiteral("help_agent_body"),
            QStringLiteral("pair_a_phone"),
            QStringLiteral("profile_specs_empty"),
            QStringLiteral("pc"),
            QStringLiteral("open_folder"),
        };
        for (const QString &key : keys) {
            QVERIFY2(VelstromStringTables::english().contains(key), qPrintable(key));
            // Equal texts would mean that the English wording was carried over untranslated.
            QVERIFY2(VelstromStringTables::arabic().value(key) != VelstromStringTables::english().value(key),
                qPrintable(key));
        }
    }

    void parseIgnoresWhatIsNotAFlatStringObject()
    {
        // Valid JSON of the wrong shape and text that is not JSON both give an empty table instead
        // of an exception.
        QCOMPARE(VelstromStringTables::parse("[1,2]").size(), 0);
        QCOMPARE(VelstromStringTables::parse("not json").size(), 0);
        // A value that is not a string is dropped on its own: "b" goes and "a" stays, hence a size
        // of 1.
        const auto table = VelstromStringTables::parse(R"({"a":"A","b":3})");
        QCOMPARE(table.size(), 1);
        QCOMPARE(table.value(QStringLiteral("a")), QStringLiteral("A"));
    }
};

QTEST_GUILESS_MAIN(TestStringTables)
#include "test_string_tables.moc"
