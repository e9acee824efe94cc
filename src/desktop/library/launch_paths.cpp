/*
 * Turns catalog and history JSON into the agent paths that start something. Games are addressed by
 * launcher and id alone, while apps and history entries share one helper that may pick an
 * executable instead. Each id, launcher or executable is percent-encoded before it joins a path.
 */
#include "desktop/library/launch_paths.h"

#include "agent/agent_endpoints.h"
#include "desktop/library/catalog_text.h"

#include <QUrl>

namespace velstrom {

namespace {

// Ids and launchers come from the catalog: escaped so that a "/" or "?" in
// them cannot reach another agent endpoint.
QString launcherPath(const QString &launcher, const QString &id)
{
    return AgentEndpoints::launch + LaunchPaths::encodeComponent(launcher) + u'/' + LaunchPaths::encodeComponent(id);
}

std::optional<QString> byExeOrId(const QJsonObject &item, const QString &defaultLauncher)
{
    QString launcher = CatalogText::of(item.value(QLatin1String("launcher")));
    if (launcher.isEmpty())
        launcher = defaultLauncher;
    // A JSON null id counts as no id, whatever text it converts to.
    const bool hasId = item.contains(QLatin1String("id")) && !item.value(QLatin1String("id")).isNull();
    const QString id = CatalogText::of(item.value(QLatin1String("id")));
    QString exe = CatalogText::of(item.value(QLatin1String("exe")));
    if (exe.isEmpty())
        exe = CatalogText::of(item.value(QLatin1String("exe_path")));
    // The order of these checks decides the endpoint: a custom id wins over an executable, and an
    // executable wins over any other id. With launcher "steam", id "10" and exe "a b.exe", the
    // result is launchExe followed by "a%20b.exe", and the id is ignored.
    if (launcher == QLatin1String("custom") && hasId && !id.isEmpty())
        return AgentEndpoints::launchCustom + LaunchPaths::encodeComponent(id);
    if (!exe.isEmpty())
        return AgentEndpoints::launchExe + LaunchPaths::encodeComponent(exe);
    if (hasId && !id.isEmpty())
        return launcherPath(launcher, id);
    return std::nullopt;
}

} // namespace

QString LaunchPaths::encodeComponent(const QString &text)
{
    // The encoded bytes are plain ASCII, so the Latin-1 conversion loses nothing: "a/b?c" becomes
    // "a%2Fb%3Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

QString LaunchPaths::forGame(const QJsonObject &game)
{
    const QString id = CatalogText::of(game.value(QLatin1String("id")));
    QString launcher = CatalogText::of(game.value(QLatin1String("launcher")));
    if (launcher.isEmpty())
        launcher = QStringLiteral("steam");
    if (launcher == QLatin1String("custom"))
        return AgentEndpoints::launchCustom + encodeComponent(id);
    return launcherPath(launcher, id);
}

std::optional<QString> LaunchPaths::forApp(const QJsonObject &app)
{
    return byExeOrId(app, QStringLiteral("exe"));
}

std::optional<QString> LaunchPaths::forEntry(const QJsonObject &entry)
{
    return byExeOrId(entry, QStringLiteral("steam"));
}

} // namespace velstrom
