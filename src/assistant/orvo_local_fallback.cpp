/*
 * Picks a ready-made reply to a typed message by testing for keywords in a fixed order: help
 * first, then CPU, RAM and GPU figures from the stats map, then a greeting. The first match wins,
 * and text that matches nothing gets the busy notice. No state is kept between calls.
 */
#include "assistant/orvo_local_fallback.h"

#include "assistant/orvo_chat_types.h"

#include <QStringList>

namespace velstrom {

namespace {

// A stat that comes out as empty text is shown as "--", so the sentence around it keeps its shape.
QString figure(const QJsonObject &stats, const QString &key)
{
    const QString text = orvoTextOf(stats.value(key));
    return text.isEmpty() ? QStringLiteral("--") : text;
}

// The match is case-sensitive, so the words are given in lower case to fit the lowered text from
// tryReply().
bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

} // namespace

QString OrvoLocalFallback::helpText()
{
    return QStringList {QStringLiteral("Local mode (no cloud AI yet):"),
        QStringLiteral("• cpu / ram / gpu — live stats"), QStringLiteral("• open [app] — launch on PC"),
        QStringLiteral("• lock, sleep, restart, wake, mute"), QString(),
        QStringLiteral("Deploy Cloud Functions for full Orvo chat.")}
        .join(QLatin1Char('\n'));
}

QString OrvoLocalFallback::greetingText()
{
    return QStringLiteral("Hey — I'm Orvo in local mode. Cloud AI isn't responding right now. Try \"help\" for quick "
                          "commands, or ask again in a few seconds.");
}

QString OrvoLocalFallback::busyText()
{
    return QStringLiteral("Orvo AI is busy or unreachable right now — this is usually temporary. Try again in a few "
                          "seconds, or use quick commands: help, cpu, ram, open chrome. (Code: VL-AI-001)");
}

std::optional<QString> OrvoLocalFallback::tryReply(const QString &text, const QJsonObject &stats)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return std::nullopt;
    if (t.contains(QLatin1String("help")) || t == QLatin1String("?"))
        return helpText();
    // With an empty stats map, a question about figures goes on to the checks below instead of
    // getting a row of dashes.
    if (!stats.isEmpty()) {
        if (t.contains(QLatin1String("cpu")) && containsAny(t, {"temp", "load", "usage"})) {
            // One arg() call fills both markers in a single pass: figures 18 and 52 give "CPU 18%
            // · temp 52°".
            return QStringLiteral("CPU %1% · temp %2°")
                .arg(figure(stats, QStringLiteral("cpu")), figure(stats, QStringLiteral("cpu_temp")));
        }
        if (containsAny(t, {"ram", "memory"})) {
            return QStringLiteral("RAM %1% (%2/%3 GB)")
                .arg(figure(stats, QStringLiteral("ram")), figure(stats, QStringLiteral("ram_used")),
                    figure(stats, QStringLiteral("ram_total")));
        }
        if (t.contains(QLatin1String("gpu"))) {
            return QStringLiteral("GPU %1% · temp %2°")
                .arg(figure(stats, QStringLiteral("gpu_usage")), figure(stats, QStringLiteral("gpu_temp")));
        }
    }
    if (containsAny(t, {"hello", "hi", "hey"}))
        return greetingText();
    // The caller therefore gets nullopt for blank text only.
    return busyText();
}

} // namespace velstrom
