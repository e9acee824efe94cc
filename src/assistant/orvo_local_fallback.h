#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velstrom {

// Canned answers for when neither the cloud nor the PC agent answers: help,
// live figures from the stats map, a greeting, and the busy notice.
class OrvoLocalFallback {
public:
    static std::optional<QString> tryReply(const QString &text, const QJsonObject &stats);

    static QString helpText();
    static QString greetingText();
    static QString busyText();
};

} // namespace velstrom
