// The automation editor's rules without an agent: summaries, type changes,
// the wait drop-down, saving with its clamps and skipped steps, the templates,
// the app and game drop-downs and the step list's edits.
#include "desktop/automations/macro_catalog.h"
#include "desktop/automations/macro_editor_model.h"
#include "desktop/automations/macro_save.h"
#include "desktop/automations/macro_step_list_model.h"
#include "desktop/automations/macro_steps.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;

namespace {

// Text that does not parse, or is no map, gives an empty object, so a typo in a test's JSON shows
// up as missing keys and not as a parse error.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// QJsonDocument accepts only a list or a map at the top level, so the text is wrapped in a list
// and taken out again. "42" is parsed as "[42]" and comes back as the number 42.
QJsonValue value(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

// QJsonObject keeps its keys sorted, so the text does not depend on the order in which they were
// set. Expected strings must therefore list the keys alphabetically: "seconds" before "type",
// "type" before "url".
QString compact(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Entries that are no maps become empty objects and keep their place, so row numbers match the
// JSON text.
QList<QJsonObject> steps(const char *json)
{
    QList<QJsonObject> list;
    for (const QJsonValue &entry : QJsonDocument::fromJson(QByteArray(json)).array())
        list << entry.toObject();
    return list;
}

QStringList types(const MacroStepListModel &model)
{
    QStringList list;
    for (const QJsonObject &step : model.steps())
        list << step.value(u"type"_qs).toString();
    return list;
}

} // namespace

// The static rules of MacroSteps, MacroSave and MacroCatalog are checked first with plain JSON,
// then the editor and the step list that build on them. Data-driven tests come in pairs, a
// function ending in _data that fills the rows and one that runs once for each of them.
class TestMacroRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summaryLabels_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("label");
        QTest::newRow("wake") << u"{\"type\":\"wake\"}"_qs << u"Wake"_qs;
        QTest::newRow("unlock") << u"{\"type\":\"unlock\"}"_qs << u"Unlock"_qs;
        QTest::newRow("lock") << u"{\"type\":\"lock\"}"_qs << u"Lock"_qs;
        QTest::newRow("sleep") << u"{\"type\":\"sleep\"}"_qs << u"Sleep"_qs;
        QTest::newRow("shutdown") << u"{\"type\":\"shutdown\"}"_qs << u"Shutdown"_qs;
        QTest::newRow("restart") << u"{\"type\":\"restart\"}"_qs << u"Restart"_qs;
        QTest::newRow("wait") << u"{\"type\":\"wait\",\"seconds\":25}"_qs << u"Wait 25s"_qs;
        QTest::newRow("wait half") << u"{\"type\":\"wait\",\"seconds\":0.5}"_qs << u"Wait 0.5s"_qs;
        // The label assumes 1 s when the seconds are missing, the same value that saving falls
        // back to. The drop-down and a change of type use 2 s instead.
        QTest::newRow("wait without seconds") << u"{\"type\":\"wait\"}"_qs << u"Wait 1s"_qs;
        QTest::newRow("wait seconds as text") << u"{\"type\":\"wait\",\"seconds\":\"7\"}"_qs << u"Wait 7s"_qs;
        QTest::newRow("app by name") << u"{\"type\":\"launch_app\",\"app_name\":\"Discord\",\"path\":\"D\"}"_qs
                                     << u"Discord"_qs;
        // An empty name counts as missing. The label tries the name, then the path, then the plain
        // word "App", and games do the same with name, id and "Game".
        QTest::newRow("app by path") << u"{\"type\":\"launch_app\",\"app_name\":\"\",\"path\":\"C:/x.exe\"}"_qs
                                     << u"C:/x.exe"_qs;
        QTest::newRow("app nothing") << u"{\"type\":\"launch_app\"}"_qs << u"App"_qs;
        QTest::newRow("app name not text") << u"{\"type\":\"launch_app\",\"app_name\":{}}"_qs << u"App"_qs;
        QTest::newRow("game by name") << u"{\"type\":\"launch_game\",\"game_name\":\"Hades\",\"game_id\":\"1\"}"_qs
                                      << u"Hades"_qs;
        QTest::newRow("game by id") << u"{\"type\":\"launch_game\",\"game_id\":\"620\"}"_qs << u"620"_qs;
        QTest::newRow("game nothing") << u"{\"type\":\"launch_game\",\"game_id\":\"\"}"_qs << u"Game"_qs;
        QTest::newRow("url") << u"{\"type\":\"open_url\",\"url\":\"https://a\"}"_qs << u"URL"_qs;
        QTest::newRow("mute") << u"{\"type\":\"mute\"}"_qs << u"Mute"_qs;
        QTest::newRow("notify") << u"{\"type\":\"notify\"}"_qs << u"Notify"_qs;
        // An unknown type is shown by its raw name, so a step the editor does not know stays
        // visible in the summary.
        QTest::newRow("unknown type") << u"{\"type\":\"teleport\"}"_qs << u"teleport"_qs;
        QTest::newRow("no type") << u"{}"_qs << QString();
        // Entries that are no maps, or have no type, get an empty label, which the summary then
        // leaves out.
        QTest::newRow("not a map") << u"42"_qs << QString();
        QTest::newRow("a list") << u"[\"wake\"]"_qs << QString();
    }
    void summaryLabels()
    {
        QFETCH(QString, step);
        QFETCH(QString, label);
        // Parsed with value() instead of obj(), because obj() would turn the number and the list
        // into empty maps and those rows would test nothing new.
        QCOMPARE(MacroSteps::summaryLabel(value(step.toUtf8().constData())), label);
    }

    void summaryLeavesOutEmptyLabels()
    {
        // Of five entries the 7 and the empty map have no label, so three labels are joined and no
        // arrow is left dangling.
        QCOMPARE(MacroSteps::summary(value(R"([{"type":"wake"},7,{"type":"wait","seconds":3},{},
            {"type":"launch_app","app_name":"Steam"}])")),
            u"Wake → Wait 3s → Steam"_qs);
        QCOMPARE(MacroSteps::summary(value(R"("not a list")")), QString());
    }

    void typeDropDownShowsUnknownTypesAsWait()
    {
        QCOMPARE(MacroSteps::types().size(), 12);
        QCOMPARE(MacroSteps::typeLabels().size(), 12);
        // Types and labels are parallel lists: an index found by type must select the matching
        // label.
        QCOMPARE(MacroSteps::typeLabels().at(MacroSteps::typeIndex(u"launch_game"_qs)), u"Launch game (optional)"_qs);
        // Unknown and empty types fall back to the index of "wait" rather than to -1, so the
        // drop-down has an entry to show.
        QCOMPARE(MacroSteps::typeIndex(u"teleport"_qs), MacroSteps::typeIndex(u"wait"_qs));
        QCOMPARE(MacroSteps::typeIndex(QString()), MacroSteps::typeIndex(u"wait"_qs));
    }

    void changeType_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("result");
        QTest::newRow("wait keeps seconds")
            << u"{\"type\":\"wait\",\"seconds\":25}"_qs << u"wait"_qs << u"{\"seconds\":25,\"type\":\"wait\"}"_qs;
        // A wait reached from another type starts at 2 s, since the old step has no seconds to
        // carry over.
        QTest::newRow("to wait without seconds")
            << u"{\"type\":\"wake\"}"_qs << u"wait"_qs << u"{\"seconds\":2,\"type\":\"wait\"}"_qs;
        // Even when the same type is chosen again the step is rebuilt from the keys of that type,
        // and the path is not one of them. chooseApp() writes the path anew when an app is picked.
        QTest::newRow("app keeps name, drops path")
            << u"{\"type\":\"launch_app\",\"app_name\":\"Steam\",\"path\":\"Steam\"}"_qs << u"launch_app"_qs
            << u"{\"app_name\":\"Steam\",\"type\":\"launch_app\"}"_qs;
        QTest::newRow("to app") << u"{\"type\":\"wait\",\"seconds\":3}"_qs << u"launch_app"_qs
                                << u"{\"app_name\":\"\",\"type\":\"launch_app\"}"_qs;
        // Known keys keep their values and the missing game name is filled in as empty text, so a
        // game step has the same four keys afterwards.
        QTest::newRow("to game")
            << u"{\"type\":\"launch_game\",\"game_id\":\"620\",\"launcher\":\"steam\"}"_qs << u"launch_game"_qs
            << u"{\"game_id\":\"620\",\"game_name\":\"\",\"launcher\":\"steam\",\"type\":\"launch_game\"}"_qs;
        QTest::newRow("to url") << u"{\"type\":\"open_url\",\"url\":\"https://x\"}"_qs << u"open_url"_qs
                                << u"{\"type\":\"open_url\",\"url\":\"https://x\"}"_qs;
        QTest::newRow("to notify") << u"{\"type\":\"wake\"}"_qs << u"notify"_qs
                                   << u"{\"body\":\"Done\",\"title\":\"Velstrom\",\"type\":\"notify\"}"_qs;
        // A type without parameters keeps nothing but its type.
        QTest::newRow("other keys dropped")
            << u"{\"type\":\"notify\",\"title\":\"T\",\"body\":\"B\"}"_qs << u"mute"_qs << u"{\"type\":\"mute\"}"_qs;
        QTest::newRow("unknown type fixed by choosing wait")
            << u"{\"type\":\"teleport\",\"x\":1}"_qs << u"wait"_qs << u"{\"seconds\":2,\"type\":\"wait\"}"_qs;
    }
    void changeType()
    {
        QFETCH(QString, from);
        QFETCH(QString, type);
        QFETCH(QString, result);
        QCOMPARE(compact(MacroSteps::changeType(obj(from.toUtf8().constData()), type)), result);
    }

    void notifyToWaitAndBackGivesDefaults()
    {
        const QJsonObject notify = obj(R"({"type":"notify","title":"Hi","body":"There"})");
        // The inner call builds a plain wait of 2 s and drops title and body, so the outer one
        // finds nothing to keep and uses the defaults. Switching back does not restore what was
        // typed.
        const QJsonObject back = MacroSteps::changeType(MacroSteps::changeType(notify, u"wait"_qs), u"notify"_qs);
        QCOMPARE(back.value(u"title"_qs).toString(), u"Velstrom"_qs);
        QCOMPARE(back.value(u"body"_qs).toString(), u"Done"_qs);
    }

    void waitChoice_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("shown");
        // The expected value is in seconds, not an index, so the rows stay valid if choices are
        // added to the list.
        QTest::newRow("listed") << u"{\"seconds\":25}"_qs << 25;
        QTest::newRow("listed as text") << u"{\"seconds\":\"10\"}"_qs << 10;
        // Any number that is not listed shows as 5, and it is not rounded to the nearest choice:
        // 2.5 shows as 5 too, although 2 is closer.
        QTest::newRow("unlisted 4") << u"{\"seconds\":4}"_qs << 5;
        QTest::newRow("fraction") << u"{\"seconds\":2.5}"_qs << 5;
        QTest::newRow("not a number") << u"{\"seconds\":\"soon\"}"_qs << 2;
        QTest::newRow("missing") << u"{}"_qs << 2;
        // Qt converts the text "nan" to a number without complaint, so it has to be caught
        // separately. It is treated like a missing value and shows as 2.
        QTest::newRow("nan text") << u"{\"seconds\":\"nan\"}"_qs << 2;
        QTest::newRow("object") << u"{\"seconds\":{}}"_qs << 2;
    }
    void waitChoice()
    {
        QFETCH(QString, step);
        QFETCH(int, shown);
        QCOMPARE(MacroSteps::waitChoices().at(MacroSteps::waitChoiceIndex(obj(step.toUtf8().constData()))), shown);
    }

    void savedSeconds_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<double>("saved");
        // Usable numbers are forced into 0.5 to 300, and a value that is no number is saved as 1.
        // Numbers written as text count as numbers, so "12" is saved as 12.
        QTest::newRow("kept") << u"4"_qs << 4.0;
        QTest::newRow("low clamp") << u"0.2"_qs << 0.5;
        QTest::newRow("high clamp") << u"900"_qs << 300.0;
        QTest::newRow("negative") << u"-3"_qs << 0.5;
        QTest::newRow("text number") << u"\"12\""_qs << 12.0;
        QTest::newRow("text") << u"\"soon\""_qs << 1.0;
        // Too large for a double, so the conversion fails and the text is handled like "soon": it
        // becomes 1, not the upper limit of 300.
        QTest::newRow("overflowing text") << u"\"1e999\""_qs << 1.0;
        QTest::newRow("nan text") << u"\"nan\""_qs << 1.0;
        // Unlike the overflowing text this does convert, to minus infinity, and is then clamped to
        // the lower limit like any other negative number.
        QTest::newRow("infinite text") << u"\"-inf\""_qs << 0.5;
        QTest::newRow("bool") << u"true"_qs << 1.0;
        QTest::newRow("null") << u"null"_qs << 1.0;
        QTest::newRow("list") << u"[5]"_qs << 1.0;
    }
    void savedSeconds()
    {
        QFETCH(QString, seconds);
        QFETCH(double, saved);
        // The seconds are given as JSON text and parsed here, so one column can hold a number, a
        // text, true, null or a list.
        const QJsonArray actions = MacroSave::actions(
            {QJsonObject {{u"type"_qs, u"wait"_qs}, {u"seconds"_qs, value(seconds.toUtf8().constData())}}});
        QCOMPARE(
            compact(actions.at(0).toObject()), compact(QJsonObject {{u"seconds"_qs, saved}, {u"type"_qs, u"wait"_qs}}));
    }

    void saveSkipsEmptyChoicesAndCopiesTheRest()
    {
        const QJsonArray actions = MacroSave::actions(steps(R"([
            {"type":"wake"},
            {"type":"launch_game","launcher":"","game_id":"  ","game_name":""},
            {"type":"launch_app","app_name":""},
            {"type":"launch_app","app_name":"  ","path":" Steam "},
            {"type":"launch_app","app_name":" Discord ","path":"Discord"},
            {"type":"launch_game","launcher":"steam","game_id":"620","game_name":"Portal 2"},
            {"type":"wait","seconds":4,"extra":true},
            {"type":"notify","title":"Velstrom","body":"Done"},
            {"type":"teleport","where":"moon"}
        ])"));
        // Nine steps go in and seven come out. The game step goes because its id is only blanks,
        // the first app step because it has neither name nor path. The app with a blank name stays
        // because its path has text. Blanks count only for this decision: the values are saved
        // untrimmed. A known type loses foreign keys such as "extra", an unknown type is copied
        // whole.
        QCOMPARE(compact(actions),
            uR"([{"type":"wake"},{"app_name":"  ","path":" Steam ","type":"launch_app"},)"
            uR"({"app_name":" Discord ","path":"Discord","type":"launch_app"},)"
            uR"({"game_id":"620","game_name":"Portal 2","launcher":"steam","type":"launch_game"},)"
            uR"({"seconds":4,"type":"wait"},{"body":"Done","title":"Velstrom","type":"notify"},)"
            uR"({"type":"teleport","where":"moon"}])"_qs);
    }

    void templates()
    {
        QStringList pageSummary;
        // false gives the seven steps used by the empty page. true, used in the editor, adds a 4 s
        // wait and a game step with no game chosen, nine in all.
        for (const QJsonObject &step : MacroSteps::gamingSteps(false))
            pageSummary << MacroSteps::summaryLabel(step);
        QCOMPARE(pageSummary.join(u" → "_qs), u"Wake → Wait 25s → Unlock → Wait 3s → Discord → Wait 2s → Steam"_qs);
        const QList<QJsonObject> editor = MacroSteps::gamingSteps(true);
        QCOMPARE(editor.size(), 9);
        QCOMPARE(compact(editor.at(7)), u"{\"seconds\":4,\"type\":\"wait\"}"_qs);
        QCOMPARE(compact(editor.at(8)),
            u"{\"game_id\":\"\",\"game_name\":\"\",\"launcher\":\"\",\"type\":\"launch_game\"}"_qs);
        // Saved as is, the editor's template drops its empty game step and keeps the 4 s wait.
        const QJsonArray saved = MacroSave::actions(editor);
        // Only the empty game step is dropped, which leaves the 4 s wait at the end.
        QCOMPARE(saved.size(), 8);
        QCOMPARE(saved.last().toObject().value(u"seconds"_qs).toDouble(), 4.0);
        // The drop-down has no 4 and shows 5, yet 4 is what gets saved as long as the user picks
        // nothing. Deriving the saved value from the shown choice would change such steps
        // silently.
        QCOMPARE(MacroSteps::waitChoices().at(MacroSteps::waitChoiceIndex(editor.at(7))), 5);
        QCOMPARE(compact(MacroSteps::defaultSteps().at(1)), u"{\"seconds\":20,\"type\":\"wait\"}"_qs);
    }

    void editorTemplateAndSaveChecks()
    {
        // Built with null pointers, so this test may only use paths that end before a request is
        // sent. A save that passes the checks does not belong here.
        MacroEditorModel editor(nullptr, nullptr);
        // An empty object opens the editor for a new macro. The object with an id further down
        // switches it to edit mode, with another title and button label.
        editor.open({});
        QVERIFY(!editor.editMode());
        QCOMPARE(editor.title(), u"New automation"_qs);
        QCOMPARE(editor.saveLabel(), u"Create"_qs);
        QCOMPARE(editor.steps().count(), 3);
        editor.applyGamingTemplate();
        QCOMPARE(editor.name(), u"Gaming"_qs);
        QCOMPARE(editor.description(), u"Wake → unlock → Discord → Steam → optional game"_qs);
        QCOMPARE(editor.steps().count(), 9);
        editor.setName(u"Evening"_qs);
        // The template replaces a name only if it is blank. "Evening" stays, while three spaces
        // count as no name and become "Gaming" again.
        editor.applyGamingTemplate();
        QCOMPARE(editor.name(), u"Evening"_qs);
        editor.setName(u"   "_qs);
        editor.applyGamingTemplate();
        QCOMPARE(editor.name(), u"Gaming"_qs);

        // Checks that fail before any request: no agent is needed.
        editor.setName(u"  "_qs);
        QVERIFY(!QCoro::waitFor(editor.save()));
        editor.setName(u"Only skipped steps"_qs);
        // Two steps are in the list, but saving would leave out both, so the save is refused: what
        // counts is the steps that remain, not the rows on screen.
        editor.steps().setSteps(steps(R"([{"type":"launch_game","launcher":"","game_id":"","game_name":""},
            {"type":"launch_app","app_name":""}])"));
        QVERIFY(!QCoro::waitFor(editor.save()));
        // A refused save neither closes the editor nor leaves it in the saving state, so the user
        // can correct the input and try again.
        QVERIFY(editor.isOpen());
        QVERIFY(!editor.saving());

        editor.open(obj(R"({"id":"m7","name":"Night","description":"d","actions":[]})"));
        QVERIFY(editor.editMode());
        QCOMPARE(editor.title(), u"Edit automation"_qs);
        QCOMPARE(editor.saveLabel(), u"Save"_qs);
        // An existing macro with an empty list opens with the same three default steps as a new
        // one.
        QCOMPARE(types(editor.steps()), (QStringList {u"wake"_qs, u"wait"_qs, u"unlock"_qs}));
    }

    void catalogLists()
    {
        const QList<MacroApp> apps = MacroCatalog::apps(R"({"apps":[{"name":"spotify","exe":"s.exe"},
            {"app_name":"Blender","path":"b.exe"},{"name":""},{"exe":"x.exe"},"Loose",{"name":"Alpha"}]})");
        // Six entries give three apps. The name may be under "name" or "app_name" and the path
        // under "exe" or "path". An entry without a name, or one that is plain text, is dropped,
        // while a missing path is accepted.
        QCOMPARE(apps,
            (QList<MacroApp> {{u"Alpha"_qs, QString()}, {u"Blender"_qs, u"b.exe"_qs}, {u"spotify"_qs, u"s.exe"_qs}}));
        const QList<MacroGame> games = MacroCatalog::games(R"([{"name":"Hades","id":"1145360","launcher":"steam"},
            {"name":"Fortnite","game_id":"F","platform":"epic"},{"name":"NoId"},{"id":"7"},{"name":"bare","id":"9"}])");
        // A game needs both a name and an id, so "NoId" and the lone 7 are dropped. The launcher
        // may also be called "platform" and defaults to "steam". Sorting ignores case, or "bare"
        // would come last.
        QCOMPARE(games,
            (QList<MacroGame> {{u"bare"_qs, u"9"_qs, u"steam"_qs}, {u"Fortnite"_qs, u"F"_qs, u"epic"_qs},
                {u"Hades"_qs, u"1145360"_qs, u"steam"_qs}}));
        QCOMPARE(MacroCatalog::gameLabels(games),
            (QStringList {u"None (skip)"_qs, u"bare (steam)"_qs, u"Fortnite (epic)"_qs, u"Hades (steam)"_qs}));
        // Indexes count the "None (skip)" entry at 0, so the second game of the list has index 2.
        // An id that is unknown or empty gives 0.
        QCOMPARE(MacroCatalog::gameIndex(games, u"F"_qs), 2);
        QCOMPARE(MacroCatalog::gameIndex(games, u"gone"_qs), 0);
        QCOMPARE(MacroCatalog::gameIndex(games, QString()), 0);

        // Three apps, four fixed names and the step's current value make eight entries. "discord"
        // differs from "Discord" in case and is listed as well, so that the drop-down can show
        // exactly what the step holds.
        QCOMPARE(MacroCatalog::appChoices(apps, u"discord"_qs),
            (QStringList {u"Alpha"_qs, u"Blender"_qs, u"Chrome"_qs, u"Discord"_qs, u"discord"_qs,
                u"Epic Games Launcher"_qs, u"spotify"_qs, u"Steam"_qs}));
        // Without an agent: only the four fixed names.
        QCOMPARE(MacroCatalog::appChoices({}, u"Steam"_qs),
            (QStringList {u"Chrome"_qs, u"Discord"_qs, u"Epic Games Launcher"_qs, u"Steam"_qs}));
        QCOMPARE(MacroCatalog::gameLabels({}), QStringList {u"None (skip)"_qs});
    }

    void stepRowsEditTheirStep()
    {
        MacroStepListModel model;
        model.setCatalog({{u"Spotify"_qs, u"s.exe"_qs}}, {{u"Hades"_qs, u"1145360"_qs, u"steam"_qs}});
        // One row for each kind of parameter, with empty or odd values: a wait of unlisted length,
        // an app, a game, a notification and an unknown type. The row numbers below refer to this
        // order.
        model.setSteps(steps(R"([{"type":"wait","seconds":4},{"type":"launch_app","app_name":""},
            {"type":"launch_game","game_id":""},{"type":"notify","title":"","body":""},{"type":"teleport"}])"));
        auto role = [&model](int row, MacroStepListModel::Role r) { return model.data(model.index(row), r); };
        QCOMPARE(role(0, MacroStepListModel::WaitIndexRole).toInt(), MacroSteps::waitChoices().indexOf(5));
        QCOMPARE(role(4, MacroStepListModel::ParamRole).toString(), u"none"_qs);
        QCOMPARE(role(4, MacroStepListModel::TypeIndexRole).toInt(), MacroSteps::typeIndex(u"wait"_qs));
        QCOMPARE(role(2, MacroStepListModel::StepKeyRole).toString(), u"step-2-launch_game"_qs);

        // Takes a position in the list of choices, not a number of seconds. Until a choice is made
        // the step keeps its 4 s, although the row shows 5.
        model.chooseWait(0, MacroSteps::waitChoices().indexOf(45));
        model.chooseApp(1, u"Spotify"_qs);
        // Entry 0 is "None (skip)", so 1 is the first and only game of the catalog.
        model.chooseGame(2, 1);
        model.setNotifyText(3, u"Ready"_qs);
        QCOMPARE(compact(model.steps().at(0)), u"{\"seconds\":45,\"type\":\"wait\"}"_qs);
        // The chosen name is written as the path too, and the catalog's own path "s.exe" is not
        // used.
        QCOMPARE(compact(model.steps().at(1)),
            u"{\"app_name\":\"Spotify\",\"path\":\"Spotify\",\"type\":\"launch_app\"}"_qs);
        QCOMPARE(compact(model.steps().at(2)),
            u"{\"game_id\":\"1145360\",\"game_name\":\"Hades\",\"launcher\":\"steam\",\"type\":\"launch_game\"}"_qs);
        QCOMPARE(role(2, MacroStepListModel::GameIndexRole).toInt(), 1);
        // Only the body was set, but the empty title was filled with the default as well.
        QCOMPARE(compact(model.steps().at(3)), u"{\"body\":\"Ready\",\"title\":\"Velstrom\",\"type\":\"notify\"}"_qs);
        // Choosing "None (skip)" empties the three game fields and keeps the row, and saving then
        // leaves the step out.
        model.chooseGame(2, 0);
        QCOMPARE(compact(model.steps().at(2)),
            u"{\"game_id\":\"\",\"game_name\":\"\",\"launcher\":\"\",\"type\":\"launch_game\"}"_qs);
        // Out-of-range choices change nothing.
        model.chooseGame(2, 5);
        model.chooseWait(0, 99);
        // Row 9 does not exist. A drop-down may report a row that has just been removed, so such
        // calls have to be ignored.
        model.setType(9, 0);
        QCOMPARE(model.steps().at(0).value(u"seconds"_qs).toInt(), 45);

        // The sixth row, an app step without a name. Removing the first row afterwards leaves
        // five.
        model.append();
        QCOMPARE(compact(model.steps().last()), u"{\"app_name\":\"\",\"type\":\"launch_app\"}"_qs);
        model.remove(0);
        // The app step moved up from row 1 and its key follows the new position. Keys name a place
        // in the list, so they must not be kept as lasting ids of a step.
        QCOMPARE(role(0, MacroStepListModel::StepKeyRole).toString(), u"step-0-launch_app"_qs);
        QCOMPARE(model.count(), 5);
    }

    void move_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("order");
        // Rows a b c d; "to" is the drop position counted before the move.
        QTest::newRow("down one") << 0 << 2 << u"b a c d"_qs;
        // A drop position equal to the number of rows means after the last one, so 4 is valid for
        // four rows although there is no row 4.
        QTest::newRow("down to the end") << 0 << 4 << u"b c d a"_qs;
        QTest::newRow("up to the top") << 3 << 0 << u"d a b c"_qs;
        QTest::newRow("up one") << 2 << 1 << u"a c b d"_qs;
        QTest::newRow("onto itself") << 1 << 1 << u"a b c d"_qs;
        // Position 2 lies directly below row 1, so the row would land where it already is. Qt's
        // beginMoveRows() rejects such a move, which means the model has to recognise it
        // beforehand.
        QTest::newRow("just below itself") << 1 << 2 << u"a b c d"_qs;
        QTest::newRow("out of range") << 1 << 9 << u"a b c d"_qs;
    }
    void move()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, order);
        MacroStepListModel model;
        QList<QJsonObject> list;
        for (const QString &name : {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs})
            list << QJsonObject {{u"type"_qs, u"launch_app"_qs}, {u"app_name"_qs, name}};
        model.setSteps(list);
        // A view follows a drag through this signal. Watching it also tells a real row move from a
        // reset of the whole model that happens to end in the same order.
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        model.move(from, to);
        QStringList names;
        for (const QJsonObject &step : model.steps())
            names << step.value(u"app_name"_qs).toString();
        QCOMPARE(names.join(u' '), order);
        // One signal for a real move and none when the order stays the same, be it for a drop in
        // place or a position out of range.
        QCOMPARE(moved.size(), order == u"a b c d" ? 0 : 1);
    }
};

// The guiless main creates a QCoreApplication, so the models and QCoro::waitFor() have an event
// loop while the test needs no display.
QTEST_GUILESS_MAIN(TestMacroRules)
#include "test_macro_rules.moc"
