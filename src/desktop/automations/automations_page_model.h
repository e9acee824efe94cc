#pragma once

#include "core/http_client.h"
#include "desktop/automations/macro_catalog.h"
#include "desktop/automations/macro_editor_model.h"

#include <QJsonArray>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class AgentApi;
class VelstromToast;

using namespace std::chrono_literals;

// The automations page: the agent's macros as cards, run and delete, and the
// editor with the PC's apps and games to choose from.
class AutomationsPageModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QVariantList macros READ macroCards NOTIFY macrosChanged)
    Q_PROPERTY(QObject *editor READ editorObject CONSTANT)
public:
    static constexpr std::chrono::milliseconds listTimeout = 10s;
    static constexpr std::chrono::milliseconds catalogTimeout = 12s;
    static constexpr std::chrono::milliseconds runTimeout = 15s;

    AutomationsPageModel(AgentApi *api, VelstromToast *toasts, QObject *parent = nullptr);
    ~AutomationsPageModel() override;

    // The instance the composition root made; QML receives this one.
    static void setInstance(AutomationsPageModel *instance);
    static AutomationsPageModel *create(QQmlEngine *, QJSEngine *);

    bool loading() const { return m_loading; }
    const QJsonArray &macros() const { return m_macros; }
    // One card per macro: name, description, summary, hasId.
    QVariantList macroCards() const;
    const QList<MacroApp> &apps() const { return m_apps; }
    const QList<MacroGame> &games() const { return m_games; }
    MacroEditorModel &editor() { return m_editor; }
    QObject *editorObject() { return &m_editor; }

    // The macros, then the apps and games side by side; failures keep the
    // macros shown and leave the app and game lists empty.
    QCoro::Task<> load();
    // Each returns when the agent answered or failed; the outcome is a toast.
    QCoro::Task<> run(int index);
    QCoro::Task<> remove(int index);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void requestRun(int index);
    Q_INVOKABLE void confirmRemove(int index);
    Q_INVOKABLE void edit(int index);
    Q_INVOKABLE void createNew();
    // The page's template: unsaved, without the game step.
    Q_INVOKABLE void createFromTemplate();

    static QString displayName(const QJsonObject &macro);

Q_SIGNALS:
    void loadingChanged();
    void macrosChanged();

private:
    QCoro::Task<HttpResponse> fetch(QString path);
    void setLoading(bool loading);
    void openEditor(const QJsonObject &macro);
    QJsonObject macroAt(int index) const;
    QString idAt(int index) const;

    AgentApi *m_api;
    VelstromToast *m_toasts;
    MacroEditorModel m_editor;
    bool m_loading = true;
    int m_loadSerial = 0;
    QJsonArray m_macros;
    QList<MacroApp> m_apps;
    QList<MacroGame> m_games;
};

} // namespace velstrom
