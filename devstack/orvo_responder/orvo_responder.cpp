/*
 * Builds fixed-form assistant answers from a request body without calling a model. question()
 * picks the text to answer, asksForStats() and asksToSearch() sort it by whole-word matches, and
 * answer() assembles the JSON reply from that choice. OrvoMode::parse() separately turns a short
 * text into the way the assistant should behave. Nothing is kept between calls, so the same input
 * gives the same answer.
 */
#include "orvo_responder.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace velstrom::devstack {

namespace {

QString figure(const QJsonObject &stats, const QString &key)
{
    const QJsonValue value = stats.value(key);
    // Whole numbers print without decimals and others with one: 42 gives "42" and 42.25 gives one
    // decimal place. Non-empty strings pass as they are, and a missing or other value becomes
    // "--".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'f', value.toDouble() == qRound(value.toDouble()) ? 0 : 1);
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return QStringLiteral("--");
}

QString quoted(const QString &question)
{
    const QString simple = question.simplified();
    // 199 characters plus the ellipsis keep the quote at 200 at most.
    return simple.size() > 200 ? simple.left(199) + QStringLiteral("…") : simple;
}

} // namespace

std::optional<OrvoMode> OrvoMode::parse(const QString &text)
{
    if (text == QStringLiteral("ok"))
        return OrvoMode {};
    if (text == QStringLiteral("stall"))
        return OrvoMode {200, true};
    bool ok = false;
    const int status = text.toInt(&ok);
    // Only error statuses count as a failure mode: "503" is taken, while "200", "399" and "abc"
    // yield nothing.
    if (ok && status >= 400 && status <= 599)
        return OrvoMode {status, false};
    return std::nullopt;
}

QString OrvoResponder::question(const QJsonObject &body)
{
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    // Walking from the end finds the newest user turn first. Its text is returned even when blank;
    // older turns are not tried instead.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const QJsonObject message = messages.at(i).toObject();
        if (message.value(QStringLiteral("role")).toString() == QStringLiteral("user"))
            return message.value(QStringLiteral("text")).toString().trimmed();
    }
    return {};
}

bool OrvoResponder::asksForStats(const QString &question)
{
    // The word boundaries keep "program" from matching "ram".
    static const QRegularExpression words(QStringLiteral("\\b(cpu|gpu|ram|memory|temp|temperature|stats?)\\b"));
    return words.match(question.toLower()).hasMatch();
}

bool OrvoResponder::asksToSearch(const QString &question)
{
    static const QRegularExpression words(QStringLiteral("\\b(search|news|latest|today|weather|price|google)\\b"));
    return words.match(question.toLower()).hasMatch();
}

QJsonObject OrvoResponder::answer(const QString &question, const QString &modelLabel, const QString &provider,
    const std::optional<QJsonObject> &stats)
{
    QString reply = QStringLiteral("You asked: “%1”").arg(quoted(question));
    QJsonObject result {{QStringLiteral("ok"), true}, {QStringLiteral("model_label"), modelLabel},
        {QStringLiteral("provider"), provider}};
    // Stats are tested before search, so "latest gpu price" gets the PC's figures and no source.
    if (asksForStats(question)) {
        result.insert(QStringLiteral("tools_used"), true);
        if (stats) {
            // The six values go in through one arg() call on this literal alone, so a percent sign
            // in the quoted question or in a figure is not taken for a placeholder.
            reply += QStringLiteral("\n\n**Your PC right now**\n\n- CPU: %1% · %2°\n- RAM: %3% (%4/%5 GB)\n- GPU: %6%")
                         .arg(figure(*stats, QStringLiteral("cpu")), figure(*stats, QStringLiteral("cpu_temp")),
                             figure(*stats, QStringLiteral("ram")), figure(*stats, QStringLiteral("ram_used")),
                             figure(*stats, QStringLiteral("ram_total")), figure(*stats, QStringLiteral("gpu_usage")));
        } else {
            reply += QStringLiteral("\n\nI could not read your PC's figures just now.");
        }
    } else if (asksToSearch(question)) {
        const QString uri = QStringLiteral("https://example.com/velstrom/notes");
        reply += QStringLiteral("\n\nI searched the web: the [Velstrom notes](%1) cover this.").arg(uri);
        result.insert(QStringLiteral("web_search"), true);
        result.insert(QStringLiteral("sources"),
            QJsonArray {QJsonObject {
                {QStringLiteral("title"), QStringLiteral("Velstrom notes")}, {QStringLiteral("uri"), uri}}});
    } else {
        reply += QStringLiteral("\n\nThis is the development assistant: it repeats your question so a conversation "
                                "can be followed end to end.");
    }
    result.insert(QStringLiteral("reply"), reply);
    return result;
}

} // namespace velstrom::devstack
