#include "agent/agent_console_log.h"

#include <QDir>

namespace velstrom {

bool AgentConsoleLog::open(const QString &agentDir)
{
    m_file.setFileName(QDir(agentDir).filePath(fileName));
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

QString AgentConsoleLog::timeText(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void AgentConsoleLog::write(const QByteArray &bytes)
{
    if (!m_file.isOpen() || bytes.isEmpty())
        return;
    m_file.write(bytes);
    m_file.flush(); // the agent may crash the next moment; keep what it said
    m_atLineStart = bytes.endsWith('\n');
}

void AgentConsoleLog::writeSpawn(const QDateTime &when, const QString &executable)
{
    write(QStringLiteral("\n--- spawn %1 (%2) ---\n").arg(timeText(when), executable).toUtf8());
}

void AgentConsoleLog::append(const QByteArray &chunk)
{
    // Chunks may split a multi-byte character; the file keeps the bytes as
    // sent, which read back as UTF-8.
    write(chunk);
}

void AgentConsoleLog::writeExit(int exitCode, const QDateTime &when)
{
    const QByteArray lead = m_atLineStart ? QByteArray() : QByteArray("\n");
    write(lead + QStringLiteral("--- exit %1 %2 ---\n").arg(exitCode).arg(timeText(when)).toUtf8());
    m_file.close();
}

} // namespace velstrom
