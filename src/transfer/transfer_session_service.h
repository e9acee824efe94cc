#pragma once

#include "cloud/document_snapshot.h"
#include "transfer/transfer_session.h"

#include <QDateTime>
#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace velstrom {

class Clock;
class CloudAccount;
class DocumentListener;
class DocumentStore;

// A live view of one session document; `session` is none while the document
// is missing (or could not be read). Not started until start().
class TransferSessionWatch final : public QObject {
    Q_OBJECT
public:
    TransferSessionWatch(QString code, std::unique_ptr<DocumentListener> listener, QObject *parent = nullptr);
    ~TransferSessionWatch() override;

    void start();
    void stop();
    QString code() const { return m_code; }
    bool delivered() const { return m_delivered; }
    std::optional<TransferSession> session() const { return m_session; }

Q_SIGNALS:
    void changed();

private:
    void onSnapshot();

    QString m_code;
    std::unique_ptr<DocumentListener> m_listener;
    std::optional<TransferSession> m_session;
    bool m_delivered = false;
};

// QR transfer sessions in transferSessions/{code}: created by the sender,
// joined once by the receiver before they expire. Never throws.
class TransferSessionService {
public:
    static constexpr std::chrono::seconds lifetime {900};

    struct Deps {
        CloudAccount *account = nullptr;
        DocumentStore *documents = nullptr;
        const Clock *clock = nullptr; // "now" for the expiry written at creation and checked at join
    };

    explicit TransferSessionService(Deps deps);

    static QString documentPath(const QString &code) { return QStringLiteral("transferSessions/") + code; }
    // The display name, else the part of the e-mail before "@", else "User".
    static QString nameOf(const QString &displayName, const QString &email);

    // None when signed out or when the write failed.
    QCoro::Task<std::optional<TransferSession>> create();
    // None for a code that is not well formed.
    std::unique_ptr<TransferSessionWatch> watch(const QString &code);
    // The session as it is now; none when missing, unreadable or signed out.
    QCoro::Task<std::optional<TransferSession>> read(QString code);
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> join(QString code);
    // Why `uid` cannot join the session `document` at `now`; none when it can.
    static std::optional<QString> refusal(const DocumentSnapshot &document, const QString &uid, const QDateTime &now);

private:
    Deps m_deps;
};

namespace TransferSessionTexts {
inline const QString signInFirst = QStringLiteral("Sign in first");
inline const QString invalidCode = QStringLiteral("Invalid transfer code");
inline const QString notFound = QStringLiteral("Transfer session not found");
inline const QString ownSession = QStringLiteral("You created this session — share the QR instead");
inline const QString expired = QStringLiteral("This transfer code has expired");
inline const QString alreadyJoined = QStringLiteral("Someone else already joined this session");
inline const QString couldNotJoin = QStringLiteral("Could not join transfer session");
} // namespace TransferSessionTexts

} // namespace velstrom
