/*
 * Holds the draft of one macro and sends it to the agent in one request. open() fills the fields
 * and the step list, the setters and the step model change them, and save() checks the draft,
 * posts it, closes the editor and emits saved(). The id taken in open() decides between update and
 * create, as well as the title and the button label.
 */
#include "desktop/automations/macro_editor_model.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "desktop/automations/macro_save.h"
#include "desktop/automations/macro_steps.h"
#include "ui/velstrom_toast.h"

#include <QPointer>

namespace velstrom {

MacroEditorModel::MacroEditorModel(AgentApi *api, VelstromToast *toasts, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_toasts(toasts)
{
}

void MacroEditorModel::open(const QJsonObject &macro)
{
    m_id = MacroSteps::textOf(macro.value(QLatin1String("id")));
    setName(MacroSteps::textOf(macro.value(QLatin1String("name"))));
    setDescription(MacroSteps::textOf(macro.value(QLatin1String("description"))));
    m_steps.setSteps(MacroSteps::editableSteps(macro.value(QLatin1String("actions"))));
    setSaving(false);
    m_open = true;
    // Emitted even when the editor was already open, because editMode, title and saveLabel also
    // depend on this signal.
    Q_EMIT openChanged();
}

QString MacroEditorModel::title() const
{
    return editMode() ? QStringLiteral("Edit automation") : QStringLiteral("New automation");
}

QString MacroEditorModel::saveLabel() const
{
    return editMode() ? QStringLiteral("Save") : QStringLiteral("Create");
}

void MacroEditorModel::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void MacroEditorModel::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description;
    Q_EMIT descriptionChanged();
}

void MacroEditorModel::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

void MacroEditorModel::applyGamingTemplate()
{
    // A name the user has typed is kept; the description and the steps are replaced.
    if (m_name.trimmed().isEmpty())
        setName(QStringLiteral("Gaming"));
    setDescription(QStringLiteral("Wake → unlock → Discord → Steam → optional game"));
    m_steps.setSteps(MacroSteps::gamingSteps(true));
}

void MacroEditorModel::close()
{
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT openChanged();
}

void MacroEditorModel::toastError(const QString &message)
{
    if (m_toasts)
        m_toasts->userError(message);
}

QCoro::Task<bool> MacroEditorModel::save()
{
    // Refuses a second save while one is out, so a double click does not post the macro twice.
    if (m_saving)
        co_return false;
    const QString name = m_name.trimmed();
    if (name.isEmpty()) {
        toastError(QStringLiteral("Name required"));
        co_return false;
    }
    // The check below counts the steps that would be sent: a draft holding just one app step with
    // no app chosen counts as empty.
    const QJsonArray actions = MacroSave::actions(m_steps.steps());
    if (actions.isEmpty()) {
        toastError(QStringLiteral("Add at least one step"));
        co_return false;
    }
    const QJsonObject body {{QStringLiteral("name"), name}, {QStringLiteral("description"), m_description.trimmed()},
        {QStringLiteral("actions"), actions}};
    const QString path
        = editMode() ? AgentEndpoints::withId(AgentEndpoints::macrosUpdate, m_id) : AgentEndpoints::macrosCreate;
    // The editor may be destroyed while the request is out, so this is tested before a member is
    // touched again.
    QPointer<MacroEditorModel> self(this);
    setSaving(true);
    // 0 stands for a request that threw; not being 200, it takes the same path as a refusal.
    int status = 0;
    try {
        status = (co_await m_api->postFirst(path, body, saveTimeout)).status;
    } catch (const std::exception &) {
    }
    if (!self)
        co_return false;
    // The editor stays open with its draft intact, so the user can try again.
    if (status != 200) {
        toastError(QStringLiteral("Could not save automation"));
        setSaving(false);
        co_return false;
    }
    setSaving(false);
    close();
    Q_EMIT saved();
    co_return true;
}

void MacroEditorModel::requestSave()
{
    // For callers that cannot await the task; the result is dropped because save() reports
    // failures by toast.
    save().then([](bool) {});
}

} // namespace velstrom
