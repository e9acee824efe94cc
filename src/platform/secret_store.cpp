/*
 * Sends secret reads, writes and removals to a primary store until it signals unavailable, then to
 * the fallback for the rest of this object's life. The flag behind the switch is never reset, and
 * values already in the primary are not copied across.
 */
#include "platform/secret_store.h"

#include <QLoggingCategory>

namespace velstrom {

Q_LOGGING_CATEGORY(lcSecrets, "velstrom.platform.secrets", QtWarningMsg)

FallbackSecretStore::FallbackSecretStore(
    std::unique_ptr<SecretStore> primary, std::unique_ptr<SecretStore> fallback, QObject *parent)
    : SecretStore(parent)
    , m_primary(std::move(primary))
    , m_fallback(std::move(fallback))
{
    connect(m_primary.get(), &SecretStore::unavailable, this, &FallbackSecretStore::takeFallback);
}

void FallbackSecretStore::takeFallback(const QString &reason)
{
    if (m_usingFallback)
        return;
    m_usingFallback = true;
    qCWarning(lcSecrets).noquote() << "No system keychain answered (" << reason
                                   << "); secrets are kept in a file readable only by this user.";
    Q_EMIT fallbackTaken(reason);
}

QCoro::Task<std::optional<QString>> FallbackSecretStore::read(QString key)
{
    if (!m_usingFallback) {
        auto value = co_await m_primary->read(key);
        // The primary may signal unavailable during the await, so the flag is checked again and
        // the same read then goes to the fallback. If it is still unset, an empty result stands: a
        // missing key alone causes no switch.
        if (!m_usingFallback)
            co_return value;
    }
    co_return co_await m_fallback->read(key);
}

QCoro::Task<bool> FallbackSecretStore::write(QString key, QString value)
{
    if (!m_usingFallback) {
        const bool stored = co_await m_primary->write(key, value);
        if (!m_usingFallback)
            co_return stored;
    }
    co_return co_await m_fallback->write(key, value);
}

QCoro::Task<> FallbackSecretStore::remove(QString key)
{
    if (!m_usingFallback) {
        co_await m_primary->remove(key);
        if (!m_usingFallback)
            co_return;
    }
    co_await m_fallback->remove(key);
}

} // namespace velstrom
