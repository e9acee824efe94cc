/*
 * Runs the chat page on two pieces of state: a snapshot of the stored conversations and an
 * optional draft that is not stored yet and takes precedence over it. open() loads and tidies the
 * history, then may send a question that was waiting. send() queues the text or starts runSend(),
 * a coroutine that saves the question, awaits the service, saves the answer and goes on to the
 * next queued text. Code that resumes after a wait compares m_visit with the value it noted
 * earlier, to learn whether the page was closed meanwhile. The page reads its values through
 * getters that are computed anew after changed().
 */
#include "assistant/orvo_screen_model.h"

#include "account/onboarding_quests_service.h"
#include "assistant/orvo_chat_store.h"
#include "assistant/orvo_service.h"
#include "assistant/orvo_voice_launch.h"
#include "core/clock.h"
#include "core/l10n/velstrom_strings.h"

#include <QColor>
#include <QDesktopServices>
#include <QJSEngine>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <QCoroSignal>
#include <QCoroTimer>

namespace velstrom {

namespace {

// Does not own the model, and turns null by itself when the model is destroyed.
QPointer<OrvoScreenModel> g_instance;

// An empty list starts the loop at -1 and gives nullopt, which works because qsizetype is signed.
std::optional<qsizetype> lastUserIndex(const QList<OrvoStoredMessage> &messages)
{
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages.at(i).isUser)
            return i;
    }
    return std::nullopt;
}

// Moves a changed conversation to the front and drops its older copy, so an id appears once: B'
// with A, B, C gives B', A, C.
QList<OrvoConversation> withFirst(const OrvoConversation &first, const QList<OrvoConversation> &others)
{
    QList<OrvoConversation> list {first};
    for (const OrvoConversation &conversation : others) {
        if (conversation.id != first.id)
            list.append(conversation);
    }
    return list;
}

QString escapedLinkText(QString text)
{
    // The backslash has to come first, or the backslashes added for the other characters would be
    // doubled. "[a]" becomes "\[a\]".
    for (const QChar special : {u'\\', u'[', u']', u'*', u'_', u'`', u'<'})
        text.replace(special, QStringLiteral("\\") + special);
    return text;
}

} // namespace

OrvoScreenModel::OrvoScreenModel(Deps deps, Options options, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_options(options)
    , m_activity(OrvoActivityController::Options {options.phaseInterval, QStringLiteral("Orvo Cloud")})
{
    // The trail can grow while a reply is pending, so the page follows its end; at other times the
    // scroll position is left alone.
    connect(&m_activity, &OrvoActivityController::changed, this, [this] {
        if (m_waiting)
            Q_EMIT scrollToEndRequested();
    });
}

OrvoScreenModel::OrvoScreenModel(Deps deps, QObject *parent)
    : OrvoScreenModel(std::move(deps), Options {}, parent)
{
}

OrvoScreenModel::~OrvoScreenModel() = default;

void OrvoScreenModel::setInstance(OrvoScreenModel *instance)
{
    g_instance = instance;
}

// QML calls this to get the singleton, so setInstance() has to run before the page's first use of
// it.
OrvoScreenModel *OrvoScreenModel::create(QQmlEngine *, QJSEngine *)
{
    // Owned by the composition root, never by the engine.
    QJSEngine::setObjectOwnership(g_instance.data(), QJSEngine::CppOwnership);
    return g_instance.data();
}

QString OrvoScreenModel::greetingText()
{
    return QStringLiteral("Hey — I'm Orvo, your Velstrom copilot.\n\nI'm hosted by Velstrom — no API keys or setup on "
                          "your PC.");
}

// Divisions round down: 119 seconds give "1m ago" and 90000 give "1d ago". From exactly seven days
// on, the local date is shown as month/day/year. A time in the future gives negative seconds and
// so reads "Just now", as does an invalid date, for which secsTo() returns 0.
QString OrvoScreenModel::relativeTime(const QDateTime &then, const QDateTime &now)
{
    const qint64 seconds = then.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("Just now");
    if (seconds < 3600)
        return QStringLiteral("%1m ago").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1h ago").arg(seconds / 3600);
    if (seconds < 7 * 86400)
        return QStringLiteral("%1d ago").arg(seconds / 86400);
    const QDate date = then.toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

QString OrvoScreenModel::replyMarkdown(const QString &text, const QList<OrvoSource> &sources)
{
    // Markdown would pass raw HTML through, and an image would be fetched
    // from wherever the reply points: both are drawn as plain text.
    QString markdown = text;
    markdown.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    markdown.replace(QStringLiteral("!["), QStringLiteral("!\\["));
    QStringList links;
    for (const OrvoSource &source : sources) {
        const QUrl url(source.uri);
        // A source with another scheme gets no link, though messages() still lists it. QUrl lowers
        // the scheme, so "HTTPS" passes too. The encoded form turns spaces into %20, since a bare
        // space would end the link target in Markdown.
        if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
            links
                << QStringLiteral("- [%1](%2)").arg(escapedLinkText(source.title), QString::fromUtf8(url.toEncoded()));
    }
    // The heading appears only if at least one source passed the check. The blank line ahead of it
    // closes the reply's last paragraph.
    if (!links.isEmpty())
        markdown += QStringLiteral("\n\n**Sources**\n\n") + links.join(QLatin1Char('\n'));
    return markdown;
}

// Lets QTextDocument parse the Markdown, recolours the link fragments in place and exports the
// result as HTML.
QString OrvoScreenModel::replyRichText(const QString &text, const QList<OrvoSource> &sources)
{
    QTextDocument document;
    document.setMarkdown(replyMarkdown(text, sources));
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            if (!part.charFormat().isAnchor())
                continue;
            QTextCharFormat accent;
            accent.setForeground(QColor(0xD4, 0xA9, 0x4D));
            cursor.setPosition(part.position());
            cursor.setPosition(part.position() + part.length(), QTextCursor::KeepAnchor);
            // Merging sets only the foreground and leaves the rest of the format, including the
            // link's target, as it was.
            cursor.mergeCharFormat(accent);
        }
    }
    // The page's own font and size apply, not the document's defaults.
    static const QRegularExpression bodyStyle(QStringLiteral("<body style=\"[^\"]*\">"));
    return document.toHtml().replace(bodyStyle, QStringLiteral("<body>"));
}

bool OrvoScreenModel::openLink(const QString &url)
{
    const QUrl link(url);
    // The scheme is checked here as well because links written inside the reply text pass through
    // replyMarkdown() unfiltered; it only filters the sources.
    if (!link.isValid() || (link.scheme() != u"https" && link.scheme() != u"http"))
        return false;
    return QDesktopServices::openUrl(link);
}

QString OrvoScreenModel::deletePrompt(const QString &id) const
{
    const OrvoConversation *conversation = m_snapshot.find(id);
    return QStringLiteral("“%1” will be removed from your history.")
        .arg(conversation ? conversation->title : QString());
}

// The draft hides the snapshot's active conversation. The pointer leads into m_draft or m_snapshot
// and must not be used once either is replaced, which is why runSend() and editLastUserMessage()
// copy the conversation before changing them.
const OrvoConversation *OrvoScreenModel::activeConversation() const
{
    if (m_draft)
        return &*m_draft;
    return m_snapshot.activeId ? m_snapshot.find(*m_snapshot.activeId) : nullptr;
}

QList<OrvoConversation> OrvoScreenModel::keptHistory() const
{
    QList<OrvoConversation> kept;
    for (const OrvoConversation &conversation : m_snapshot.conversations) {
        if (!conversation.isEmpty())
            kept.append(conversation);
    }
    return kept;
}

// Each call takes a new id from the store. With the greeting as its only message the conversation
// counts as empty, so it stays out of the history until a question is added.
OrvoConversation OrvoScreenModel::greetingConversation() const
{
    OrvoConversation conversation;
    conversation.id = m_deps.store->newId();
    conversation.title = VelstromStrings::current().tr(QStringLiteral("new_chat"));
    conversation.createdAt = m_deps.clock->now();
    conversation.updatedAt = conversation.createdAt;
    conversation.messages = {OrvoStoredMessage {false, greetingText(), {}}};
    return conversation;
}

bool OrvoScreenModel::showWelcome() const
{
    const OrvoConversation *active = activeConversation();
    if (!active || active->messages.isEmpty())
        return true;
    // A lone message that is not the user's is the greeting, so the chat has not begun.
    return active->messages.size() == 1 && !active->messages.constFirst().isUser;
}

QString OrvoScreenModel::title() const
{
    const OrvoConversation *active = activeConversation();
    return active && !active->title.isEmpty() ? active->title : QStringLiteral("Orvo");
}

QString OrvoScreenModel::inputHint() const
{
    if (m_sending)
        return QStringLiteral("Add to queue…");
    if (m_editing)
        return QStringLiteral("Edit & send");
    return VelstromStrings::current().tr(QStringLiteral("ask_orvo"));
}

QVariantList OrvoScreenModel::messages() const
{
    QVariantList list;
    const OrvoConversation *active = activeConversation();
    if (!active)
        return list;
    // Only the last question can be taken back, and none while a reply is pending, which matches
    // the checks in editLastUserMessage(). An empty optional equals no index, so no message is
    // then marked editable.
    const std::optional<qsizetype> editable = m_sending ? std::nullopt : lastUserIndex(active->messages);
    for (qsizetype i = 0; i < active->messages.size(); ++i) {
        const OrvoStoredMessage &message = active->messages.at(i);
        QVariantList sources;
        for (const OrvoSource &source : message.sources)
            sources.append(QVariantMap {{QStringLiteral("title"), source.title}, {QStringLiteral("uri"), source.uri}});
        list.append(QVariantMap {{QStringLiteral("isUser"), message.isUser}, {QStringLiteral("text"), message.text},
            {QStringLiteral("rich"), message.isUser ? QString() : replyRichText(message.text, message.sources)},
            {QStringLiteral("sources"), sources}, {QStringLiteral("editable"), editable == i}});
    }
    return list;
}

QVariantList OrvoScreenModel::history() const
{
    QVariantList list;
    const QDateTime now = m_deps.clock->now();
    for (const OrvoConversation &conversation : keptHistory()) {
        // While a draft is open no row is marked active, even if the snapshot still names one.
        list.append(QVariantMap {{QStringLiteral("id"), conversation.id}, {QStringLiteral("title"), conversation.title},
            {QStringLiteral("time"), relativeTime(conversation.updatedAt, now)},
            {QStringLiteral("active"), !m_draft && m_snapshot.activeId == conversation.id}});
    }
    return list;
}

void OrvoScreenModel::setInputText(const QString &text)
{
    // Unchanged text emits nothing, so a field bound both ways settles instead of signalling in a
    // circle.
    if (text == m_inputText)
        return;
    m_inputText = text;
    Q_EMIT inputTextChanged();
}

void OrvoScreenModel::changed()
{
    Q_EMIT stateChanged();
}

void OrvoScreenModel::viewShown(bool shown)
{
    // A repeated call must not reach open(), which would raise m_visit and connect to the store a
    // second time. open() sets m_shown before its first wait, so the check already holds while
    // loading.
    if (shown == m_shown)
        return;
    if (shown)
        QCoro::connect(open(), this, [] {});
    else
        close();
}

void OrvoScreenModel::ask(const QString &question)
{
    const QString text = question.trimmed();
    if (text.isEmpty())
        return;
    if (!m_shown || m_loading) {
        // Only one question is held; a later one replaces it.
        m_pendingQuestion = text; // taken when the page opens or finishes loading
        return;
    }
    // If a reply is still pending, send() queues the text. The draft made here stays the active
    // conversation when that reply arrives, so the queued question then goes into the new chat.
    startNewChat();
    setInputText(text);
    send();
}

QCoro::Task<> OrvoScreenModel::open(QString initialQuestion)
{
    const int visit = ++m_visit;
    m_shown = true;
    m_loading = true;
    m_deps.store->startCloudSync();
    // Connected before the load, so store changes during it are noticed too. The handle is kept
    // for close(), which has to follow each open() to end the connection.
    m_revisionConnection = connect(m_deps.store, &OrvoChatStore::revisionChanged, this, &OrvoScreenModel::reload);
    changed();

    QPointer<OrvoScreenModel> guard(this);
    const OrvoChatSnapshot loaded = co_await m_deps.store->load(true);
    // The model may be gone after the wait, so the guard is tested before any member. A different
    // visit number means the page was closed, and this load must not touch the newer state.
    if (!guard || visit != m_visit)
        co_return;
    OrvoChatSnapshot kept;
    for (const OrvoConversation &conversation : loaded.conversations) {
        if (!conversation.isEmpty())
            kept.conversations.append(conversation);
    }
    // Sorting comes before the active id is chosen, because the fallback is the first entry, meant
    // to be the newest.
    OrvoHistory::sortNewestFirst(kept.conversations);
    if (loaded.activeId && kept.find(*loaded.activeId))
        kept.activeId = loaded.activeId;
    else if (!kept.conversations.isEmpty())
        kept.activeId = kept.conversations.constFirst().id;
    // Filtering only removes entries, so comparing the sizes is enough to detect it. A mere change
    // of order is not written back.
    const bool tidied = kept.conversations.size() != loaded.conversations.size() || kept.activeId != loaded.activeId;
    m_snapshot = kept;
    m_draft.reset();
    if (kept.conversations.isEmpty())
        m_draft = greetingConversation();
    if (tidied)
        m_deps.store->save(kept);
    m_loading = false;
    changed();
    Q_EMIT scrollToEndRequested();

    QString question = initialQuestion.trimmed();
    // The argument comes first, then the question kept by ask(), then the voice launch. The
    // exchange empties the kept question so that it is not asked again on the next visit, and a
    // later source is left untouched when an earlier one had text.
    if (question.isEmpty())
        question = std::exchange(m_pendingQuestion, QString());
    if (question.isEmpty() && m_deps.voice)
        question = m_deps.voice->take().value_or(QString());
    if (!question.isEmpty()) {
        startNewChat();
        setInputText(question);
        send();
    }
}

void OrvoScreenModel::close()
{
    if (!m_shown)
        return;
    // Makes a running runSend() see that its visit is over, so it hands its answer to the store
    // instead of the page.
    ++m_visit;
    m_shown = false;
    // Dropped before discardDraft(), so whatever the store signals while pruning no longer runs
    // reload().
    disconnect(m_revisionConnection);
    m_activity.stop();
    discardDraft();
    m_sending = false;
    m_waiting = false;
    m_queue.clear();
    changed();
}

void OrvoScreenModel::reload()
{
    const OrvoChatSnapshot local = m_deps.store->localState();
    OrvoChatSnapshot kept;
    for (const OrvoConversation &conversation : local.conversations) {
        if (!conversation.isEmpty())
            kept.conversations.append(conversation);
    }
    kept.activeId = local.activeId;
    m_snapshot = kept;
    const bool activeKept = kept.activeId && kept.find(*kept.activeId);
    // An open draft survives a reload. If other chats remain but the active one is gone, no draft
    // is made and the page shows its welcome state.
    if (!m_draft && !activeKept && kept.conversations.isEmpty())
        m_draft = greetingConversation();
    changed();
}

void OrvoScreenModel::discardDraft()
{
    m_draft.reset();
    m_deps.store->pruneEmptyActiveChat();
}

void OrvoScreenModel::startNewChat()
{
    discardDraft();
    // On a hidden page only the old draft is dropped; open() sets up the conversation for the next
    // visit.
    if (!m_shown)
        return;
    m_draft = greetingConversation();
    // keptHistory() reads the old snapshot before the assignment replaces it. Without an active
    // id, no history row is marked.
    m_snapshot = OrvoChatSnapshot {keptHistory(), std::nullopt};
    // Texts queued for the chat being left are dropped, not carried into the new one.
    m_queue.clear();
    m_editing = false;
    setInputText(QString());
    changed();
    Q_EMIT scrollToEndRequested();
    Q_EMIT drawerCloseRequested();
}

void OrvoScreenModel::newChat()
{
    startNewChat();
}

void OrvoScreenModel::openConversation(const QString &id)
{
    // The draft has to go first, as it would otherwise keep hiding the conversation chosen here.
    discardDraft();
    m_snapshot = OrvoChatSnapshot {keptHistory(), id};
    setInputText(QString());
    changed();
    Q_EMIT scrollToEndRequested();
    Q_EMIT drawerCloseRequested();
}

void OrvoScreenModel::deleteConversation(const QString &id)
{
    // Read before the snapshot is replaced, since the new one no longer tells which chat was open.
    const bool wasActive = !m_draft && m_snapshot.activeId == id;
    const OrvoChatSnapshot remaining = OrvoHistory::withoutConversation(m_snapshot, id);
    m_deps.store->save(remaining);
    m_snapshot = remaining;
    if (keptHistory().isEmpty())
        m_draft = greetingConversation();
    else if (wasActive)
        m_draft.reset();
    changed();
    Q_EMIT drawerCloseRequested();
}

void OrvoScreenModel::removeQueued(int index)
{
    if (index < 0 || index >= m_queue.size())
        return;
    m_queue.removeAt(index);
    changed();
}

void OrvoScreenModel::send()
{
    const QString text = m_inputText.trimmed();
    if (text.isEmpty())
        return;
    setInputText(QString());
    // One request runs at a time. With "a" and "b" typed during a reply, runSend() sends "a" when
    // that reply is in and "b" after the answer to "a".
    if (m_sending) {
        m_queue.append(text);
        changed();
        Q_EMIT scrollToEndRequested();
        return;
    }
    sendText(text);
}

// The task runs on by itself. runSend() executes up to its first wait before this returns, so
// m_sending is already set and a send() right after it queues its text.
void OrvoScreenModel::sendText(const QString &text)
{
    QCoro::connect(runSend(text), this, [] {});
}

// The text is taken by value because the coroutine outlives the caller's string.
QCoro::Task<> OrvoScreenModel::runSend(QString text)
{
    if (text.isEmpty() || m_sending)
        co_return;
    if (m_deps.quests)
        m_deps.quests->complete(OnboardingQuestId::askOrvo);
    m_editing = false;
    const OrvoConversation *active = activeConversation();
    OrvoConversation conversation = active ? *active : greetingConversation();
    // Only the first question names the chat; later ones leave the title as it is.
    if (conversation.isEmpty())
        conversation.title = OrvoHistory::titleFromMessage(text);
    conversation.messages.append(OrvoStoredMessage {true, text, {}});
    conversation.updatedAt = m_deps.clock->now();

    // The draft now becomes a stored conversation at the front of the list.
    m_draft.reset();
    m_snapshot = OrvoChatSnapshot {withFirst(conversation, keptHistory()), conversation.id};
    m_sending = true;
    m_waiting = true;
    m_activity.start(text, m_lastModelLabel.value_or(QString()));
    // The question is saved before the wait, so an answer that arrives after the page closed finds
    // its conversation in the store.
    m_deps.store->save(m_snapshot);
    changed();
    Q_EMIT scrollToEndRequested();

    // The service gets the whole conversation, with the greeting as an assistant turn.
    QList<OrvoChatMessage> turns;
    for (const OrvoStoredMessage &message : std::as_const(conversation.messages))
        turns.append(
            OrvoChatMessage {message.isUser ? QStringLiteral("user") : QStringLiteral("assistant"), message.text});
    const int visit = m_visit;
    QPointer<OrvoScreenModel> guard(this);
    // Named first: g++ 12 destroys temporaries of a co_await expression wrongly.
    const QJsonObject stats = m_deps.stats ? m_deps.stats() : QJsonObject();
    const OrvoChatResult result = co_await m_deps.service->chat(turns, stats);
    if (!guard)
        co_return;
    if (visit == m_visit) {
        // A failure without text shows "Request failed" in the trail, while the chat itself gets
        // "No response." further down.
        const std::optional<QString> errorText = result.ok
            ? std::nullopt
            : std::optional<QString>(result.reply.isEmpty() ? QStringLiteral("Request failed") : result.reply);
        const QString route = !result.modelLabel.isEmpty() ? result.modelLabel : result.provider;
        m_activity.complete(errorText, result.ok && !result.reply.isEmpty(),
            route.isEmpty() ? std::nullopt : std::optional<QString>(route), result.toolsUsed,
            result.webSearch || !result.sources.isEmpty());
        // An empty label keeps the previous one, which the next send passes to the activity trail.
        if (!result.modelLabel.isEmpty())
            m_lastModelLabel = result.modelLabel;
        changed();
    }
    // Leaves the finished trail on show for a moment, 420 ms by default, as m_waiting is still
    // set. The page can close during this pause too, so the visit is compared again afterwards.
    co_await QCoro::sleepFor(m_options.replyPause);
    if (!guard)
        co_return;
    conversation.messages.append(OrvoStoredMessage {
        false, result.reply.isEmpty() ? QStringLiteral("No response.") : result.reply, result.sources});
    conversation.updatedAt = m_deps.clock->now();

    if (visit != m_visit) {
        // The page closed meanwhile: the answer still belongs to the stored
        // question, as long as that conversation was not changed since.
        OrvoChatSnapshot stored = m_deps.store->localState();
        for (OrvoConversation &kept : stored.conversations) {
            // The stored copy must lack exactly the answer: with greeting, question and answer
            // here it has to hold two messages. Any other count means it was continued or cut
            // since, and the answer is dropped.
            if (kept.id == conversation.id && kept.messages.size() == conversation.messages.size() - 1) {
                kept = conversation;
                m_deps.store->save(stored);
                break;
            }
        }
        // m_sending and the queue are left alone: close() has reset them, and a later visit may
        // have a send of its own running.
        co_return;
    }
    // Built on the snapshot as it is now, not as it was before the waits, so changes made to other
    // conversations in between are kept.
    m_snapshot = OrvoChatSnapshot {withFirst(conversation, m_snapshot.conversations), conversation.id};
    // Has to be cleared before the next queued text is sent, because runSend() returns at once
    // while it is set.
    m_sending = false;
    m_waiting = false;
    m_deps.store->save(m_snapshot);
    changed();
    Q_EMIT scrollToEndRequested();
    // The next text runs in a coroutine of its own, and sendSettled waits until the queue is
    // empty.
    if (!m_queue.isEmpty()) {
        const QString next = m_queue.takeFirst();
        changed();
        sendText(next);
        co_return;
    }
    Q_EMIT sendSettled();
}

QCoro::Task<> OrvoScreenModel::settled()
{
    while (m_sending || !m_queue.isEmpty())
        co_await qCoro(this, &OrvoScreenModel::sendSettled);
}

void OrvoScreenModel::editLastUserMessage()
{
    // A running send holds its own copy of the conversation and would write the removed messages
    // back.
    if (m_sending)
        return;
    const OrvoConversation *active = activeConversation();
    if (!active)
        return;
    const std::optional<qsizetype> index = lastUserIndex(active->messages);
    if (!index)
        return;
    OrvoConversation cut = *active;
    const QString removed = cut.messages.at(*index).text;
    // Cuts the question and all that follows: greeting, Q1, A1, Q2, A2 with index 3 leaves
    // greeting, Q1, A1.
    cut.messages = cut.messages.mid(0, *index);
    cut.updatedAt = m_deps.clock->now();
    if (!cut.isEmpty()) {
        m_draft.reset();
        m_snapshot = OrvoChatSnapshot {withFirst(cut, keptHistory()), cut.id};
    } else {
        // Taking back the first question leaves no user message, so the chat leaves the history
        // and a draft with a new id replaces it.
        m_draft = greetingConversation();
        m_snapshot = OrvoHistory::withoutConversation(m_snapshot, cut.id);
    }
    m_editing = true;
    setInputText(removed);
    // The cut is stored at once, so the old question and its answer are gone from the history even
    // if the edited text is never sent.
    m_deps.store->save(m_snapshot);
    changed();
}

} // namespace velstrom
