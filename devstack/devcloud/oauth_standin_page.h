#pragma once

#include "http_types.h"

#include <QHash>
#include <QString>

namespace velstrom::devcloud {

// Plain HTML for the sign-in stand-ins' browser pages (no scripts).
namespace standin_page {

// A whole page; `bodyHtml` is trusted markup, every outside value in it must
// already be escaped with escape().
HttpServerResponse html(int status, const QString &title, const QString &bodyHtml);
QString escape(const QString &text);
// An <input> row with a label; the value is escaped here.
QString textField(const QString &label, const QString &name, const QString &value);
QString hiddenField(const QString &name, const QString &value);
// The fields of an application/x-www-form-urlencoded body.
QHash<QString, QString> formFields(const HttpServerRequest &request);
// A random URL-safe text with `bytes` bytes of entropy.
QString randomToken(int bytes = 24);

} // namespace standin_page
} // namespace velstrom::devcloud
