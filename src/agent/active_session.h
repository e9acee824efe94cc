#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velstrom {

// Reads a session record of the agent ("/sessions" active entry, running game).
class ActiveSession {
public:
    static QString type(const QJsonObject &session);
    static bool isGame(const QJsonObject &session);
    static bool isRunning(const QJsonObject &session);
    static QString name(const QJsonObject &session);
    static std::optional<qint64> pid(const QJsonObject &session);
};

} // namespace velstrom
