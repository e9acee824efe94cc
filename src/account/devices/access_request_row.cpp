/*
 * Turns one access request from JSON into a row with display texts, then into the variant map
 * handed on for display. fromJson cleans the fields once, and title and subtitle rely on that by
 * testing only for empty strings.
 */
#include "account/devices/access_request_row.h"

#include <QJsonValue>

namespace velstrom {

namespace {

// Numbers and booleans are turned to text; absent values read as "".
QString textOf(const QJsonValue &value)
{
    // Null, arrays and objects also end as an empty string.
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return {};
}

} // namespace

AccessRequestRow AccessRequestRow::fromJson(const QJsonObject &request)
{
    AccessRequestRow row;
    // Unlike the display fields, the id is not trimmed and keeps the text it came with.
    row.id = textOf(request.value(QLatin1String("id")));
    row.requesterName = textOf(request.value(QLatin1String("requesterName"))).trimmed();
    row.requesterEmail = textOf(request.value(QLatin1String("requesterEmail"))).trimmed();
    // The backend sends "" for a request that named no device.
    row.deviceName = textOf(request.value(QLatin1String("deviceName"))).trimmed();
    if (row.deviceName.isEmpty())
        row.deviceName = QStringLiteral("Phone");
    return row;
}

QString AccessRequestRow::title() const
{
    if (!requesterName.isEmpty())
        return requesterName;
    if (!requesterEmail.isEmpty())
        return requesterEmail;
    return QStringLiteral("Another account");
}

QString AccessRequestRow::subtitle() const
{
    // The email appears here only when the name has taken the title, so it is never shown twice.
    // With an email but no name, the title is the email and the subtitle just the device.
    if (!requesterName.isEmpty() && !requesterEmail.isEmpty())
        return requesterEmail + QStringLiteral(" · ") + deviceName;
    return deviceName;
}

QVariantMap AccessRequestRow::toVariantMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title()},
        {QStringLiteral("subtitle"), subtitle()},
        {QStringLiteral("enabled"), actionable()},
    };
}

} // namespace velstrom
