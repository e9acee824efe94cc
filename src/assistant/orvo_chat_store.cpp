/*
 * Keeps the assistant's conversations in a local preference and in step with one cloud document
 * per account. save() writes locally and starts a timer whose end runs push(); the listener's
 * snapshots go through onSnapshot(), which merges them into the local copy and starts the same
 * timer if the cloud is missing something. The applying flag keeps these two paths from feeding
 * each other, and the text of the last push tells an echo from news. Local storage is the source
 * for each push, so it must be written before the timer starts.
 */
#include "assistant/orvo_chat_store.h"

#include "cloud/cloud_account.h"
#include "cloud/document_listener.h"
#include "cloud/document_store.h"
#include "cloud/firestore_value.h"
#include "core/clock.h"
#include "core/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace velstrom {

namespace {
Q_LOGGING_CATEGORY(lcChats, "velstrom.assistant.history", QtWarningMsg)
const QString kConversations = QStringLiteral("conversations");
const QString kActiveId = QStringLiteral("activeId");
} // namespace

OrvoChatStore::OrvoChatStore(Preferences *prefs, DocumentStore *documents, CloudAccount *account, const Clock *clock,
    Options options, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_documents(documents)
    , m_account(account)
    , m_clock(clock)
{
    m_pushTimer.setSingleShot(true);
    // start() on a running timer begins the delay anew, so a burst of saves ends in one push, 600
    // ms after the last by default.
    m_pushTimer.setInterval(options.pushDelay);
    connect(&m_pushTimer, &QTimer::timeout, this, [this] { QCoro::connect(push(), this, [] {}); });
    if (m_account)
        connect(m_account, &CloudAccount::authStateChanged, this, &OrvoChatStore::followAccount);
}

OrvoChatStore::OrvoChatStore(
    Preferences *prefs, DocumentStore *documents, CloudAccount *account, const Clock *clock, QObject *parent)
    : OrvoChatStore(prefs, documents, account, clock, Options {}, parent)
{
}

OrvoChatStore::~OrvoChatStore() = default;

QString OrvoChatStore::documentPath(const QString &uid)
{
    return QStringLiteral("users/%1/orvoChats/sync").arg(uid);
}

// Takes the larger of the clock and the last id plus one: two calls at 5000 ms give 5000 and 5001,
// and a clock set back still yields rising ids while this object lives. The counter is mutable
// because the method is const.
QString OrvoChatStore::newId() const
{
    // Two chats started within one millisecond must not share an id.
    m_lastId = std::max(m_clock->nowMs(), m_lastId + 1);
    return QString::number(m_lastId);
}

OrvoChatSnapshot OrvoChatStore::localState() const
{
    // A missing preference becomes empty text, which parses to no object and so to an empty
    // snapshot, just like broken JSON.
    const QJsonDocument document = QJsonDocument::fromJson(m_prefs->string(preferenceKey).value_or(QString()).toUtf8());
    if (!document.isObject())
        return {};
    return OrvoChatSnapshot::fromJson(document.object(), m_clock->now());
}

OrvoChatSnapshot OrvoChatStore::readPayload(const QVariantMap &fields)
{
    // Only what a payload holds; the server's "syncedAt" and unknown fields are left out.
    QJsonObject payload;
    const QVariant conversations = fields.value(kConversations);
    // The exact type is checked, because toList() or toString() could turn a field of the wrong
    // type into something that looks valid. Fields and entries of other types are dropped.
    if (conversations.metaType().id() == QMetaType::QVariantList) {
        QJsonArray list;
        for (const QVariant &entry : conversations.toList()) {
            if (entry.metaType().id() == QMetaType::QVariantMap)
                list.append(QJsonObject::fromVariantMap(entry.toMap()));
        }
        payload.insert(kConversations, list);
    }
    const QVariant active = fields.value(kActiveId);
    if (active.metaType().id() == QMetaType::QString)
        payload.insert(kActiveId, active.toString());
    // An undated conversation from the cloud counts as the oldest, so a broken
    // document cannot push this device's conversations out of the newest 80.
    return OrvoChatSnapshot::fromJson(payload, QDateTime::fromMSecsSinceEpoch(0));
}

void OrvoChatStore::writeLocal(const OrvoChatSnapshot &snapshot)
{
    m_prefs->setString(preferenceKey, QString::fromUtf8(snapshot.encode()));
}

QCoro::Task<OrvoChatSnapshot> OrvoChatStore::load(bool includeCloud)
{
    if (!includeCloud || !m_account || !m_account->signedIn() || !m_documents)
        co_return localState();
    // The store may be destroyed while the read is awaited, so the guard is checked before any
    // member is used again, on the error path too.
    QPointer<OrvoChatStore> guard(this);
    std::optional<OrvoChatSnapshot> cloud;
    try {
        const DocumentSnapshot document = co_await m_documents->get(documentPath(m_account->uid()));
        if (!guard)
            co_return OrvoChatSnapshot {};
        if (document.exists && !document.data.isEmpty())
            cloud = readPayload(document.data);
    } catch (const std::exception &error) {
        qCDebug(lcChats) << "cloud history not read:" << error.what();
        if (!guard)
            co_return OrvoChatSnapshot {};
    }
    // Read after the cloud answered: the local state may have changed meanwhile.
    const OrvoChatSnapshot local = localState();
    // Without a cloud copy, after a failed read or a missing or empty document, the local state is
    // returned and nothing is written.
    if (!cloud)
        co_return local;
    const OrvoChatSnapshot merged = OrvoHistory::merge(local, *cloud);
    writeLocal(merged);
    co_return merged;
}

void OrvoChatStore::save(const OrvoChatSnapshot &snapshot)
{
    writeLocal(OrvoHistory::trim(snapshot));
    ++m_revision;
    Q_EMIT revisionChanged();
    // A save made by a revisionChanged handler while onSnapshot() is applying a remote copy does
    // not start the timer.
    if (!m_applyingRemote)
        m_pushTimer.start();
}

QCoro::Task<> OrvoChatStore::push()
{
    // Only one write runs at a time. A call during the wait sets the flag and returns, and the
    // loop then reads the local state afresh, so several such calls cost one more round.
    if (m_pushing) {
        m_pushAgain = true; // the running push sends the latest copy once more
        co_return;
    }
    m_pushing = true;
    QPointer<OrvoChatStore> guard(this);
    do {
        m_pushAgain = false;
        if (!m_account || !m_account->signedIn() || !m_documents || m_applyingRemote)
            break;
        // Kept from before the wait: the account may change while the write runs, and the record
        // below must name the account that was written to.
        const QString uid = m_account->uid();
        const OrvoChatSnapshot snapshot = OrvoHistory::trim(localState());
        const QByteArray text = snapshot.encode();
        // The account is part of the test, as another account's document does not hold this text
        // yet. continue jumps to the loop condition, which ends the loop here because the flag was
        // just cleared.
        if (uid == m_lastPushedUid && text == m_lastPushed)
            continue;
        QVariantMap fields = snapshot.toJson().toVariantMap();
        // Added after encoding, so the timestamp never enters the text compared with the last push
        // or with an incoming snapshot.
        fields.insert(QStringLiteral("syncedAt"), FieldValue::serverTimestamp());
        try {
            co_await m_documents->setMerge(documentPath(uid), fields);
            if (!guard)
                co_return;
            // Recorded only after the write succeeded; after a failure the old record stays, so
            // the same text is not mistaken for one already sent.
            m_lastPushedUid = uid;
            m_lastPushed = text;
            Q_EMIT pushed();
        } catch (const std::exception &error) {
            // The copy stays local until the next save pushes again.
            qCDebug(lcChats) << "push failed:" << error.what();
            if (!guard)
                co_return;
        }
    } while (m_pushAgain);
    m_pushing = false;
}

void OrvoChatStore::startCloudSync()
{
    stopListening();
    // Remembers the wish beyond the current login: if nobody is signed in yet, followAccount()
    // begins listening once an account appears.
    m_syncWanted = true;
    listen();
}

void OrvoChatStore::stopCloudSync()
{
    m_syncWanted = false;
    stopListening();
    // A push still waiting for its delay is dropped and its change stays local; one already
    // running is not interrupted.
    m_pushTimer.stop();
}

bool OrvoChatStore::listening() const
{
    return m_listener && m_listener->isActive();
}

void OrvoChatStore::followAccount()
{
    // Empty stands for signed out, and m_listeningUid is empty while not listening, so repeated
    // signals for the same state change nothing. Going from account A to B closes A's listener
    // before B's opens.
    const QString uid = m_account && m_account->signedIn() ? m_account->uid() : QString();
    if (uid == m_listeningUid)
        return;
    stopListening();
    if (m_syncWanted)
        listen();
}

void OrvoChatStore::listen()
{
    if (!m_account || !m_account->signedIn() || !m_documents)
        return;
    m_listeningUid = m_account->uid();
    m_listener = m_documents->listenDocument(documentPath(m_listeningUid));
    // Connected before start(), so that no early snapshot or failure is missed.
    connect(m_listener.get(), &DocumentListener::snapshot, this, &OrvoChatStore::onSnapshot);
    connect(m_listener.get(), &DocumentListener::failed, this, [](const QString &code, const QString &message) {
        qCDebug(lcChats) << "listener stopped:" << code << message;
    });
    m_listener->start();
}

void OrvoChatStore::stopListening()
{
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
    m_listeningUid.clear();
}

void OrvoChatStore::onSnapshot()
{
    if (m_applyingRemote || !m_listener)
        return;
    const QList<DocumentSnapshot> documents = m_listener->documents();
    if (documents.isEmpty() || !documents.constFirst().exists || documents.constFirst().data.isEmpty())
        return;
    const OrvoChatSnapshot remote = readPayload(documents.constFirst().data);
    const QByteArray remoteText = remote.encode();
    // Our own write coming back brings nothing new.
    if (m_listeningUid == m_lastPushedUid && remoteText == m_lastPushed)
        return;
    // The cloud now holds something other than our last push. If the merge gives that same text
    // again, because another device overwrote it, push() must send it rather than skip it as
    // already sent.
    m_lastPushed.clear();
    m_applyingRemote = true;
    bool cloudLacksSomething = false;
    try {
        const OrvoChatSnapshot local = localState();
        const OrvoChatSnapshot merged = OrvoHistory::merge(local, remote);
        const QByteArray text = merged.encode();
        // Stored whenever it differs from what this device has, so another
        // device's new conversation shows here without waiting for a reload.
        if (text != local.encode()) {
            writeLocal(merged);
            ++m_revision;
            Q_EMIT revisionChanged();
        }
        // With local chats 1 and 2 and remote chats 2 and 3, the merge holds all three and differs
        // from both sides, so it is stored and sent. If the remote side already had all three and
        // the same active id, it would only be stored.
        cloudLacksSomething = text != remoteText;
    } catch (const std::exception &error) {
        qCDebug(lcChats) << "received history not applied:" << error.what();
    }
    // Cleared after a caught exception too; left set, it would block every later snapshot and
    // push.
    m_applyingRemote = false;
    // What the cloud lacks (another device's write replaced ours) is sent on.
    if (cloudLacksSomething)
        m_pushTimer.start();
}

void OrvoChatStore::pruneEmptyActiveChat()
{
    const OrvoChatSnapshot local = localState();
    if (!local.activeId)
        return;
    // Points into the local snapshot, which has to stay alive and unchanged while the pointer is
    // used.
    const OrvoConversation *active = local.find(*local.activeId);
    if (!active || !active->isEmpty())
        return;
    save(OrvoHistory::withoutConversation(local, *local.activeId));
}

} // namespace velstrom
