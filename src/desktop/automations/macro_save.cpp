/*
 * Prepares the edited steps for the agent, dropping those that lack their app or game and bringing
 * waits into range.
 */
#include "desktop/automations/macro_save.h"

#include "desktop/automations/macro_steps.h"

#include <algorithm>

namespace velstrom {

double MacroSave::seconds(const QJsonValue &value)
{
    // For example, 0.2 becomes 0.5, 1000 becomes 300, and a value that is no number becomes 1.
    return std::clamp(MacroSteps::numberOf(value).value_or(1.0), minSeconds, maxSeconds);
}

QJsonArray MacroSave::actions(const QList<QJsonObject> &steps)
{
    QJsonArray list;
    for (const QJsonObject &step : steps) {
        const QString type = MacroSteps::textOf(step.value(QLatin1String("type")));
        if (type == u"launch_game") {
            if (MacroSteps::textOf(step.value(QLatin1String("game_id"))).trimmed().isEmpty())
                continue;
        } else if (type == u"launch_app") {
            // The name only decides whether the step is kept; the step itself is sent unchanged.
            QString name = MacroSteps::textOf(step.value(QLatin1String("app_name"))).trimmed();
            if (name.isEmpty())
                name = MacroSteps::textOf(step.value(QLatin1String("path"))).trimmed();
            if (name.isEmpty())
                continue;
        } else if (type == u"wait") {
            // Rebuilt from the seconds alone, so other keys of the old wait step are not sent.
            list.append(MacroSteps::waitStep(seconds(step.value(QLatin1String("seconds")))));
            continue;
        }
        list.append(step);
    }
    return list;
}

} // namespace velstrom
