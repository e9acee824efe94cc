#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

namespace velstrom {

// The agent's console log, "agent_embedded.log" in the agent folder: a spawn
// line, the agent's output as it arrives, and an exit line that closes it.
class AgentConsoleLog {
public:
    static inline const QString fileName = QStringLiteral("agent_embedded.log");

    // Opens the log of `agentDir` for appending; false when it cannot be opened
    // (the agent still starts, only its output is lost).
    bool open(const QString &agentDir);
    void writeSpawn(const QDateTime &when, const QString &executable);
    void append(const QByteArray &chunk);
    void writeExit(int exitCode, const QDateTime &when);
    bool isOpen() const { return m_file.isOpen(); }

    // Local ISO-8601 date-time without zone.
    static QString timeText(const QDateTime &when);

private:
    void write(const QByteArray &bytes);

    QFile m_file;
    bool m_atLineStart = true;
};

} // namespace velstrom
