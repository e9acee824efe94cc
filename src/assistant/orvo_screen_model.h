#pragma once

#include "assistant/orvo_activity_controller.h"
#include "assistant/orvo_conversation.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace velstrom {

class Clock;
class OnboardingQuestsService;
class OrvoChatStore;
class OrvoService;
class OrvoVoiceLaunch;

// The assistant page: a chat with Orvo over the stored conversations, the
// history drawer, the unsaved new chat (draft), the queue of messages typed
// while a reply is pending, taking the last question back for editing, and
// the activity trail while waiting.
class OrvoScreenModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY stateChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY stateChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY stateChanged)
    Q_PROPERTY(bool hasDraft READ hasDraft NOTIFY stateChanged)
    Q_PROPERTY(bool showWelcome READ showWelcome NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString modelLabel READ modelLabel NOTIFY stateChanged)
    Q_PROPERTY(QString inputHint READ inputHint NOTIFY stateChanged)
    Q_PROPERTY(QVariantList messages READ messages NOTIFY stateChanged)
    Q_PROPERTY(QVariantList history READ history NOTIFY stateChanged)
    Q_PROPERTY(QStringList queue READ queue NOTIFY stateChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(velstrom::OrvoActivityController *activity READ activity CONSTANT)
public:
    struct Deps {
        OrvoChatStore *store = nullptr;
        OrvoService *service = nullptr;
        std::function<QJsonObject()> stats;
        OnboardingQuestsService *quests = nullptr;
        OrvoVoiceLaunch *voice = nullptr;
        const Clock *clock = nullptr;
    };
    struct Options {
        std::chrono::milliseconds replyPause {420};
        std::chrono::milliseconds phaseInterval {750};
    };

    OrvoScreenModel(Deps deps, Options options, QObject *parent = nullptr);
    explicit OrvoScreenModel(Deps deps, QObject *parent = nullptr);
    ~OrvoScreenModel() override;

    static void setInstance(OrvoScreenModel *instance);
    static OrvoScreenModel *create(QQmlEngine *, QJSEngine *);

    // The page opens (with a question of its own, or none) or closes.
    Q_INVOKABLE void viewShown(bool shown);
    QCoro::Task<> open(QString initialQuestion = {});
    void close();
    // A question handed over while the page may or may not be shown.
    void ask(const QString &question);

    Q_INVOKABLE void send();
    // The back button of the page opened over another one.
    Q_INVOKABLE void leavePushedPage() { Q_EMIT pushedPageLeft(); }
    Q_INVOKABLE void newChat();
    Q_INVOKABLE void openConversation(const QString &id);
    Q_INVOKABLE void deleteConversation(const QString &id);
    Q_INVOKABLE void removeQueued(int index);
    Q_INVOKABLE void editLastUserMessage();
    // Opens a reply's link in the browser; only web addresses.
    Q_INVOKABLE bool openLink(const QString &url);
    Q_INVOKABLE QString deletePrompt(const QString &id) const;

    static QString greetingText();
    static QString relativeTime(const QDateTime &then, const QDateTime &now);
    // A reply as Markdown that draws only text and links: raw HTML and
    // images are shown as text, the sources follow as links.
    static QString replyMarkdown(const QString &text, const QList<OrvoSource> &sources);
    // That Markdown laid out by Qt's Markdown reader, as rich text whose
    // links carry the accent colour.
    static QString replyRichText(const QString &text, const QList<OrvoSource> &sources);

    bool shown() const { return m_shown; }
    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    bool waiting() const { return m_waiting; }
    bool editing() const { return m_editing; }
    bool hasDraft() const { return m_draft.has_value(); }
    bool showWelcome() const;
    QString title() const;
    QString modelLabel() const { return m_lastModelLabel.value_or(QString()); }
    QString inputHint() const;
    QVariantList messages() const;
    QVariantList history() const;
    QStringList queue() const { return m_queue; }
    QString inputText() const { return m_inputText; }
    void setInputText(const QString &text);
    OrvoActivityController *activity() { return &m_activity; }

    const OrvoChatSnapshot &snapshot() const { return m_snapshot; }
    const std::optional<OrvoConversation> &draft() const { return m_draft; }
    // Waits until no send runs and the queue is empty (tests, leaving).
    QCoro::Task<> settled();

Q_SIGNALS:
    void pushedPageLeft();
    void stateChanged();
    void inputTextChanged();
    void scrollToEndRequested();
    void drawerCloseRequested();
    void sendSettled();

private:
    const OrvoConversation *activeConversation() const;
    QList<OrvoConversation> keptHistory() const;
    OrvoConversation greetingConversation() const;
    void discardDraft();
    void startNewChat();
    void reload();
    void changed();
    QCoro::Task<> runSend(QString text);
    void sendText(const QString &text);

    Deps m_deps;
    Options m_options;
    OrvoActivityController m_activity;
    OrvoChatSnapshot m_snapshot;
    std::optional<OrvoConversation> m_draft;
    bool m_shown = false;
    bool m_loading = true;
    bool m_sending = false;
    bool m_waiting = false;
    bool m_editing = false;
    QStringList m_queue;
    QString m_inputText;
    std::optional<QString> m_lastModelLabel;
    QString m_pendingQuestion;
    // Raised on every open and close: a reply that arrives after the page
    // closed, or in a later visit, is not shown.
    int m_visit = 0;
    QMetaObject::Connection m_revisionConnection;
};

} // namespace velstrom
