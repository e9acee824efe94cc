#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velstrom {

// Where secrets live: agent tokens and the account's refresh token. Never in
// plain preferences, never in a debug line.
class SecretStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Nothing when the key is absent or the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // False when the value could not be stored.
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

Q_SIGNALS:
    // The store has no working backend on this desktop (no keychain service).
    void unavailable(const QString &reason);
};

// The system keychain when one answers; otherwise a file only the user can
// read, with a single warning when the fallback is first taken.
class FallbackSecretStore final : public SecretStore {
    Q_OBJECT
public:
    FallbackSecretStore(
        std::unique_ptr<SecretStore> primary, std::unique_ptr<SecretStore> fallback, QObject *parent = nullptr);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    bool usingFallback() const { return m_usingFallback; }

Q_SIGNALS:
    // Emitted once, when the keychain turned out to be unavailable.
    void fallbackTaken(const QString &reason);

private:
    void takeFallback(const QString &reason);

    std::unique_ptr<SecretStore> m_primary;
    std::unique_ptr<SecretStore> m_fallback;
    bool m_usingFallback = false;
};

} // namespace velstrom
