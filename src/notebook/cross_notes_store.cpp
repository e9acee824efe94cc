#include "notebook/cross_notes_store.h"

#include "cloud/cloud_account.h"
#include "cloud/document_listener.h"
#include "cloud/document_store.h"
#include "cloud/firestore_value.h"
#include "core/preferences.h"
#include "notebook/notebook_merge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <QCoroFuture>
#include <QCoroSignal>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace velstrom {

namespace {
Q_LOGGING_CATEGORY(lcNotes, "velstrom.notebook", QtWarningMsg)
const QString kNotebooks = QStringLiteral("notebooks");
} // namespace

CrossNotesStore::CrossNotesStore(
    Preferences *prefs, DocumentStore *documents, CloudAccount *account, Options options, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_documents(documents)
    , m_account(account)
{
    m_pushTimer.setSingleShot(true);
    m_pushTimer.setInterval(options.pushDelay);
    connect(&m_pushTimer, &QTimer::timeout, this, [this] { QCoro::connect(push(), this, [] {}); });
    if (m_account)
        connect(m_account, &CloudAccount::authStateChanged, this, &CrossNotesStore::followAccount);
    // The decoded copy is kept until someone else writes the preference.
    connect(m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == preferenceKey && !m_writingLocal) {
            m_local.reset();
            m_localUnwritten = false;
            ++m_localGeneration;
        }
    });
}

CrossNotesStore::CrossNotesStore(Preferences *prefs, DocumentStore *documents, CloudAccount *account, QObject *parent)
    : CrossNotesStore(prefs, documents, account, Options {}, parent)
{
}

CrossNotesStore::~CrossNotesStore()
{
    flushLocal();
}

QString CrossNotesStore::documentPath(const QString &uid)
{
    return QStringLiteral("users/%1/crossNotes/sync").arg(uid);
}

QString CrossNotesStore::asideKey(const QString &uid)
{
    return preferenceKey + QStringLiteral("_of_") + uid;
}

QByteArray CrossNotesStore::encode(const QJsonArray &list)
{
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QByteArray CrossNotesStore::encodeDocument(const QJsonArray &list)
{
    return QJsonDocument(QJsonObject {{kNotebooks, list}}).toJson(QJsonDocument::Compact);
}

QJsonArray CrossNotesStore::mapsOf(const QVariant &value)
{
    QJsonArray maps;
    if (value.metaType().id() != QMetaType::QVariantList)
        return maps;
    for (const QVariant &element : value.toList()) {
        if (element.metaType().id() == QMetaType::QVariantMap)
            maps.append(QJsonObject::fromVariantMap(element.toMap()));
    }
    return maps;
}

QJsonArray CrossNotesStore::decode(const QString &text)
{
    QJsonArray list;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    for (const QJsonValue &value : document.array()) {
        if (value.isObject())
            list.append(value);
    }
    return list;
}

QJsonArray CrossNotesStore::localNotebooks() const
{
    if (!m_local)
        m_local = decode(m_prefs->string(preferenceKey).value_or(QStringLiteral("[]")));
    return *m_local;
}

QCoro::Task<QJsonArray> CrossNotesStore::decodedLocal()
{
    if (m_local) {
        // A copy: QCoro moves from a non-const lvalue handed to co_return.
        const QJsonArray local = *m_local;
        co_return local;
    }
    const quint64 generation = m_localGeneration;
    const QString text = m_prefs->string(preferenceKey).value_or(QStringLiteral("[]"));
    QPointer<CrossNotesStore> guard(this);
    QFuture<QJsonArray> decoding = QtConcurrent::run(&CrossNotesStore::decode, text);
    const QJsonArray list = co_await decoding;
    if (!guard)
        co_return list;
    // Written meanwhile: the newer copy is decoded instead.
    if (!m_local && generation == m_localGeneration)
        m_local = list;
    co_return localNotebooks();
}

void CrossNotesStore::writeLocal(const QJsonArray &list, const QByteArray &text)
{
    writeLocalText(text);
    m_local = list;
    ++m_localGeneration;
}

void CrossNotesStore::writeLocalText(const QByteArray &text)
{
    m_writingLocal = true;
    m_prefs->setString(preferenceKey, QString::fromUtf8(text));
    m_writingLocal = false;
    m_localUnwritten = false;
}

void CrossNotesStore::flushLocal()
{
    if (m_localUnwritten && m_local)
        writeLocalText(encode(*m_local));
}

// A large store takes tens of milliseconds to encode; a save should not
// cost a frame. Saves made meanwhile are encoded once, after this one.
QCoro::Task<> CrossNotesStore::encodeLocalInBackground()
{
    if (m_encodingLocal)
        co_return;
    m_encodingLocal = true;
    QPointer<CrossNotesStore> guard(this);
    while (m_localUnwritten && m_local) {
        const quint64 generation = m_localGeneration;
        QFuture<QByteArray> encoding = QtConcurrent::run(&CrossNotesStore::encode, *m_local);
        const QByteArray text = co_await encoding;
        if (!guard)
            co_return;
        if (m_localUnwritten && generation == m_localGeneration)
            writeLocalText(text);
    }
    m_encodingLocal = false;
}

// Several accounts on one computer: the local copy is the signed-in
// account's. Another account's copy is set aside, never merged into this
// account's cloud document, and comes back when that account signs in again.
void CrossNotesStore::takeLocalCopyFor(const QString &uid)
{
    const QString owner = m_prefs->string(ownerKey).value_or(QString());
    if (uid.isEmpty() || owner == uid)
        return;
    if (!owner.isEmpty()) {
        flushLocal();
        m_prefs->setString(asideKey(owner), m_prefs->string(preferenceKey).value_or(QStringLiteral("[]")));
        const QString mine = m_prefs->string(asideKey(uid)).value_or(QStringLiteral("[]"));
        m_prefs->remove(asideKey(uid));
        m_writingLocal = true;
        m_prefs->setString(preferenceKey, mine);
        m_writingLocal = false;
        m_local.reset();
        ++m_localGeneration;
        m_lastPushed.clear();
    }
    // A copy written before anyone signed in becomes this account's, as on a first sign-in.
    m_prefs->setString(ownerKey, uid);
}

QCoro::Task<QJsonArray> CrossNotesStore::load()
{
    if (m_account && m_account->signedIn())
        takeLocalCopyFor(m_account->uid());
    QPointer<CrossNotesStore> alive(this);
    const QJsonArray local = co_await decodedLocal();
    if (!alive)
        co_return local;
    QJsonArray cloud;
    if (m_account && m_account->signedIn() && m_documents) {
        QPointer<CrossNotesStore> guard(this);
        try {
            const DocumentSnapshot snapshot = co_await m_documents->get(documentPath(m_account->uid()));
            if (!guard)
                co_return local;
            if (snapshot.exists)
                cloud = mapsOf(snapshot.data.value(kNotebooks));
        } catch (const std::exception &error) {
            qCDebug(lcNotes) << "cloud copy not read:" << error.what();
            if (!guard)
                co_return local;
        }
    }
    if (cloud.isEmpty())
        co_return local;
    if (local.isEmpty()) {
        writeLocal(cloud, encode(cloud));
        co_return cloud;
    }
    // The local copy may have changed while the cloud was read.
    const QJsonArray merged = NotebookMerge::merge(localNotebooks(), cloud);
    writeLocal(merged, encode(merged));
    co_return merged;
}

void CrossNotesStore::save(const QJsonArray &list)
{
    m_local = list;
    ++m_localGeneration;
    m_localUnwritten = true;
    QCoro::connect(encodeLocalInBackground(), this, [] {});
    ++m_revision;
    Q_EMIT revisionChanged();
    if (!m_applyingRemote)
        m_pushTimer.start();
}

QCoro::Task<> CrossNotesStore::push()
{
    if (m_pushing) {
        // The running push sends the latest copy once more when it ends.
        m_pushAgain = true;
        co_return;
    }
    m_pushing = true;
    QPointer<CrossNotesStore> guard(this);
    do {
        m_pushAgain = false;
        if (!m_account || !m_account->signedIn() || !m_documents || m_applyingRemote)
            break;
        const QString uid = m_account->uid();
        takeLocalCopyFor(uid);
        const QJsonArray list = localNotebooks();
        const quint64 generation = m_localGeneration;
        // Encoding a large store takes tens of milliseconds: off this thread.
        QFuture<std::pair<QByteArray, QVariantList>> encoding
            = QtConcurrent::run([list] { return std::pair(encodeDocument(list), list.toVariantList()); });
        const std::pair<QByteArray, QVariantList> encoded = co_await encoding;
        const QByteArray &text = encoded.first;
        if (!guard)
            co_return;
        // Changed meanwhile (a save, a received change, another account): the newer copy goes instead.
        if (generation != m_localGeneration || !m_account->signedIn() || m_account->uid() != uid) {
            m_pushAgain = true;
            continue;
        }
        if (uid == m_lastPushedUid && text == m_lastPushed)
            continue;
        QVariantMap fields {{kNotebooks, encoded.second}, {QStringLiteral("syncedAt"), FieldValue::serverTimestamp()}};
        try {
            co_await m_documents->setMerge(documentPath(uid), fields);
            if (!guard)
                co_return;
            m_lastPushedUid = uid;
            m_lastPushed = text;
            Q_EMIT pushed();
        } catch (const std::exception &error) {
            // The copy stays local until the next save pushes again.
            qCDebug(lcNotes) << "push failed:" << error.what();
            if (!guard)
                co_return;
        }
    } while (m_pushAgain);
    m_pushing = false;
    Q_EMIT pushSettled();
}

QCoro::Task<> CrossNotesStore::pushPending()
{
    if (m_pushing) {
        m_pushAgain = true;
        co_await qCoro(this, &CrossNotesStore::pushSettled);
        co_return;
    }
    if (!m_pushTimer.isActive())
        co_return;
    m_pushTimer.stop();
    co_await push();
}

void CrossNotesStore::startCloudSync()
{
    stopListening();
    m_syncWanted = true;
    listen();
}

void CrossNotesStore::stopCloudSync()
{
    m_syncWanted = false;
    stopListening();
    if (m_pushTimer.isActive()) {
        m_pushTimer.stop();
        QCoro::connect(push(), this, [] {});
    }
}

bool CrossNotesStore::listening() const
{
    return m_listener && m_listener->isActive();
}

void CrossNotesStore::followAccount()
{
    const QString uid = m_account && m_account->signedIn() ? m_account->uid() : QString();
    if (uid == m_listeningUid)
        return;
    stopListening();
    if (m_syncWanted)
        listen();
}

void CrossNotesStore::listen()
{
    if (!m_account || !m_account->signedIn() || !m_documents)
        return;
    m_listeningUid = m_account->uid();
    takeLocalCopyFor(m_listeningUid);
    m_listener = m_documents->listenDocument(documentPath(m_listeningUid));
    connect(m_listener.get(), &DocumentListener::snapshot, this, &CrossNotesStore::onSnapshot);
    connect(m_listener.get(), &DocumentListener::failed, this, [](const QString &code, const QString &message) {
        qCDebug(lcNotes) << "listener stopped:" << code << message;
    });
    m_listener->start();
}

void CrossNotesStore::stopListening()
{
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
    m_listeningUid.clear();
}

void CrossNotesStore::onSnapshot()
{
    if (m_applyingRemote || !m_listener)
        return;
    if (m_receiving) {
        m_receiveAgain = true;
        return;
    }
    QCoro::connect(receive(), this, [] {});
}

// Reading, comparing and merging a large received copy takes tens of
// milliseconds; that work runs off this thread and only its result is
// applied here. Snapshots arriving meanwhile are taken in turn.
QCoro::Task<> CrossNotesStore::receive()
{
    struct Merged {
        QJsonArray list;
        QByteArray text;
        bool changesLocal = false;
        bool cloudLacksSomething = false;
        QString problem;
    };
    m_receiving = true;
    QPointer<CrossNotesStore> guard(this);
    do {
        m_receiveAgain = false;
        const QString uid = m_listeningUid;
        // The copy received belongs to the account listened to when it came.
        const auto stillListening = [&] { return guard && m_listener && m_listeningUid == uid; };
        // The local copy, decoded off this thread on the first snapshot.
        co_await decodedLocal();
        if (!stillListening())
            break;
        const QList<DocumentSnapshot> documents = m_listener->documents();
        if (documents.isEmpty() || !documents.constFirst().exists)
            continue;
        QFuture<std::pair<QJsonArray, QByteArray>> reading
            = QtConcurrent::run([value = documents.constFirst().data.value(kNotebooks)] {
                  const QJsonArray remote = mapsOf(value);
                  return std::pair(remote, encodeDocument(remote));
              });
        const std::pair<QJsonArray, QByteArray> received = co_await reading;
        const QJsonArray &remote = received.first;
        const QByteArray &remoteText = received.second;
        if (!stillListening())
            break;
        if (remote.isEmpty())
            continue;
        // Our own write coming back brings nothing new; merging it could undo a
        // change made after it was sent.
        if (uid == m_lastPushedUid && remoteText == m_lastPushed)
            continue;
        // The cloud no longer holds our last push: sending that text again is no repeat.
        m_lastPushed.clear();
        Merged merged;
        quint64 generation = 0;
        do {
            // A save meanwhile is merged instead.
            generation = m_localGeneration;
            QFuture<Merged> merging = QtConcurrent::run([local = localNotebooks(), remote] {
                Merged result;
                try {
                    result.list = NotebookMerge::merge(local, remote);
                    result.text = encode(result.list);
                    result.changesLocal = result.text != encode(local);
                    result.cloudLacksSomething = result.text != encode(remote);
                } catch (const std::exception &error) {
                    result.problem = QString::fromUtf8(error.what());
                }
                return result;
            });
            Merged result = co_await merging;
            merged = std::move(result);
            if (!stillListening())
                break;
        } while (generation != m_localGeneration && m_local);
        if (!stillListening())
            break;
        if (!merged.problem.isEmpty()) {
            qCDebug(lcNotes) << "received copy not applied:" << merged.problem;
            continue;
        }
        if (merged.changesLocal) {
            m_applyingRemote = true;
            writeLocal(merged.list, merged.text);
            ++m_revision;
            Q_EMIT revisionChanged();
            m_applyingRemote = false;
        }
        // The received list is not sent back; but when this copy holds notebooks
        // the cloud lacks (another device's write replaced ours) or newer ones,
        // the merge is pushed, or the devices would only meet at the next save.
        if (merged.cloudLacksSomething)
            m_pushTimer.start();
    } while (m_receiveAgain);
    if (guard)
        m_receiving = false;
}

} // namespace velstrom
