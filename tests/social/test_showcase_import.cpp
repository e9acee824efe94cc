// The showcase's specs and games from the PC: the line rules, filling with
// and without overwrite, and the editor against the agent simulator.
#include "agent/agent_rig.h"
#include "agent/agent_sim_process.h"
#include "desktop/friends/showcase_editor_model.h"
#include "social/pc_specs_import.h"
#include "ui/velstrom_toast.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

// Checks three layers of one path: an agent's JSON is read into display lines by
// PcSpecsImport::read(), appliedTo() merges those into a ProfileShowcase, and ShowcaseEditorModel
// runs both for a user's working copy. The first tests pass literal JSON or structs and need no
// process. Only the simulator test starts an agent, so its checks stay loose about values that
// depend on the machine it runs on.
class ShowcaseImportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before linesFollowTheAgentsFields() and calls that once per row. The
    // column names and types must match its QFETCH lines, and the five expected strings must keep
    // the order named beside the column.
    void linesFollowTheAgentsFields_data()
    {
        QTest::addColumn<QJsonObject>("info");
        QTest::addColumn<QString>("uptime");
        QTest::addColumn<QStringList>("expected"); // cpu, gpu, ram, storage, uptime
        // Each element tries one shape of drive entry. The label may come from "name", "letter" or
        // "mount", the size from "total" or "size", and a label without a size stands alone as
        // "/data". The bare string and the empty object add nothing, and the last entry, E:, does
        // not appear in the expected line either.
        const QJsonArray drives {QJsonObject {{QStringLiteral("name"), QStringLiteral("C:")},
                                     {QStringLiteral("total"), QStringLiteral("1 TB")}},
            QJsonObject {
                {QStringLiteral("letter"), QStringLiteral("D:")}, {QStringLiteral("size"), QStringLiteral("2 TB")}},
            QStringLiteral("not a drive"), QJsonObject {{QStringLiteral("mount"), QStringLiteral("/data")}},
            QJsonObject {},
            QJsonObject {{QStringLiteral("name"), QStringLiteral("E:")}, {QStringLiteral("total_gb"), 4000}}};
        // Padding is trimmed from both the fields and the uptime. The parts of a line are joined
        // with " · ", so total, type and speed become "32 GB · DDR5 · 6000 MT/s".
        QTest::newRow("every part") << QJsonObject {{QStringLiteral("cpu_model"), QStringLiteral("  Ryzen 7 7800X3D ")},
            {QStringLiteral("gpu_model"), QStringLiteral("RTX 4070")},
            {QStringLiteral("gpu_vram"), QStringLiteral("12 GB")},
            {QStringLiteral("ram_total"), QStringLiteral("32 GB")},
            {QStringLiteral("ram_type"), QStringLiteral("DDR5")},
            {QStringLiteral("ram_speed"), QStringLiteral("6000 MT/s")}, {QStringLiteral("drives"), drives}}
                                    << QStringLiteral(" 3d 4h ")
                                    << QStringList {QStringLiteral("Ryzen 7 7800X3D"),
                                           QStringLiteral("RTX 4070 · 12 GB"),
                                           QStringLiteral("32 GB · DDR5 · 6000 MT/s"),
                                           QStringLiteral("C: 1 TB · D: 2 TB · /data"), QStringLiteral("3d 4h")};
        // "--" means unknown, also with spaces around it, and an empty string counts the same.
        // Such a part takes its separator with it: the GPU line is "Arc A770", not "Arc A770 ·
        // --".
        QTest::newRow("unknown parts are left out") << QJsonObject {{QStringLiteral("cpu_model"), QStringLiteral("--")},
            {QStringLiteral("gpu_model"), QStringLiteral("Arc A770")},
            {QStringLiteral("gpu_vram"), QStringLiteral("--")}, {QStringLiteral("ram_total"), QStringLiteral("16 GB")},
            {QStringLiteral("ram_type"), QStringLiteral(" -- ")}, {QStringLiteral("ram_speed"), QString()}}
                                                    << QStringLiteral("--")
                                                    << QStringList {QString(), QStringLiteral("Arc A770"),
                                                           QStringLiteral("16 GB"), QString(), QString()};
        // Here "drives" is a string where a list belongs. It has to read as no drives, not as a
        // drive called "C:".
        QTest::newRow("nothing known") << QJsonObject {{QStringLiteral("drives"), QStringLiteral("C:")}} << QString()
                                       << QStringList {QString(), QString(), QString(), QString(), QString()};
    }
    void linesFollowTheAgentsFields()
    {
        QFETCH(QJsonObject, info);
        QFETCH(QString, uptime);
        QFETCH(QStringList, expected);
        const PcSpecsImport specs = PcSpecsImport::read(info, uptime, {});
        QCOMPARE((QStringList {specs.cpu, specs.gpu, specs.ram, specs.storage, specs.uptime}), expected);
    }

    // A game may be an object with "name", an object with "title", or a plain string.
    void gamesAreNamedOnceAndAtMostSixteen()
    {
        QJsonArray games {QJsonObject {{QStringLiteral("name"), QStringLiteral(" Doom ")}},
            QJsonObject {{QStringLiteral("title"), QStringLiteral("Quake")}}, QStringLiteral("Tetris"),
            QJsonObject {{QStringLiteral("name"), QStringLiteral("Doom")}},
            QJsonObject {{QStringLiteral("name"), QString()}}};
        // Names are trimmed before they are compared, so " Doom " and "Doom" are one game. The
        // entry with an empty name is dropped, which leaves three of the five in their first-seen
        // order.
        QCOMPARE(PcSpecsImport::read({}, {}, games).games,
            (QStringList {QStringLiteral("Doom"), QStringLiteral("Quake"), QStringLiteral("Tetris")}));
        // Thirty new names on top of the three kept ones make 33 distinct games, so only the limit
        // can bring the size down to maxGames.
        for (int i = 0; i < 30; ++i)
            games.append(QStringLiteral("Game %1").arg(i));
        QCOMPARE(PcSpecsImport::read({}, {}, games).games.size(), PcSpecsImport::maxGames);
    }

    // Covers the four cases a field can be in: typed and imported, blank and imported, typed with
    // nothing imported, and a list of games on both sides.
    void overwriteDecidesWhatTypedValuesSurvive()
    {
        PcSpecsImport specs;
        specs.cpu = QStringLiteral("Imported CPU");
        specs.gpu = QStringLiteral("Imported GPU");
        specs.games = {QStringLiteral("Imported game")};
        ProfileShowcase typed;
        typed.cpu = QStringLiteral("My CPU");
        typed.ram = QStringLiteral("My RAM");
        typed.gpu = QStringLiteral("   ");
        typed.games = {QStringLiteral("My game")};

        // Without overwrite an import only fills gaps. The games count as one field: one typed
        // game keeps the whole imported list out, and the two lists are not merged.
        const ProfileShowcase kept = specs.appliedTo(typed, false);
        QCOMPARE(kept.cpu, QStringLiteral("My CPU"));
        QCOMPARE(kept.gpu, QStringLiteral("Imported GPU")); // blank counts as empty
        QCOMPARE(kept.ram, QStringLiteral("My RAM")); // nothing imported for it
        QCOMPARE(kept.games, QStringList {QStringLiteral("My game")});

        // Overwrite replaces a value only where the import has one. The RAM line was never
        // imported, so the typed text survives even here.
        const ProfileShowcase replaced = specs.appliedTo(typed, true);
        QCOMPARE(replaced.cpu, QStringLiteral("Imported CPU"));
        QCOMPARE(replaced.ram, QStringLiteral("My RAM"));
        QCOMPARE(replaced.games, QStringList {QStringLiteral("Imported game")});

        // With the typed list empty there is a gap to fill, so the imported games come in without
        // overwrite.
        typed.games.clear();
        QCOMPARE(specs.appliedTo(typed, false).games, QStringList {QStringLiteral("Imported game")});
    }

    // The simulator reports this machine: its CPU, its memory, no GPU ("--").
    void editorImportsFromTheAgentSimulator()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AgentRig agent(base);
        VelstromToast toasts(VelstromToast::Timings {});
        toasts.attachHost();
        ShowcaseEditorModel editor({.api = agent.api.get(), .toasts = &toasts});
        ProfileShowcase typed;
        typed.cpu = QStringLiteral("Typed CPU");
        editor.setShowcase(typed);

        // The first argument is the overwrite choice. With false the typed CPU must stay while the
        // empty RAM and storage lines are filled.
        runTask(editor.importFromPc(false, false));
        QCOMPARE(editor.edited().cpu, QStringLiteral("Typed CPU"));
        QVERIFY(editor.edited().gpu.isEmpty());
        // The amount of memory differs from machine to machine, so only the unit at the end is
        // checked; the actual text is printed on failure.
        QVERIFY2(editor.edited().ram.endsWith(QStringLiteral(" GB")), qPrintable(editor.edited().ram));
        QVERIFY(!editor.edited().storage.isEmpty());
        QCOMPARE(toasts.message(), QStringLiteral("Specs loaded from your PC"));
        QVERIFY(!editor.importing());

        // The same editor imports again, now with overwrite, so the typed CPU has to give way to a
        // real, non-empty one.
        runTask(editor.importFromPc(true, true));
        QVERIFY(editor.edited().cpu != QStringLiteral("Typed CPU"));
        QVERIFY(!editor.edited().cpu.isEmpty());

        // A PC that does not answer changes nothing and says so.
        AgentRig gone(FakeHttpServer::refusingUrl());
        VelstromToast offlineToasts(VelstromToast::Timings {});
        offlineToasts.attachHost();
        ShowcaseEditorModel offline({.api = gone.api.get(), .toasts = &offlineToasts});
        offline.setShowcase(typed);
        // Overwrite is on here, so an unreachable agent would show up at once as lost text if the
        // import cleared fields before it had an answer. The whole struct is compared for that
        // reason.
        runTask(offline.importFromPc(true, false));
        QCOMPARE(offline.edited(), typed);
        QVERIFY(offlineToasts.message().startsWith(QString::fromUtf8("Could not reach your PC — is it online?")));
    }

    // The model is built without an api: adding, removing and hiding work on the editor's own copy
    // and need no agent.
    void editorChipsChangeOnlyTheCopy()
    {
        VelstromToast toasts(VelstromToast::Timings {});
        ShowcaseEditorModel editor({.toasts = &toasts});
        // addGame() returns whether the list changed. The name is trimmed first, so the second
        // "Doom" is a duplicate and the spaces are an empty name; both are refused.
        QVERIFY(editor.addGame(QStringLiteral("  Doom ")));
        QVERIFY(!editor.addGame(QStringLiteral("Doom")));
        QVERIFY(!editor.addGame(QStringLiteral("   ")));
        QVERIFY(editor.addGame(QStringLiteral("Quake")));
        // Index 0 removes Doom and leaves Quake. Index 7 is past the end and must change nothing.
        editor.removeGame(0);
        editor.removeGame(7);
        QCOMPARE(editor.edited().games, QStringList {QStringLiteral("Quake")});
        editor.setShown(QStringLiteral("showGames"), false);
        editor.setText(QStringLiteral("cpu"), QStringLiteral("R5"));
        // Hiding a section empties it in the preview only. The editor's own map keeps Quake, so
        // showing the section again does not need the games typed anew.
        QCOMPARE(editor.previewMap().value(QStringLiteral("games")).toStringList(), QStringList());
        QCOMPARE(
            editor.showcaseMap().value(QStringLiteral("games")).toStringList(), QStringList {QStringLiteral("Quake")});
        QCOMPARE(editor.previewMap().value(QStringLiteral("cpu")).toString(), QStringLiteral("R5"));
    }
};

QTEST_MAIN(ShowcaseImportTest)
#include "test_showcase_import.moc"
