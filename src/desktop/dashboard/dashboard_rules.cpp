/*
 * Turns loosely typed agent JSON and stats maps into the numbers, labels and colours the home page
 * shows. The functions keep no state, and callers pass in the current time, so equal input gives
 * equal output. Numbers go through one tolerant reader that accepts numeric text as well as
 * numbers, and the drive functions fall back from a total size to a percentage.
 */
#include "desktop/dashboard/dashboard_rules.h"

#include "agent/active_session.h"
#include "desktop/library/catalog_text.h"

#include <algorithm>
#include <cmath>

namespace velstrom {

namespace {

// Reads through text, so 42 and " 42 " both give 42. Null, non-numeric, infinite and NaN values
// give nullopt, which lets callers tell "absent" from a real 0.
std::optional<double> number(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double result = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(result))
        return std::nullopt;
    return result;
}

QString amount(double gb)
{
    if (gb >= 1000)
        return QString::number(gb / 1000, 'f', 1) + QStringLiteral(" TB");
    return QString::number(gb, 'f', 0) + QStringLiteral(" GB");
}

} // namespace

std::optional<int> DashboardRules::sessionMinutes(const QJsonObject &session, const QDateTime &now)
{
    // The first key that holds a parsable start wins; an unparsable one only moves the search on
    // to the next key.
    for (const char *key : {"started_at", "start_time", "started", "since"}) {
        const QString text = CatalogText::of(session.value(QLatin1String(key)));
        if (text.isEmpty())
            continue;
        QString iso = text;
        // Only the first space, the one between date and time, becomes a T, which gives the ISO
        // form.
        const qsizetype space = iso.indexOf(u' ');
        if (space >= 0)
            iso[space] = u'T';
        const QDateTime start = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (!start.isValid())
            continue;
        const qint64 minutes = (now.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / 60'000;
        // A start ahead of this clock counts as 0 minutes instead of a negative time.
        return static_cast<int>(std::clamp<qint64>(minutes, 0, 9999));
    }
    for (const char *key : {"elapsed_minutes", "minutes"}) {
        bool ok = false;
        const int minutes = CatalogText::of(session.value(QLatin1String(key))).trimmed().toInt(&ok);
        if (ok)
            return minutes;
    }
    return std::nullopt;
}

QString DashboardRules::runningText(std::optional<int> minutes)
{
    if (!minutes)
        return QStringLiteral("Running now");
    if (*minutes < 60)
        return QStringLiteral("Running for %1m").arg(*minutes);
    // 60 minutes gives "1h 0m", since this branch starts at exactly one hour.
    return QStringLiteral("Running for %1h %2m").arg(*minutes / 60).arg(*minutes % 60);
}

QJsonObject DashboardRules::heroSession(const QJsonObject &runningGame, const QJsonObject &active)
{
    return ActiveSession::isRunning(runningGame) ? runningGame : active;
}

QString DashboardRules::driveLabel(int index, const QVariant &drive)
{
    QString name = drive.isValid() && !drive.isNull() ? drive.toString().trimmed() : QString();
    if (name.isEmpty())
        name = QStringLiteral("?");
    if (index == 0)
        return QStringLiteral("Main Drive (%1)").arg(name);
    if (index == 1)
        return QStringLiteral("Games Drive (%1)").arg(name);
    return QStringLiteral("Drive (%1)").arg(name);
}

double DashboardRules::driveFraction(const QVariantMap &drive)
{
    const auto total = number(drive.value(QStringLiteral("total_gb")));
    // 250 used of 1000 gives 0.25; a missing used figure counts as 0. The total must be above 0
    // before it can divide.
    if (total && *total > 0)
        return std::clamp(number(drive.value(QStringLiteral("used_gb"))).value_or(0) / *total, 0.0, 1.0);
    return std::clamp(percentOf(drive.value(QStringLiteral("percent"))) / 100.0, 0.0, 1.0);
}

QString DashboardRules::driveUsageText(const QVariantMap &drive)
{
    const auto total = number(drive.value(QStringLiteral("total_gb")));
    if (total && *total > 0) {
        const double used = number(drive.value(QStringLiteral("used_gb"))).value_or(0);
        // 512 of 2000 reads "Used: 512 GB / 2.0 TB", as each amount picks its own unit.
        return QStringLiteral("Used: ") + amount(used) + QStringLiteral(" / ") + amount(*total);
    }
    return QStringLiteral("Used: ") + QString::number(driveFraction(drive) * 100, 'f', 0) + u'%';
}

double DashboardRules::percentOf(const QVariant &value)
{
    return number(value).value_or(0);
}

QString DashboardRules::gaugeColor(double percent)
{
    // The tests run from the highest limit down, and both limits are inclusive: 85 takes the first
    // colour, 84.9 and 65 the second.
    if (percent >= 85)
        return QStringLiteral("#E05252");
    if (percent >= 65)
        return QStringLiteral("#E0A030");
    return QStringLiteral("#3DBA6E");
}

} // namespace velstrom
