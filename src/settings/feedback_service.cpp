/*
 * Turns a feedback form into one JSON record and hands it to the database client. Submission runs
 * in a fixed order: the form's rules, then whether sending is configured, then the body with its
 * context lines, and last the insert under a timeout. Failed rules and failed inserts come back as
 * a text for the user. The context lines draw on optional dependencies, which are tested for
 * presence before use.
 */
#include "settings/feedback_service.h"

#include "account/device_config.h"
#include "cloud/feedback_client.h"
#include "core/app_version_info.h"
#include "core/build_info.h"
#include "core/preferences.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <exception>

namespace velstrom {

FeedbackService::FeedbackService(Deps deps)
    : m_deps(std::move(deps))
{
}

bool FeedbackService::validEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(email).hasMatch();
}

std::optional<QString> FeedbackService::validate(const QString &email, const QString &title, const QString &type)
{
    // The first failing rule wins, so a missing title hides a bad email. A blank email passes
    // because it is optional.
    if (title.trimmed().isEmpty())
        return titleMissing;
    const QString trimmedEmail = email.trimmed();
    if (!trimmedEmail.isEmpty() && !validEmail(trimmedEmail))
        return emailInvalid;
    if (!types.contains(type))
        return QStringLiteral("Choose a feedback type");
    return std::nullopt;
}

QString FeedbackService::contextBlock() const
{
    // The two empty strings join into two line feeds, leaving a blank line between the user's text
    // and "--". submit() trims them off when there are no details.
    QStringList lines = {
        QString(),
        QString(),
        QStringLiteral("--"),
        QStringLiteral("Platform: windows"),
        QStringLiteral("App: v") + BuildInfo::version() + QStringLiteral(" \u00b7 ") + AppVersionInfo::displayLabel(),
        QStringLiteral("Build: ") + BuildInfo::buildNumber(),
        QStringLiteral("Git: ") + BuildInfo::sourceRevision(),
        QStringLiteral("Branch: ") + BuildInfo::branch(),
        QStringLiteral("Built: ") + BuildInfo::buildTime(),
        QStringLiteral("Device: ") + (m_deps.deviceName ? m_deps.deviceName() : QString()),
        QStringLiteral("PC: ")
            + (m_deps.deviceConfig ? m_deps.deviceConfig->getMainPc().value(QStringLiteral("name")) : QString()),
    };
    if (m_deps.prefs) {
        const QString hostname = m_deps.prefs->jsonObject(QStringLiteral("system_info"))
                                     .value_or(QJsonObject())
                                     .value(QStringLiteral("hostname"))
                                     .toString();
        if (!hostname.isEmpty())
            lines << QStringLiteral("PC hostname: ") + hostname;
    }
    return lines.join(u'\n');
}

// The strings are taken by value so that they live in the coroutine's frame across the co_await.
QCoro::Task<FeedbackResult> FeedbackService::submit(QString details, QString email, QString title, QString type)
{
    if (const std::optional<QString> problem = validate(email, title, type))
        co_return FeedbackResult {false, *problem};
    if (!m_deps.configured || !m_deps.client)
        co_return FeedbackResult {false, notConfigured};

    const QString trimmedDetails = details.trimmed();
    const QString context = contextBlock();
    QJsonObject record {
        {QStringLiteral("title"), title.trimmed()},
        {QStringLiteral("body"), trimmedDetails.isEmpty() ? context.trimmed() : trimmedDetails + context},
        {QStringLiteral("type"), type},
        {QStringLiteral("status"), QStringLiteral("new")},
        {QStringLiteral("votes"), 0},
    };
    const QString trimmedEmail = email.trimmed();
    // A blank email is left out of the record, not stored as an empty string.
    if (!trimmedEmail.isEmpty())
        record.insert(QStringLiteral("email"), trimmedEmail);
    try {
        const FeedbackInsertResult result = co_await m_deps.client->insert(record, m_deps.timeout);
        // An insert that answers with a failure shows sendFailed; an exception shows noConnection.
        if (result.ok())
            co_return FeedbackResult {true, {}};
        co_return FeedbackResult {false, sendFailed};
    } catch (const std::exception &) {
        co_return FeedbackResult {false, noConnection};
    }
}

} // namespace velstrom
