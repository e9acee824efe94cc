/*
 * Keeps each QR session as a document named by its code, which a second account joins by writing
 * its uid into it. create() writes the document without a joiner; join() reads it, asks refusal()
 * and then updates it; read() fetches it once and watch() follows it live. Codes given by a caller
 * are normalised and checked before they become part of a path. The account, store and clock are
 * borrowed pointers, used again after a wait, so they and the service must outlive a running task.
 */
#include "transfer/transfer_session_service.h"

#include "cloud/cloud_account.h"
#include "cloud/cloud_error.h"
#include "cloud/document_listener.h"
#include "cloud/document_store.h"
#include "cloud/firestore_value.h"
#include "core/clock.h"

#include <QTimer>

namespace velstrom {

namespace {

QString textOf(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

std::optional<TransferSession> sessionOf(const QString &code, const DocumentSnapshot &document)
{
    if (!document.exists)
        return std::nullopt;
    TransferSession session {code, std::nullopt};
    const QVariant joiner = document.data.value(QStringLiteral("joinerUid"));
    // create() stores an explicit null for joinerUid, which must read as "nobody yet" and not as a
    // joiner with an empty uid.
    if (joiner.isValid() && !joiner.isNull())
        session.joinerUid = joiner.toString();
    return session;
}

// A timestamp field; none when missing or of another type (such a session never expires).
std::optional<QDateTime> timestampOf(const QVariant &value)
{
    // An invalid stamp or date counts as none too, so it sets no expiry either.
    if (value.typeId() == qMetaTypeId<CloudTimestamp>()) {
        const CloudTimestamp stamp = value.value<CloudTimestamp>();
        return stamp.isValid() ? std::optional<QDateTime>(stamp.toDateTime()) : std::nullopt;
    }
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    return std::nullopt;
}

} // namespace

TransferSessionWatch::TransferSessionWatch(QString code, std::unique_ptr<DocumentListener> listener, QObject *parent)
    : QObject(parent)
    , m_code(std::move(code))
    , m_listener(std::move(listener))
{
    // The watch owns its listener, and the listener may be null: watch() passes none for a
    // malformed code or a signed-out user.
    if (m_listener)
        connect(m_listener.get(), &DocumentListener::snapshot, this, &TransferSessionWatch::onSnapshot);
}

TransferSessionWatch::~TransferSessionWatch() = default;

void TransferSessionWatch::start()
{
    if (m_listener) {
        m_listener->start();
        return;
    }
    // Nothing to listen to: one "missing", delivered like a snapshot would be.
    QTimer::singleShot(0, this, [this] {
        m_delivered = true;
        Q_EMIT changed();
    });
}

void TransferSessionWatch::stop()
{
    if (m_listener)
        m_listener->stop();
}

void TransferSessionWatch::onSnapshot()
{
    const QList<DocumentSnapshot> documents = m_listener->documents();
    // An empty list means the same as a document that does not exist: no session.
    std::optional<TransferSession> session
        = documents.isEmpty() ? std::nullopt : sessionOf(m_code, documents.constFirst());
    // The first snapshot is signalled even if it finds no session, though that equals the initial
    // m_session. Later ones are signalled only when the code or joiner differs, so changes to
    // other fields stay silent.
    const bool same = m_delivered && session == m_session;
    m_delivered = true;
    if (same)
        return;
    // State is stored before the signal, so a slot that calls session() or delivered() sees the
    // new values.
    m_session = std::move(session);
    Q_EMIT changed();
}

TransferSessionService::TransferSessionService(Deps deps)
    : m_deps(deps)
{
}

QString TransferSessionService::nameOf(const QString &displayName, const QString &email)
{
    // trim() only decides whether the name is blank; a name that is used keeps its own spaces.
    if (!displayName.trimmed().isEmpty())
        return displayName;
    const QString local = email.section(u'@', 0, 0);
    return local.isEmpty() ? QStringLiteral("User") : local;
}

QCoro::Task<std::optional<TransferSession>> TransferSessionService::create()
{
    if (!m_deps.account->signedIn())
        co_return std::nullopt;
    try {
        TransferSession session {TransferSession::drawCode(), std::nullopt};
        // The lifetime is 900 seconds, so a session created at 12:00:00 expires at 12:15:00, kept
        // in UTC.
        const QDateTime expires
            = m_deps.clock->now().toUTC().addSecs(std::chrono::duration_cast<std::chrono::seconds>(lifetime).count());
        const QVariantMap data {
            {QStringLiteral("creatorUid"), m_deps.account->uid()},
            {QStringLiteral("creatorName"), nameOf(m_deps.account->displayName(), m_deps.account->email())},
            {QStringLiteral("joinerUid"), QVariant::fromValue(nullptr)},
            {QStringLiteral("createdAt"), FieldValue::serverTimestamp()},
            {QStringLiteral("expiresAt"), expires},
        };
        const QString path = documentPath(session.code);
        co_await m_deps.documents->set(path, data);
        // Reached only after the write has finished, so a returned code already has its document.
        co_return session;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

std::unique_ptr<TransferSessionWatch> TransferSessionService::watch(const QString &code)
{
    const QString normalised = TransferSession::normalise(code);
    std::unique_ptr<DocumentListener> listener;
    // A malformed code never reaches documentPath(). The watch then has no listener and reports
    // one missing session when started.
    if (TransferSession::isWellFormed(normalised) && m_deps.account->signedIn())
        listener = m_deps.documents->listenDocument(documentPath(normalised));
    return std::make_unique<TransferSessionWatch>(normalised, std::move(listener));
}

QCoro::Task<std::optional<TransferSession>> TransferSessionService::read(QString code)
{
    const QString normalised = TransferSession::normalise(code);
    if (!TransferSession::isWellFormed(normalised) || !m_deps.account->signedIn())
        co_return std::nullopt;
    try {
        const DocumentSnapshot document = co_await m_deps.documents->get(documentPath(normalised));
        // The session carries the normalised code, not the text the caller passed in.
        co_return sessionOf(normalised, document);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> TransferSessionService::join(QString code)
{
    if (!m_deps.account->signedIn())
        co_return TransferSessionTexts::signInFirst;
    const QString normalised = TransferSession::normalise(code);
    if (!TransferSession::isWellFormed(normalised))
        co_return TransferSessionTexts::invalidCode;
    // Taken once before the first wait, so the check in refusal() and the write below use the same
    // uid.
    const QString uid = m_deps.account->uid();
    const QString path = documentPath(normalised);
    try {
        DocumentSnapshot document;
        try {
            document = co_await m_deps.documents->get(path);
        } catch (const CloudError &error) {
            // The rules hide a session from everyone but its two ends once it is joined.
            if (error.code() == QLatin1String("permission-denied"))
                co_return TransferSessionTexts::alreadyJoined;
            throw;
        }
        // The clock is read after the fetch, so time spent waiting for the document counts toward
        // the expiry.
        const QDateTime now = m_deps.clock->now();
        const std::optional<QString> refused = refusal(document, uid, now);
        if (refused)
            co_return refused;
        const QString joiner = textOf(document.data.value(QStringLiteral("joinerUid")));
        // Someone who already joined may join again: nothing is written and the call still
        // succeeds.
        if (joiner != uid) {
            const QVariantMap fields {
                {QStringLiteral("joinerUid"), uid},
                {QStringLiteral("joinerName"), nameOf(m_deps.account->displayName(), m_deps.account->email())},
            };
            co_await m_deps.documents->update(path, fields);
        }
        co_return std::nullopt;
    } catch (const std::exception &) {
        co_return TransferSessionTexts::couldNotJoin;
    }
}

std::optional<QString> TransferSessionService::refusal(
    const DocumentSnapshot &document, const QString &uid, const QDateTime &now)
{
    // The order of the checks decides which text is shown. A creator is told it is their own
    // session even after it expired, and an expired session is reported as such even if someone
    // else joined it.
    if (!document.exists)
        return TransferSessionTexts::notFound;
    if (textOf(document.data.value(QStringLiteral("creatorUid"))) == uid)
        return TransferSessionTexts::ownSession;
    const std::optional<QDateTime> expires = timestampOf(document.data.value(QStringLiteral("expiresAt")));
    // The limit itself still passes: with an expiry of 12:15:00, joining at exactly 12:15:00 works
    // and any later moment is refused.
    if (expires && *expires < now)
        return TransferSessionTexts::expired;
    const QString joiner = textOf(document.data.value(QStringLiteral("joinerUid")));
    // A missing, null or empty joiner leaves the place free, and the same uid is let through so
    // that join() can be repeated.
    if (!joiner.isEmpty() && joiner != uid)
        return TransferSessionTexts::alreadyJoined;
    return std::nullopt;
}

} // namespace velstrom
