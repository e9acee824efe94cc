/*
 * Runs the simulator as a child process for as long as the object lives. The constructor does not
 * wait for startup, so a test calls baseUrl() before it connects.
 */
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

namespace velstrom::testing {

// velstrom-agent-sim on a free loopback port for one test.
class AgentSimProcess {
public:
    explicit AgentSimProcess(QStringList extraArguments = {})
    {
        m_process.setProgram(QStringLiteral(VELSTROM_AGENT_SIM_PATH));
        // Port 0 lets the system pick a free port, so the number has to be read from the output.
        m_process.setArguments(QStringList {QStringLiteral("--port"), QStringLiteral("0")} + extraArguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
    }

    ~AgentSimProcess()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    // Waits for the "listening on" line; empty when the simulator did not come up.
    QString baseUrl()
    {
        static const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        (void)QTest::qWaitFor(
            [this] {
                // Reading takes the bytes out of the process, so they are kept for later calls and
                // for output().
                m_output += m_process.readAllStandardOutput();
                return listening.match(QString::fromUtf8(m_output)).hasMatch()
                    || m_process.state() == QProcess::NotRunning;
            },
            10000);
        return listening.match(QString::fromUtf8(m_output)).captured(1);
    }

    QString output()
    {
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace velstrom::testing
