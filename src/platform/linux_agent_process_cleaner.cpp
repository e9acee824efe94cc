/*
 * Finds processes by reading /proc and kills them. ownProcessIds() is the base of the searches and
 * leaves out other users' processes and this one. Agents are recognised by their command line, and
 * port holders by matching socket inodes from the kernel's TCP tables with the open descriptors of
 * each process. The coroutines don't suspend, so the scan and the kills are done before the caller
 * gets its task.
 */
#include "platform/linux_agent_process_cleaner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace velstrom {

namespace {

QList<qint64> ownProcessIds()
{
    QList<qint64> pids;
    const uint me = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid())
            continue;
        // A process that ended since the listing has no owner to match and is skipped here.
        if (QFileInfo(QStringLiteral("/proc/%1").arg(pid)).ownerId() != me)
            continue;
        pids.append(pid);
    }
    return pids;
}

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

qint64 parentOf(qint64 pid)
{
    // Fields after the parenthesised command name: state, then the parent id.
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name may itself hold spaces and brackets, so the last bracket is the one that
    // closes it. In "42 (a b) S 7" the text from two characters further on is "S 7", and field 1
    // gives parent 7.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

void killWithDescendants(qint64 root)
{
    // The tree is recorded before the first kill, because children of a dead parent are given a
    // new one and could no longer be found from the root.
    QHash<qint64, QList<qint64>> children;
    for (qint64 pid : ownProcessIds())
        children[parentOf(pid)].append(pid);
    QList<qint64> order {root};
    // The list grows while it is walked, breadth first: with 101 and 102 under 100, and 103 under
    // 101, it becomes 100, 101, 102, 103.
    for (qsizetype i = 0; i < order.size(); ++i)
        order.append(children.value(order.at(i)));
    for (qint64 pid : order) {
        // kill() takes 0 and negative ids as process groups, so they must not get through.
        if (pid > 0 && pid != QCoreApplication::applicationPid())
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

} // namespace

LinuxAgentProcessCleaner::LinuxAgentProcessCleaner()
    : LinuxAgentProcessCleaner(Markers {})
{
}

LinuxAgentProcessCleaner::LinuxAgentProcessCleaner(Markers markers)
    : m_markers(std::move(markers))
{
}

QList<qint64> LinuxAgentProcessCleaner::orphanAgentPids() const
{
    QList<qint64> found;
    for (qint64 pid : ownProcessIds()) {
        const QList<QByteArray> args = readProcFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        if (args.isEmpty() || args.constFirst().isEmpty())
            continue;
        bool agent
            = m_markers.executableNames.contains(QFileInfo(QString::fromLocal8Bit(args.constFirst())).fileName());
        for (qsizetype i = 1; !agent && i < args.size(); ++i)
            agent = QFileInfo(QString::fromLocal8Bit(args.at(i))).fileName() == m_markers.scriptName;
        if (agent)
            found.append(pid);
    }
    return found;
}

QSet<quint64> LinuxAgentProcessCleaner::listeningInodes(const QByteArray &procNetTcp, quint16 port)
{
    QSet<quint64> inodes;
    const QList<QByteArray> lines = procNetTcp.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        if (fields.size() < 10 || fields.at(3) != "0A")
            continue;
        const QByteArray local = fields.at(1);
        const qsizetype colon = local.lastIndexOf(':');
        bool ok = false;
        // The port is the hex part after the last colon: 0100007F:1F90 gives 8080. toUInt() sets
        // ok, which keeps unreadable text, converted to 0, from matching port 0.
        if (colon < 0 || local.mid(colon + 1).toUInt(&ok, 16) != port || !ok)
            continue;
        const quint64 inode = fields.at(9).toULongLong(&ok);
        if (ok && inode > 0)
            inodes.insert(inode);
    }
    return inodes;
}

QList<qint64> LinuxAgentProcessCleaner::listeningPids(quint16 port)
{
    const QSet<quint64> inodes = listeningInodes(readProcFile(QStringLiteral("/proc/net/tcp")), port)
        | listeningInodes(readProcFile(QStringLiteral("/proc/net/tcp6")), port);
    QList<qint64> pids;
    if (inodes.isEmpty())
        return pids;
    for (qint64 pid : ownProcessIds()) {
        const QDir fdDir(QStringLiteral("/proc/%1/fd").arg(pid));
        // The descriptors are links to names such as socket:[12345], which are not paths;
        // QDir::System keeps such broken links in the list.
        const QStringList fds = fdDir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            char buffer[128];
            const QByteArray path = QFile::encodeName(fdDir.filePath(fd));
            const ssize_t length = ::readlink(path.constData(), buffer, sizeof buffer - 1);
            if (length <= 0)
                continue;
            const QString name = QString::fromLatin1(buffer, length);
            if (!name.startsWith(QLatin1String("socket:[")))
                continue;
            // Drops the 8 leading characters and the closing bracket: socket:[12345] has 14
            // characters, so 5 are taken from position 8.
            const quint64 inode = name.mid(8, name.size() - 9).toULongLong();
            if (inodes.contains(inode)) {
                pids.append(pid);
                break;
            }
        }
    }
    return pids;
}

QCoro::Task<> LinuxAgentProcessCleaner::killOrphanAgentProcesses()
{
    for (qint64 pid : orphanAgentPids())
        killWithDescendants(pid);
    co_return;
}

// Unlike the other two kills, this one doesn't follow the process tree: a listener's child is
// ended only if it holds the socket too.
QCoro::Task<> LinuxAgentProcessCleaner::killListenersOnPort(quint16 port, std::optional<qint64> keepPid)
{
    for (qint64 pid : listeningPids(port)) {
        if (keepPid && *keepPid == pid)
            continue;
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    co_return;
}

QCoro::Task<> LinuxAgentProcessCleaner::forceKillTree(qint64 pid)
{
    if (pid > 0)
        killWithDescendants(pid);
    co_return;
}

} // namespace velstrom
