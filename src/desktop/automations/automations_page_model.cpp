/*
 * Loads the agent's macros, apps and games and lets the page run, delete or edit a macro by its
 * row index. A reload request, a delete and the editor's saved signal all lead to load(), where a
 * serial number makes an older load give way to a newer one. The macros stay as the JSON objects
 * received; the cards are derived from them in the same order, so a card's position is the index
 * the other methods take. Objects needed after a request are held through QPointer, because they
 * may be destroyed while it is out.
 */
#include "desktop/automations/automations_page_model.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "core/l10n/velstrom_strings.h"
#include "desktop/automations/macro_steps.h"
#include "ui/velstrom_toast.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QPointer>

namespace velstrom {

namespace {

// Not owned: setInstance() fills it, create() hands it to QML, and the destructor empties it.
AutomationsPageModel *s_instance = nullptr;

QString text(const QString &key, const StringParams &params = {})
{
    return VelstromStrings::current().tr(key, params);
}

} // namespace

AutomationsPageModel::AutomationsPageModel(AgentApi *api, VelstromToast *toasts, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_toasts(toasts)
    , m_editor(api, toasts)
{
    // The list is read again after a save rather than patched here, so the cards come from the
    // agent's own answer.
    connect(&m_editor, &MacroEditorModel::saved, this, &AutomationsPageModel::reload);
}

AutomationsPageModel::~AutomationsPageModel()
{
    // The check keeps a model that is being destroyed from unhooking another one set after it.
    if (s_instance == this)
        s_instance = nullptr;
}

void AutomationsPageModel::setInstance(AutomationsPageModel *instance)
{
    s_instance = instance;
}

AutomationsPageModel *AutomationsPageModel::create(QQmlEngine *, QJSEngine *)
{
    // setInstance() has to come before QML first asks for the singleton; this check is active in
    // debug builds only.
    Q_ASSERT_X(
        s_instance, "AutomationsPageModel::create", "the composition root makes the page's model before QML loads");
    // The QML engine would otherwise take ownership of the returned object and delete it along
    // with itself.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QString AutomationsPageModel::displayName(const QJsonObject &macro)
{
    const QString name = MacroSteps::textOf(macro.value(QLatin1String("name")));
    return name.isEmpty() ? QStringLiteral("Macro") : name;
}

QVariantList AutomationsPageModel::macroCards() const
{
    QVariantList cards;
    cards.reserve(m_macros.size());
    for (const QJsonValue &value : m_macros) {
        const QJsonObject macro = value.toObject();
        // hasId tells the page whether run, edit and delete can do something: each of them ignores
        // a macro whose id is empty.
        cards.append(QVariantMap {{QStringLiteral("name"), displayName(macro)},
            {QStringLiteral("description"), MacroSteps::textOf(macro.value(QLatin1String("description"))).trimmed()},
            {QStringLiteral("summary"), MacroSteps::summary(macro.value(QLatin1String("actions")))},
            {QStringLiteral("hasId"), !MacroSteps::textOf(macro.value(QLatin1String("id"))).isEmpty()}});
    }
    return cards;
}

void AutomationsPageModel::setLoading(bool loading)
{
    // m_loading starts as true, so the first load() announces no change until it ends.
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

// The path is taken by value so that it lives in the coroutine's frame while the request is out.
QCoro::Task<HttpResponse> AutomationsPageModel::fetch(QString path)
{
    co_return co_await m_api->getFirst(path, catalogTimeout);
}

QCoro::Task<> AutomationsPageModel::load()
{
    QPointer<AutomationsPageModel> self(this);
    // If load 1 is still waiting when a reload makes the serial 2, load 1 finds 1 != 2 on resuming
    // and stops, leaving the lists and the loading flag to load 2.
    const int serial = ++m_loadSerial;
    setLoading(true);
    // Stays unset when the request or its answer fails, which keeps the old cards; an empty array
    // from the agent is a real value and clears them.
    std::optional<QJsonArray> macros;
    try {
        const HttpResponse response = co_await m_api->getFirst(AgentEndpoints::macros, listTimeout);
        const QJsonValue list = QJsonDocument::fromJson(response.body).object().value(QLatin1String("macros"));
        if (response.status == 200 && list.isArray()) {
            QJsonArray maps;
            for (const QJsonValue &entry : list.toArray()) {
                if (entry.isObject())
                    maps.append(entry);
            }
            macros = maps;
        }
    } catch (const std::exception &) {
    }
    // The pointer is tested first, since m_loadSerial may be read only while the model still
    // exists.
    if (!self || serial != m_loadSerial)
        co_return;
    if (macros) {
        m_macros = *macros;
        Q_EMIT macrosChanged();
    }

    QList<MacroApp> apps;
    QList<MacroGame> games;
    try {
        // Both requests are under way before either is awaited.
        QCoro::Task<HttpResponse> appsRequest = fetch(AgentEndpoints::apps);
        QCoro::Task<HttpResponse> gamesRequest = fetch(AgentEndpoints::games);
        // Both answers are in before either is parsed: a request that throws leaves both lists
        // empty, while a status other than 200 empties only its own.
        const HttpResponse appsAnswer = co_await std::move(appsRequest);
        const HttpResponse gamesAnswer = co_await std::move(gamesRequest);
        if (appsAnswer.status == 200)
            apps = MacroCatalog::apps(appsAnswer.body);
        if (gamesAnswer.status == 200)
            games = MacroCatalog::games(gamesAnswer.body);
    } catch (const std::exception &) {
        apps.clear();
        games.clear();
    }
    if (!self || serial != m_loadSerial)
        co_return;
    m_apps = apps;
    m_games = games;
    // Handed on here as well as in openEditor(), so an editor opened before the catalog arrived
    // still gets its choices.
    m_editor.steps().setCatalog(m_apps, m_games);
    setLoading(false);
}

// A bad index gives an empty object and so an empty id, which is how run(), remove() and edit()
// come to ignore it.
QJsonObject AutomationsPageModel::macroAt(int index) const
{
    return index >= 0 && index < m_macros.size() ? m_macros.at(index).toObject() : QJsonObject();
}

QString AutomationsPageModel::idAt(int index) const
{
    return MacroSteps::textOf(macroAt(index).value(QLatin1String("id")));
}

QCoro::Task<> AutomationsPageModel::run(int index)
{
    // The index is turned into an id before the request, because a reload may replace m_macros in
    // the meantime.
    const QString id = idAt(index);
    if (id.isEmpty())
        co_return;
    // Only the toasts are watched: nothing of this model is used once the request has been
    // answered.
    QPointer<VelstromToast> toasts(m_toasts);
    if (toasts)
        toasts->info(text(QStringLiteral("running_macro"), {{QStringLiteral("name"), displayName(macroAt(index))}}));
    // Unset means that the request threw; any answer, good or bad, leaves its status here.
    std::optional<int> status;
    try {
        status = (co_await m_api->postFirst(
                      AgentEndpoints::withId(AgentEndpoints::macrosRun, id), std::nullopt, runTimeout))
                     .status;
    } catch (const std::exception &) {
    }
    if (!toasts)
        co_return;
    if (!status)
        toasts->userError(text(QStringLiteral("could_not_run_macro")));
    else if (*status == 200)
        toasts->success(text(QStringLiteral("macro_completed")));
    else
        toasts->userError(text(QStringLiteral("macro_failed")));
}

QCoro::Task<> AutomationsPageModel::remove(int index)
{
    const QString id = idAt(index);
    if (id.isEmpty())
        co_return;
    QPointer<AutomationsPageModel> self(this);
    bool failed = false;
    try {
        // Any answer counts: the reload shows what the agent kept.
        co_await m_api->deleteFirst(AgentEndpoints::withId(AgentEndpoints::macrosDelete, id));
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed && m_toasts)
        m_toasts->userError(QStringLiteral("Could not delete"));
    // Runs after a failed delete too, so the cards are asked for anew either way.
    co_await load();
}

void AutomationsPageModel::reload()
{
    // The caller does not wait: the empty continuation lets the task run on by itself.
    load().then([] {});
}

void AutomationsPageModel::requestRun(int index)
{
    run(index).then([] {});
}

void AutomationsPageModel::confirmRemove(int index)
{
    remove(index).then([] {});
}

void AutomationsPageModel::openEditor(const QJsonObject &macro)
{
    // The catalog goes in before the steps, so new rows find their app and game choices at once.
    m_editor.steps().setCatalog(m_apps, m_games);
    m_editor.open(macro);
}

void AutomationsPageModel::edit(int index)
{
    // A macro without an id would open in create mode, and saving it would add a second macro
    // instead of changing this one.
    if (!idAt(index).isEmpty())
        openEditor(macroAt(index));
}

void AutomationsPageModel::createNew()
{
    openEditor({});
}

void AutomationsPageModel::createFromTemplate()
{
    QJsonArray steps;
    for (const QJsonObject &step : MacroSteps::gamingSteps(false))
        steps.append(step);
    // No id is given, so the editor opens in create mode and its save goes to the create endpoint.
    openEditor({{QStringLiteral("name"), QStringLiteral("Gaming")},
        {QStringLiteral("description"), QStringLiteral("Wake → unlock → Discord → Steam")},
        {QStringLiteral("actions"), steps}});
}

} // namespace velstrom
