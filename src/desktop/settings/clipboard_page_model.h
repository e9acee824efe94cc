#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class AgentApi;
class MobileClipboardSync;

// The clipboard page: whether the phone's clipboard follows this PC's, and
// the text the PC's clipboard holds as the agent reports it.
class ClipboardPageModel final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ClipboardPage)
    QML_SINGLETON
    Q_PROPERTY(bool syncEnabled READ syncEnabled NOTIFY syncEnabledChanged)
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    static constexpr std::chrono::milliseconds agentTimeout {4000};

    ClipboardPageModel(AgentApi *api, MobileClipboardSync *sync, QObject *parent = nullptr);
    ~ClipboardPageModel() override;

    static void setInstance(ClipboardPageModel *instance);
    static ClipboardPageModel *create(QQmlEngine *, QJSEngine *);
    // The PC's clipboard text in the agent's answer; "" when it holds none.
    static QString contentOf(const QByteArray &body);

    bool syncEnabled() const { return m_syncEnabled; }
    QString content() const { return m_content; }
    bool loading() const { return m_loading; }

    // The sync setting, then the PC's clipboard; failures leave the text empty.
    Q_INVOKABLE void refresh();
    QCoro::Task<> load();
    Q_INVOKABLE void setSyncEnabled(bool on);
    QCoro::Task<> storeSync(bool on);

Q_SIGNALS:
    void syncEnabledChanged();
    void contentChanged();
    void loadingChanged();

private:
    void setContent(const QString &content);

    AgentApi *m_api;
    MobileClipboardSync *m_sync;
    bool m_syncEnabled = true;
    QString m_content;
    bool m_loading = false;
    int m_generation = 0;
};

} // namespace velstrom
