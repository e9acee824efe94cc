#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace velstrom::sim {

// The simulated agent's catalog and what happens in it: launches and closes
// become the running session, the session history, the structured activity
// and log lines in the agent's format "[time] Title | detail ||src=..||away=0".
class SimLibrary {
public:
    SimLibrary();

    QJsonArray games() const { return m_games; }
    QJsonArray apps() const { return m_apps; }
    QJsonArray archivedApps() const { return m_archived; }
    // A rescan: the catalog as it is, with the scan time.
    void rescan();
    // Adds `count` made-up games after the usual ones: a large library for benchmarks.
    void addGeneratedGames(int count);

    QJsonObject runningGame() const;
    QJsonObject sessions() const;
    QJsonArray structuredActivity() const { return m_structured; }
    QStringList activityLog() const { return m_log; }

    // Each gives the launched session, or nothing when the entry is unknown.
    std::optional<QJsonObject> launch(const QString &launcher, const QString &id);
    std::optional<QJsonObject> launchCustom(const QString &id);
    std::optional<QJsonObject> launchExe(const QString &exe);
    // True when a running session had that process id.
    bool close(qint64 pid);
    QJsonObject addCustom(const QString &name, const QString &exe);
    void record(const QString &title, const QString &detail, const QString &source = QStringLiteral("pc"));

private:
    QJsonObject start(QJsonObject entry, const QString &type);
    static QString now();

    QJsonArray m_games;
    QJsonArray m_apps;
    QJsonArray m_archived;
    QJsonObject m_running; // empty when nothing runs
    QJsonArray m_history;
    QJsonArray m_structured;
    QStringList m_log;
    qint64 m_nextPid = 40000;
    int m_nextCustom = 1;
};

} // namespace velstrom::sim
