#pragma once

#include "core/errors/velstrom_error_code.h"

#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>
#include <string>

namespace velstrom {

// Replacements for a row's texts; a null string means "use the row's".
struct ErrorOverrides {
    QString title;
    QString action;
    QString technical;
};

// A user-facing failure: support code, localized title, what to do next, and
// the raw detail for support, which is never the headline.
class VelstromError : public std::exception {
public:
    VelstromError();

    static VelstromError fromCode(const QString &code, const QString &technical = {});
    static VelstromError fromCode(const QString &code, const ErrorOverrides &overrides);

    // Classifies whatever was caught; fallbackCode applies when nothing more
    // specific matches. Never throws.
    static VelstromError fromAny(const std::exception_ptr &error, const QString &fallbackCode = ErrorCodes::generic);
    // The same rules for an error that only exists as text.
    static VelstromError fromText(const QString &text, const QString &fallbackCode = ErrorCodes::generic);

    // "VL-RELAY-001" when a body that should be JSON is an HTML page.
    static std::optional<VelstromError> fromNonJsonBody(const QString &body);
    static std::optional<VelstromError> fromNonJsonBody(const QByteArray &body);

    QString code() const { return m_code; }
    QString title() const { return m_title; }
    QString action() const { return m_action; }
    // Null when there is none.
    QString technical() const { return m_technical; }
    bool hasTechnical() const { return !m_technical.isNull(); }

    // Title, a blank, action.
    QString userMessage() const;

    // code, title, action, technical: for views.
    QVariantMap toVariantMap() const;

    const char *what() const noexcept override { return m_what.c_str(); }

private:
    VelstromError(QString code, QString title, QString action, QString technical);

    QString m_code;
    QString m_title;
    QString m_action;
    QString m_technical;
    std::string m_what;
};

} // namespace velstrom
