// "createDiscordAuthSession" and "discordAuthStatus": no ID token; the
// session id is the caller's only credential.
#include "discord_standin.h"

namespace velstrom::devcloud {

void registerDiscordFunctions(FunctionRegistry &registry, DiscordStandin &standin)
{
    registry.add({QStringLiteral("createDiscordAuthSession"), "POST", true, [&standin](FunctionContext &context) {
                      // The two values part ways here: state travels in the authorize URL, while
                      // sessionId goes only into the answer, for later status calls.
                      const DiscordStandin::Created created = standin.createSession();
                      const QString authUrl = QStringLiteral("%1/%2/authorize?state=%3")
                                                  .arg(context.origin, DiscordStandin::routeSegment(), created.state);
                      return FunctionResult::success(
                          {{QStringLiteral("sessionId"), created.sessionId}, {QStringLiteral("authUrl"), authUrl}});
                  }});
    registry.add({QStringLiteral("discordAuthStatus"), "GET", true, [&standin](FunctionContext &context) {
                      return standin.status(context.request.queryValue(QStringLiteral("session")));
                  }});
}

} // namespace velstrom::devcloud
