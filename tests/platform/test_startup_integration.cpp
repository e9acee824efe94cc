/*
 * Checks how the startup mode is read and written on Windows and on Linux desktops, and how
 * pinning to the taskbar is reported. The Windows services get a recording runner with a scripted
 * answer, so a test sees both the exact PowerShell command and the result drawn from its output,
 * exit code and error text. Paths with quotes and blanks are read back out of the generated
 * command to show that they arrive unchanged. The XDG service works on real files in a temporary
 * folder, where an entry is written, parsed again and removed. Failures are expected as results
 * with a message, not as exceptions.
 */
#include "fixtures/recording_process_runner.h"
#include "fixtures/test_support.h"
#include "platform/powershell_startup_service.h"
#include "platform/xdg_autostart_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

// QTest keeps row values in QVariant, which needs the enum to be a known metatype. The macro has
// to stand at global scope and ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(velstrom::WindowsStartupMode)

namespace {

// The apostrophe in the folder name would end a single-quoted PowerShell string early if it were
// not doubled.
const QString quotedExe = QStringLiteral("C:\\Users\\O'Brien\\Velstrom\\velstrom.exe");

// The text of the first single-quoted PowerShell string after `marker`, as
// PowerShell reads it (a doubled quote stands for one).
QString readQuoted(const QString &command, const QString &marker)
{
    qsizetype i = command.indexOf(marker);
    // The two texts in angle brackets differ from the paths expected below, so a malformed command
    // fails the comparison and shows the reason.
    if (i < 0)
        return QStringLiteral("<missing>");
    i = command.indexOf(u'\'', i + marker.size());
    QString out;
    for (++i; i < command.size(); ++i) {
        if (command.at(i) == u'\'') {
            // Looks one character ahead: two quotes in a row give one and both are skipped, while
            // a single one ends the string. From 'O''Brien' x this yields O'Brien and leaves x
            // unread.
            if (i + 1 < command.size() && command.at(i + 1) == u'\'') {
                out += u'\'';
                ++i;
                continue;
            }
            return out;
        }
        out += command.at(i);
    }
    return QStringLiteral("<unterminated>");
}

// The defaults describe a successful run, so a test names only what differs from one.
ProcessResult answer(const QByteArray &out, int exitCode = 0, const QByteArray &err = {})
{
    ProcessResult result;
    result.exitCode = exitCode;
    result.standardOutput = out;
    result.standardError = err;
    return result;
}

void makeExecutable(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY leaves the function with a plain return, which is why this helper returns void.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // Adds the execute bit to the permissions the file already has, so it stays readable and
    // writable.
    file.setPermissions(file.permissions() | QFileDevice::ExeUser);
}

} // namespace

class StartupIntegrationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runValueGivesTheMode_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<WindowsStartupMode>("mode");
        QTest::newRow("nothing") << QString() << WindowsStartupMode::off;
        QTest::newRow("blanks") << QStringLiteral("  \r\n") << WindowsStartupMode::off;
        QTest::newRow("wscript launcher")
            << QStringLiteral("wscript.exe \"C:\\Program Files\\Velstrom\\agent\\start_agent.vbs\"")
            << WindowsStartupMode::agentOnly;
        // The name is matched without regard to case, and the file need not exist: the value alone
        // decides.
        QTest::newRow("launcher, missing file or not")
            << QStringLiteral("wscript.exe \"D:\\gone\\START_AGENT.VBS\"") << WindowsStartupMode::agentOnly;
        QTest::newRow("pythonw") << QStringLiteral("C:\\Python\\PythonW.exe agent.py") << WindowsStartupMode::agentOnly;
        QTest::newRow("agent exe") << QStringLiteral("\"C:\\V\\VelstromAgent.exe\"") << WindowsStartupMode::agentOnly;
        QTest::newRow("own exe") << QStringLiteral("\"C:\\V\\velstrom.exe\"") << WindowsStartupMode::fullApp;
        // A value that is not blank and names none of the agent's programs reads as the whole app,
        // even if it is a foreign one.
        QTest::newRow("other program") << QStringLiteral("notepad.exe") << WindowsStartupMode::fullApp;
    }
    void runValueGivesTheMode()
    {
        QFETCH(QString, value);
        QFETCH(WindowsStartupMode, mode);
        RecordingProcessRunner runner;
        // The answer ends with a line break as PowerShell prints it. The "nothing" row thus
        // arrives as a bare line break and has to be trimmed before it counts as off.
        runner.script(PowerShell::program, answer(value.toLocal8Bit() + "\r\n"));
        PowerShellStartupService service(&runner, {quotedExe, {}, {}});
        QCOMPARE(runTask(service.getMode()), mode);
        // Reading the mode takes a single query and writes nothing.
        QCOMPARE(runner.commands.size(), 1);
        QCOMPARE(runner.commands[0].program, QStringLiteral("powershell"));
        QCOMPARE(runner.commands[0].arguments,
            QStringList({QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
                QStringLiteral("(Get-ItemProperty -Path 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' "
                               "-Name 'Velstrom' -ErrorAction SilentlyContinue).Velstrom")}));
    }

    void unreadableAnswersReadAsOff()
    {
        RecordingProcessRunner failing;
        // The very first command fails, and getMode() must turn that into off instead of passing
        // the error on.
        failing.failFrom(0);
        PowerShellStartupService broken(&failing, {quotedExe, {}, {}});
        QCOMPARE(runTask(broken.getMode()), WindowsStartupMode::off);

        // A failed run with a localized error on its output is no value either.
        RecordingProcessRunner erring;
        // The exit code has to be looked at first. Judged by its text alone, this output would be
        // a value that is not blank and would read as fullApp, just as "notepad.exe" does.
        erring.script(PowerShell::program, answer("Zugriff verweigert", 1));
        PowerShellStartupService refused(&erring, {quotedExe, {}, {}});
        QCOMPARE(runTask(refused.getMode()), WindowsStartupMode::off);
    }

    void writesExactCommandsWithQuotesDoubled()
    {
        QTemporaryDir root;
        // An apostrophe and a blank in one folder name test both kinds of quoting at once.
        const QString exeDir = QDir(root.path()).filePath(QStringLiteral("O'Neil apps"));
        QDir().mkpath(exeDir + QStringLiteral("/agent"));
        // Agent mode looks for the launcher on disk, so the file must exist; an empty one is
        // enough.
        QFile launcher(exeDir + QStringLiteral("/agent/start_agent.vbs"));
        QVERIFY(launcher.open(QIODevice::WriteOnly));
        launcher.close();
        const QString exe = exeDir + QStringLiteral("/velstrom.exe");

        RecordingProcessRunner runner;
        PowerShellStartupService service(&runner, {exe, root.path(), {}});
        const QString prefix
            = QStringLiteral("Set-ItemProperty -Path 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' -Name "
                             "'Velstrom' -Value '");

        StartupResult full = runTask(service.setMode(WindowsStartupMode::fullApp));
        QVERIFY(full.ok);
        QCOMPARE(full.message, QStringLiteral("Velstrom will open when you sign in to Windows."));
        QString command = runner.commands.last().arguments.last();
        // Two layers of quotes: the double quotes belong to the stored value and hold the path
        // together at its blank, and the single quotes around them belong to PowerShell. The
        // folder O'Neil apps therefore appears as O''Neil apps inside '"..."'.
        QCOMPARE(command, prefix + u'"' + QString(exe).replace(u'\'', QStringLiteral("''")) + QStringLiteral("\"'"));
        // PowerShell reads back exactly the path, and the value reads as the whole app.
        const QString written = readQuoted(command, QStringLiteral("-Value"));
        QCOMPARE(written, u'"' + exe + u'"');
        // Writing and reading have to agree: the value just stored must be recognised as the mode
        // that was set.
        QCOMPARE(StartupModes::fromCommand(written), WindowsStartupMode::fullApp);

        StartupResult agent = runTask(service.setMode(WindowsStartupMode::agentOnly));
        QVERIFY(agent.ok);
        QCOMPARE(agent.message, QStringLiteral("PC agent will start in the background when you sign in."));
        command = runner.commands.last().arguments.last();
        // The script is handed to wscript.exe, with its path in double quotes because of the blank
        // in the folder name.
        QCOMPARE(readQuoted(command, QStringLiteral("-Value")),
            QStringLiteral("wscript.exe \"") + exeDir + QStringLiteral("/agent/start_agent.vbs\""));
        QCOMPARE(
            StartupModes::fromCommand(readQuoted(command, QStringLiteral("-Value"))), WindowsStartupMode::agentOnly);

        StartupResult off = runTask(service.setMode(WindowsStartupMode::off));
        QVERIFY(off.ok);
        QCOMPARE(off.message, QStringLiteral("Removed from Windows startup."));
        // SilentlyContinue keeps PowerShell from reporting an error when the value is already
        // gone, so off can be set twice.
        QCOMPARE(runner.commands.last().arguments.last(),
            QStringLiteral("Remove-ItemProperty -Path 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' -Name "
                           "'Velstrom' -ErrorAction SilentlyContinue"));
    }

    void typographicQuotesCannotEndThePath()
    {
        // PowerShell ends a single-quoted string at ' and at its typographic forms alike.
        QCOMPARE(PowerShell::quote(QStringLiteral("a'b\u2019c")), QStringLiteral("'a''b\u2019\u2019c'"));
        // The leading quote is doubled, so the result opens with three: one starts the string and
        // two stand for the character. The rest remains text and does not become a command of its
        // own.
        QCOMPARE(
            PowerShell::quote(QStringLiteral("'; Remove-Item C:\\ #")), QStringLiteral("'''; Remove-Item C:\\ #'"));
    }

    void launcherSearchOrderAndMissingLauncher()
    {
        QTemporaryDir root;
        const QDir base(root.path());
        // The folder exists but holds no launcher yet, so the first attempt has to look for the
        // file itself and not just its folder.
        base.mkpath(QStringLiteral("app/agent"));
        base.mkpath(QStringLiteral("cwd"));
        const QString exe = base.filePath(QStringLiteral("app/velstrom.exe"));
        RecordingProcessRunner runner;
        PowerShellStartupService service(&runner, {exe, base.filePath(QStringLiteral("cwd")), {}});

        StartupResult missing = runTask(service.setMode(WindowsStartupMode::agentOnly));
        QVERIFY(!missing.ok);
        QCOMPARE(missing.message,
            QStringLiteral("Agent launcher not found. Reinstall Velstrom or rebuild the Windows app."));
        QVERIFY(runner.commands.isEmpty()); // the Run value stays as it was

        // Creates an empty file, closed again when the lambda returns.
        auto touch = [&](const QString &relative) {
            QFile file(base.filePath(relative));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        // The files are added from the last place searched to the first, and each new one has to
        // win over those before it: the working folder, then the program's folder, then its agent
        // folder. The same service is asked each time, so an earlier answer must not be kept.
        touch(QStringLiteral("cwd/start_agent.vbs"));
        QVERIFY(runTask(service.resolveAgentLauncherPath())->endsWith(QStringLiteral("cwd/start_agent.vbs")));
        touch(QStringLiteral("app/start_agent.vbs"));
        QVERIFY(runTask(service.resolveAgentLauncherPath())->endsWith(QStringLiteral("app/start_agent.vbs")));
        touch(QStringLiteral("app/agent/start_agent.vbs"));
        QVERIFY(runTask(service.resolveAgentLauncherPath())->endsWith(QStringLiteral("app/agent/start_agent.vbs")));
    }

    void failedWritesAreNotReportedAsDone()
    {
        RecordingProcessRunner runner;
        // The same scripted answer serves both setMode() calls below. The blanks and the line
        // break around the error text must be gone from the message.
        runner.script(
            PowerShell::program, answer({}, 1, "  Der Zugriff auf den Registrierungsschlüssel wurde verweigert.\r\n"));
        PowerShellStartupService service(&runner, {quotedExe, {}, {}});
        StartupResult full = runTask(service.setMode(WindowsStartupMode::fullApp));
        QVERIFY(!full.ok);
        QCOMPARE(full.message, QStringLiteral("Der Zugriff auf den Registrierungsschlüssel wurde verweigert."));
        // Removing fails as well when the exit code is 1, although that command asks PowerShell to
        // keep quiet about errors.
        StartupResult off = runTask(service.setMode(WindowsStartupMode::off));
        QVERIFY(!off.ok);

        RecordingProcessRunner failing;
        failing.failFrom(0);
        PowerShellStartupService broken(&failing, {quotedExe, {}, {}});
        // An error thrown by the runner comes back as a result that is not ok, with the error's
        // text as its message, so the caller needs no handler.
        StartupResult thrown = runTask(broken.setMode(WindowsStartupMode::fullApp));
        QVERIFY(!thrown.ok);
        QCOMPARE(thrown.message, QStringLiteral("powershell failed"));
        runTask(broken.openStartupSettings()); // errors ignored
        // The recorder notes a command even when it fails, so the attempt can still be checked
        // here.
        QCOMPARE(failing.commands.last().arguments.last(), QStringLiteral("Start-Process ms-settings:startupapps"));
    }

    void pinnedAnswer_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("pinned");
        QTest::newRow("true") << QByteArray("true\r\n") << true;
        // Surrounding blanks and case are ignored, but the word itself must be the one the script
        // prints.
        QTest::newRow("upper case") << QByteArray("  TRUE ") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("another language") << QByteArray("wahr") << false;
        // The whole output has to be the word; an answer that merely begins with it does not count
        // as pinned.
        QTest::newRow("noise") << QByteArray("true\nfalse") << false;
    }
    void pinnedAnswer()
    {
        QFETCH(QByteArray, output);
        QFETCH(bool, pinned);
        RecordingProcessRunner runner;
        runner.script(PowerShell::program, answer(output));
        PowerShellTaskbarPinService service(&runner, {quotedExe, {}, {}});
        QCOMPARE(runTask(service.isPinned()), pinned);
        const QString command = runner.commands.last().arguments.last();
        // The path is assigned to a variable at the very start, so the rest of the script can use
        // $exe and needs no further quoting. The two quotes in O''Brien are really there in the
        // command.
        QVERIFY(command.startsWith(QStringLiteral("$exe = 'C:\\Users\\O''Brien\\Velstrom\\velstrom.exe'; ")));
        QCOMPARE(readQuoted(command, QStringLiteral("$exe =")), quotedExe);
        QVERIFY(command.contains(QStringLiteral("$env:APPDATA 'Microsoft\\Internet Explorer\\Quick Launch\\User "
                                                "Pinned\\TaskBar'")));
        QVERIFY(command.contains(QStringLiteral("if (-not (Test-Path -LiteralPath $dir)) { 'false'; exit 0 }")));
        // -ieq compares without regard to case, as Windows does with paths.
        QVERIFY(command.contains(QStringLiteral("-ieq $exe")));
    }

    void pinAnswer_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        // The script answers with a status word, a bar and a message. Only the part after the bar
        // reaches the user.
        QTest::newRow("pinned") << QByteArray("OK|Pinned to taskbar.\r\n") << QByteArray() << true
                                << QStringLiteral("Pinned to taskbar.");
        // PARTIAL still counts as ok, since the shortcut was created; the message tells the user
        // what is left to do.
        QTest::newRow("partial") << QByteArray("PARTIAL|Shortcut added to Start. If it is not on the taskbar, open "
                                               "Start, right-click Velstrom, then Pin to taskbar.")
                                 << QByteArray() << true
                                 << QStringLiteral("Shortcut added to Start. If it is not on the taskbar, open Start, "
                                                   "right-click Velstrom, then Pin to taskbar.");
        // With no answer on standard output, the trimmed error text becomes the message.
        QTest::newRow("error text") << QByteArray() << QByteArray(" Zugriff verweigert \r\n") << false
                                    << QStringLiteral("Zugriff verweigert");
        QTest::newRow("nothing at all")
            << QByteArray() << QByteArray() << false
            << QStringLiteral("Could not pin to taskbar. Use Start \u2192 right-click Velstrom \u2192 Pin to taskbar.");
        // The status word is matched exactly, so a lower-case ok is not recognised. With no error
        // text either, the general hint is shown and the text after the bar is dropped.
        QTest::newRow("unknown answer")
            << QByteArray("ok|done") << QByteArray() << false
            << QStringLiteral("Could not pin to taskbar. Use Start \u2192 right-click Velstrom \u2192 Pin to taskbar.");
    }
    void pinAnswer()
    {
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, error);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        RecordingProcessRunner runner;
        // The exit code is 0 in all rows, so the verdict rests on the output alone.
        runner.script(PowerShell::program, answer(output, 0, error));
        PowerShellTaskbarPinService service(&runner, {quotedExe, {}, {}});
        const TaskbarPinResult result = runTask(service.pinToTaskbar());
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.message, message);
        const QString command = runner.commands.last().arguments.last();
        QCOMPARE(readQuoted(command, QStringLiteral("$exe =")), quotedExe);
        // The working folder is the program's path cut at its last backslash. QFileInfo would not
        // split there on Linux, where a backslash is an ordinary character.
        QCOMPARE(readQuoted(command, QStringLiteral("$work =")), QStringLiteral("C:\\Users\\O'Brien\\Velstrom"));
        // These pieces are compared one at a time, so the script around them may change without
        // breaking the test.
        for (const QString &part :
            {QStringLiteral("[Environment]::GetFolderPath('Programs')"), QStringLiteral("'Velstrom.lnk'"),
                QStringLiteral("$s.Description = 'Velstrom'"), QStringLiteral("InvokeVerb('taskbarpin')"),
                QStringLiteral("Start-Sleep -Milliseconds 400"), QStringLiteral("'OK|Pinned to taskbar.'")}) {
            QVERIFY2(command.contains(part), qPrintable(part));
        }
    }

    void xdgEntryIsCreatedChangedAndRemoved()
    {
        QTemporaryDir root;
        const QDir base(root.path());
        // A folder name with a quote, a blank, a dollar, a percent and a backslash.
        const QString appDir = base.filePath(QStringLiteral("O'Neil $HOME 100% \\x"));
        const QString exe = appDir + QStringLiteral("/velstrom");
        // Agent mode needs two files: an executable to run and the script it is given.
        makeExecutable(appDir + QStringLiteral("/agent/python/VelstromAgent"));
        QFile script(appDir + QStringLiteral("/agent/velstrom_agent.py"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.close();
        const QString autostart = base.filePath(QStringLiteral("config/autostart"));
        QList<QUrl> opened;
        // The opener is passed in as a function, so the test collects the addresses and no file
        // manager opens. Returning true reports success.
        XdgAutostartService service({exe, base.path(), autostart}, [&](const QUrl &url) {
            opened << url;
            return true;
        });

        // With no entry file on disk the mode is off.
        QCOMPARE(runTask(service.getMode()), WindowsStartupMode::off);
        StartupResult full = runTask(service.setMode(WindowsStartupMode::fullApp));
        QVERIFY2(full.ok, qPrintable(full.message));
        QVERIFY(QFile::exists(service.entryPath()));
        QCOMPARE(runTask(service.getMode()), WindowsStartupMode::fullApp);
        QFile entry(service.entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        entry.close();
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
        // Takes what follows the first "Exec=" up to the end of that line, still in its escaped
        // form.
        const QString execLine = text.section(QStringLiteral("Exec="), 1).section(u'\n', 0, 0);
        // Parsing undoes the escaping and must give the path as a single argument, despite its
        // blank and quote.
        QCOMPARE(XdgAutostartService::parseExec(execLine), QStringList {exe});
        // In an Exec line a percent sign starts a field code such as %u, so a literal one is
        // written twice.
        QVERIFY(execLine.contains(QStringLiteral("100%%")));
        // The text sought is \\$HOME with two backslashes. Quoting inside Exec turns $ into \$,
        // and the general rule for string values in desktop files then doubles that backslash.
        QVERIFY(execLine.contains(QStringLiteral("\\\\$HOME")));

        StartupResult agent = runTask(service.setMode(WindowsStartupMode::agentOnly));
        QVERIFY2(agent.ok, qPrintable(agent.message));
        QCOMPARE(runTask(service.getMode()), WindowsStartupMode::agentOnly);
        // The file is opened again by name after setMode(), so this reads the new entry; the
        // close() above is needed before a QFile can be opened once more.
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString agentExec
            = QString::fromUtf8(entry.readAll()).section(QStringLiteral("Exec="), 1).section(u'\n', 0, 0);
        entry.close();
        // Two separate arguments are expected, first the executable and then the script, each with
        // the awkward folder name intact.
        QCOMPARE(XdgAutostartService::parseExec(agentExec),
            QStringList({appDir + QStringLiteral("/agent/python/VelstromAgent"),
                appDir + QStringLiteral("/agent/velstrom_agent.py")}));

        StartupResult off = runTask(service.setMode(WindowsStartupMode::off));
        QVERIFY(off.ok);
        QVERIFY(!QFile::exists(service.entryPath()));
        QCOMPARE(runTask(service.getMode()), WindowsStartupMode::off);
        QVERIFY(runTask(service.setMode(WindowsStartupMode::off)).ok); // already gone

        runTask(service.openStartupSettings());
        // Opening the settings shows the autostart folder, as there is no settings page to call.
        // The list holds one address, so nothing earlier in the test opened anything.
        QCOMPARE(opened, QList<QUrl> {QUrl::fromLocalFile(autostart)});
    }

    void xdgAgentModeNeedsAnInstalledAgent()
    {
        QTemporaryDir root;
        const QString autostart = QDir(root.path()).filePath(QStringLiteral("autostart"));
        XdgAutostartService service({QDir(root.path()).filePath(QStringLiteral("velstrom")), root.path(), autostart},
            [](const QUrl &) { return true; });
        // The whole app is set first so that the failing change has an entry it could damage. No
        // file exists at the program's path, and this mode is accepted all the same.
        QVERIFY(runTask(service.setMode(WindowsStartupMode::fullApp)).ok);
        StartupResult agent = runTask(service.setMode(WindowsStartupMode::agentOnly));
        QVERIFY(!agent.ok);
        QCOMPARE(agent.message, XdgAutostartService::launcherMissing);
        QCOMPARE(runTask(service.getMode()), WindowsStartupMode::fullApp); // unchanged
    }

    void xdgEntriesWrittenByOthers_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<WindowsStartupMode>("mode");
        // Hidden=true marks an entry as deleted for the desktop, so its Exec line no longer
        // matters.
        QTest::newRow("disabled") << QStringLiteral("[Desktop Entry]\nExec=/opt/velstrom/velstrom\nHidden=true\n")
                                  << WindowsStartupMode::off;
        // GNOME switches an entry off with this key and leaves the file in place, so the existence
        // of the file is not enough to tell the mode.
        QTest::newRow("gnome off") << QStringLiteral(
            "[Desktop Entry]\nExec=velstrom\nX-GNOME-Autostart-enabled=false\n")
                                   << WindowsStartupMode::off;
        // An Exec line that cannot be parsed starts nothing and reads as off.
        QTest::newRow("unterminated quote")
            << QStringLiteral("[Desktop Entry]\nExec=\"/opt/v\n") << WindowsStartupMode::off;
        // Further arguments after the program do not change the mode.
        QTest::newRow("plain path") << QStringLiteral("[Desktop Entry]\nExec=/opt/velstrom/velstrom --tray\n")
                                    << WindowsStartupMode::fullApp;
        // Keys count only inside the [Desktop Entry] group; the same line under another heading is
        // ignored.
        QTest::newRow("other group only")
            << QStringLiteral("[Other]\nExec=/opt/velstrom/velstrom\n") << WindowsStartupMode::off;
    }
    void xdgEntriesWrittenByOthers()
    {
        QFETCH(QString, content);
        QFETCH(WindowsStartupMode, mode);
        QTemporaryDir root;
        // The temporary folder itself serves as the autostart folder, so it already exists and the
        // entry can be written by hand without going through setMode().
        XdgAutostartService service(
            {QStringLiteral("/opt/velstrom/velstrom"), root.path(), root.path()}, [](const QUrl &) { return true; });
        QFile file(service.entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        file.close();
        QCOMPARE(runTask(service.getMode()), mode);
    }

    void linuxCannotPin()
    {
        // Stands in where no taskbar pinning exists: it reports not pinned, and a request to pin
        // gets a refusal with an explanation instead of an exception.
        UnavailableTaskbarPinService pin;
        QVERIFY(!runTask(pin.isPinned()));
        const TaskbarPinResult result = runTask(pin.pinToTaskbar());
        QVERIFY(!result.ok);
        QCOMPARE(result.message, QStringLiteral("Pinning to the taskbar is available on Windows only."));
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(StartupIntegrationTest)
#include "test_startup_integration.moc"
