/*
 * Presents a macro's steps to the view as a flat list and applies the user's edits to them. Each
 * step stays a JSON object, and the roles are worked out from it and from the app and game catalog
 * on request. An edit of one row copies its step, changes the copy and passes it to replace(),
 * which stores it and notifies the view. Changes to the row order also announce new step keys,
 * because a key contains the row number.
 */
#include "desktop/automations/macro_step_list_model.h"

#include "desktop/automations/macro_steps.h"

#include <algorithm>

namespace velstrom {

namespace {

QString field(const QJsonObject &step, const char *key)
{
    return MacroSteps::textOf(step.value(QLatin1String(key)));
}

} // namespace

MacroStepListModel::MacroStepListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int MacroStepListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> MacroStepListModel::roleNames() const
{
    // These names are what QML delegates bind to, so a renamed one has to be changed there as
    // well.
    return {{StepKeyRole, "stepKey"}, {TypeRole, "type"}, {TypeIndexRole, "typeIndex"}, {ParamRole, "param"},
        {WaitIndexRole, "waitIndex"}, {AppNameRole, "appName"}, {AppChoicesRole, "appChoices"},
        {GameIndexRole, "gameIndex"}, {UrlRole, "url"}, {NotifyTextRole, "notifyText"}};
}

QString MacroStepListModel::stepKey(int row, const QJsonObject &step)
{
    // A wait step in row 2 gets "step-2-wait", so its key changes with its position and with its
    // type.
    return QStringLiteral("step-%1-%2").arg(row).arg(field(step, "type"));
}

// Tells the view which input a row needs; a type outside this list, known or not, gives "none".
QString MacroStepListModel::paramKind(const QJsonObject &step)
{
    const QString type = field(step, "type");
    for (const char *kind : {"wait", "launch_app", "launch_game", "open_url", "notify"}) {
        if (type == QLatin1String(kind))
            return type;
    }
    return QStringLiteral("none");
}

QVariant MacroStepListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !valid(index.row()))
        return {};
    const QJsonObject &step = m_steps.at(index.row());
    switch (role) {
    case StepKeyRole:
        return stepKey(index.row(), step);
    case TypeRole:
        return field(step, "type");
    case TypeIndexRole:
        return MacroSteps::typeIndex(field(step, "type"));
    case ParamRole:
        return paramKind(step);
    case WaitIndexRole:
        return MacroSteps::waitChoiceIndex(step);
    case AppNameRole:
        return field(step, "app_name");
    case AppChoicesRole:
        // Only app rows need the list; it is built when a row asks.
        return paramKind(step) == u"launch_app" ? MacroCatalog::appChoices(m_apps, field(step, "app_name"))
                                                : QStringList();
    case GameIndexRole:
        return MacroCatalog::gameIndex(m_games, field(step, "game_id"));
    case UrlRole:
        return field(step, "url");
    case NotifyTextRole:
        return field(step, "body");
    default:
        return {};
    }
}

void MacroStepListModel::setSteps(QList<QJsonObject> steps)
{
    // The number of rows may change along with their contents, so the view is told to start over.
    beginResetModel();
    m_steps = std::move(steps);
    endResetModel();
    Q_EMIT countChanged();
}

void MacroStepListModel::setCatalog(QList<MacroApp> apps, QList<MacroGame> games)
{
    m_apps = std::move(apps);
    m_games = std::move(games);
    Q_EMIT catalogChanged();
    // Without steps the last index would be row -1. Just the two roles that depend on the catalog
    // are refreshed.
    if (!m_steps.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {AppChoicesRole, GameIndexRole});
}

QStringList MacroStepListModel::typeLabels() const
{
    return MacroSteps::typeLabels();
}

QStringList MacroStepListModel::waitLabels() const
{
    QStringList labels;
    // Keeps the order of waitChoices(), since chooseWait() takes a position in that list.
    for (const int seconds : MacroSteps::waitChoices())
        labels << QString::number(seconds) + QStringLiteral(" seconds");
    return labels;
}

QStringList MacroStepListModel::gameLabels() const
{
    return MacroCatalog::gameLabels(m_games);
}

// The row must already be checked by the caller.
void MacroStepListModel::replace(int row, QJsonObject step)
{
    m_steps[row] = std::move(step);
    const QModelIndex changed = index(row);
    // Naming no roles marks them all as changed, which a new type needs: it alters the key, the
    // type index and the kind of input together.
    Q_EMIT dataChanged(changed, changed);
}

void MacroStepListModel::keysChangedFrom(int row)
{
    // After the last of three rows is removed, row is 2 and so is the count: nothing follows it,
    // and nothing is announced.
    if (row < count())
        Q_EMIT dataChanged(index(row), index(count() - 1), {StepKeyRole});
}

void MacroStepListModel::setType(int row, int typeIndex)
{
    // An index outside the type list leaves the step as it was.
    if (!valid(row) || typeIndex < 0 || typeIndex >= MacroSteps::types().size())
        return;
    replace(row, MacroSteps::changeType(m_steps.at(row), MacroSteps::types().at(typeIndex)));
}

void MacroStepListModel::chooseWait(int row, int choiceIndex)
{
    if (!valid(row) || choiceIndex < 0 || choiceIndex >= MacroSteps::waitChoices().size())
        return;
    QJsonObject step = m_steps.at(row);
    step.insert(QStringLiteral("seconds"), MacroSteps::waitChoices().at(choiceIndex));
    replace(row, step);
}

void MacroStepListModel::chooseApp(int row, const QString &name)
{
    if (!valid(row))
        return;
    QJsonObject step = m_steps.at(row);
    step.insert(QStringLiteral("app_name"), name);
    // Both keys get the choice, so an old path does not outlive it; saving falls back to the path
    // when app_name is empty.
    step.insert(QStringLiteral("path"), name);
    replace(row, step);
}

void MacroStepListModel::chooseGame(int row, int gameIndex)
{
    // The upper bound is included because 0 means no game: with 3 games, 0 to 3 are valid.
    if (!valid(row) || gameIndex < 0 || gameIndex > m_games.size())
        return;
    // Built from scratch, so nothing of the previous game remains. With index 0 the empty game_id
    // stays, and saving leaves the step out.
    QJsonObject step {{QStringLiteral("type"), QStringLiteral("launch_game")}, {QStringLiteral("launcher"), QString()},
        {QStringLiteral("game_id"), QString()}, {QStringLiteral("game_name"), QString()}};
    if (gameIndex > 0) {
        const MacroGame &game = m_games.at(gameIndex - 1);
        step.insert(QStringLiteral("launcher"), game.launcher.isEmpty() ? QStringLiteral("steam") : game.launcher);
        step.insert(QStringLiteral("game_id"), game.id);
        step.insert(QStringLiteral("game_name"), game.name);
    }
    replace(row, step);
}

void MacroStepListModel::setUrl(int row, const QString &url)
{
    if (!valid(row))
        return;
    QJsonObject step = m_steps.at(row);
    step.insert(QStringLiteral("url"), url);
    replace(row, step);
}

void MacroStepListModel::setNotifyText(int row, const QString &text)
{
    if (!valid(row))
        return;
    QJsonObject step = m_steps.at(row);
    const QString title = field(step, "title");
    step.insert(QStringLiteral("body"), text);
    // A title the step already has is kept; the default fills in only for an empty one.
    step.insert(QStringLiteral("title"), title.isEmpty() ? QStringLiteral("Velstrom") : title);
    replace(row, step);
}

void MacroStepListModel::append()
{
    const int row = count();
    beginInsertRows({}, row, row);
    // Starts as an app step with no app, which saving leaves out until one is chosen.
    m_steps.append(
        QJsonObject {{QStringLiteral("type"), QStringLiteral("launch_app")}, {QStringLiteral("app_name"), QString()}});
    endInsertRows();
    Q_EMIT countChanged();
}

void MacroStepListModel::remove(int row)
{
    if (!valid(row))
        return;
    beginRemoveRows({}, row, row);
    m_steps.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged();
    // The rows after the removed one have moved up by one, so their keys are different now.
    keysChangedFrom(row);
}

void MacroStepListModel::move(int from, int to)
{
    // "to" is a gap between rows counted before the move, so count() is allowed and means the end.
    if (!valid(from) || to < 0 || to > count())
        return;
    // Taking the row out shifts later gaps down by one: moving row 1 to gap 4 puts it in row 3,
    // while moving row 3 to gap 1 puts it in row 1.
    const int target = to > from ? to - 1 : to;
    // The gaps just before and just after the row both end here; beginMoveRows() does not accept a
    // move onto itself.
    if (target == from)
        return;
    // The view's destination is the row the moved one goes before, counted before the move.
    beginMoveRows({}, from, from, {}, target > from ? target + 1 : target);
    m_steps.move(from, target);
    endMoveRows();
    // Rows above the smaller position keep their numbers; the keys from there on are announced
    // again.
    keysChangedFrom(std::min(from, target));
}

} // namespace velstrom
