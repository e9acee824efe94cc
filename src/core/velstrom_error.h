#pragma once

#include <QString>

#include <exception>
#include <string>

namespace velstrom {

// A user-facing failure with a support code such as "VL-RELAY-001" and the
// technical detail behind it. The full code table with titles and actions
// lives beside the string tables; this type only carries the values.
class VelstromError : public std::exception {
public:
    VelstromError(QString code, QString technical = {});

    static VelstromError fromCode(const QString &code, const QString &technical = {});

    QString code() const { return m_code; }
    QString technical() const { return m_technical; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code;
    QString m_technical;
    std::string m_what;
};

namespace ErrorCodes {
inline const QString relayHtml = QStringLiteral("VL-RELAY-001");
} // namespace ErrorCodes

} // namespace velstrom
