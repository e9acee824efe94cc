#pragma once

#include "sim_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velstrom::sim {

// The simulated agent's automations: "/macros" lists them, "/macros/create"
// and "/macros/update/<id>" store a checked copy, "/macros/run/<id>" runs the
// steps one after the other (each logged with its values, waits scaled by
// `waitScale`) and answers when the last step is done, "/macros/delete/<id>"
// removes one. Bodies are checked as a real agent would: a wrong shape gets a
// 400 with {"error"} and nothing is stored.
class SimMacros : public QObject {
    Q_OBJECT
public:
    static constexpr int maxSteps = 500;
    static constexpr int maxTextLength = 2000;

    // Each log line as it happens: printed and kept in the activity log.
    using Log = std::function<void(const QString &title, const QString &detail)>;

    SimMacros(double waitScale, Log log, QObject *parent = nullptr);

    // Nothing when the path is not a macro path.
    std::optional<SimResponse> handle(const SimRequest &request);

    // The problem with a create or update body, or nothing when it is sound.
    static std::optional<QString> validate(const QJsonObject &body);
    // One step as the run log shows it: "wait seconds=2.5".
    static QString describe(const QJsonObject &step);

private:
    SimResponse list() const;
    SimResponse store(const SimRequest &request, const QString &id);
    SimResponse run(const QString &id);
    SimResponse remove(const QString &id);
    qsizetype indexOf(const QString &id) const;
    void runStep(QJsonObject macro, int step, SimReply reply);

    double m_waitScale;
    Log m_log;
    QJsonArray m_macros;
    int m_nextId = 1;
    int m_nextRun = 1;
};

} // namespace velstrom::sim
