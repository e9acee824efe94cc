#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

namespace velstrom::sim {

// Live figures of this machine from /proc and /sys, in the shapes the desktop
// reads from "/stats" and "/systeminfo".
class MachineFigures {
public:
    // Steady: the first reading is kept and served again on every call.
    explicit MachineFigures(bool steady = false);

    QJsonObject stats();
    QJsonObject systemInfo();
    static QJsonArray drives();

private:
    struct CpuSample {
        quint64 busy = 0;
        quint64 total = 0;
    };
    static CpuSample readCpu();
    double cpuLoad();

    CpuSample m_lastSample;
    QElapsedTimer m_sinceSample;
    double m_lastLoad = 0;
    bool m_steady = false;
    QJsonObject m_steadyStats;
};

} // namespace velstrom::sim
