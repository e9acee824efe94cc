#pragma once

#include "desktop/automations/macro_step_list_model.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class AgentApi;
class VelstromToast;

using namespace std::chrono_literals;

// The automation editor: name, description and the steps of one macro (an
// existing one, a template or a new one), saved to the agent as a whole.
class MacroEditorModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool editMode READ editMode NOTIFY openChanged)
    Q_PROPERTY(QString title READ title NOTIFY openChanged)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY openChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QObject *steps READ stepsObject CONSTANT)
public:
    static constexpr std::chrono::milliseconds saveTimeout = 10s;

    MacroEditorModel(AgentApi *api, VelstromToast *toasts, QObject *parent = nullptr);

    // Opens with a macro's values; a macro without an "id" is saved as a new one.
    void open(const QJsonObject &macro);
    bool isOpen() const { return m_open; }
    bool editMode() const { return !m_id.isEmpty(); }
    QString macroId() const { return m_id; }
    QString title() const;
    QString saveLabel() const;
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    bool saving() const { return m_saving; }
    MacroStepListModel &steps() { return m_steps; }
    QObject *stepsObject() { return &m_steps; }

    Q_INVOKABLE void applyGamingTemplate();
    Q_INVOKABLE void close();
    // True when the agent stored the macro; the editor then closes.
    QCoro::Task<bool> save();
    Q_INVOKABLE void requestSave();

Q_SIGNALS:
    void openChanged();
    void nameChanged();
    void descriptionChanged();
    void savingChanged();
    // After a successful save, once the editor has closed.
    void saved();

private:
    void setSaving(bool saving);
    void toastError(const QString &message);

    AgentApi *m_api;
    VelstromToast *m_toasts;
    MacroStepListModel m_steps;
    bool m_open = false;
    QString m_id;
    QString m_name;
    QString m_description;
    bool m_saving = false;
};

} // namespace velstrom
