/*
 * Keeps secrets in a hash table; writing an existing key replaces its value, removing an absent
 * one does nothing, and no coroutine here suspends.
 */
#include "platform/memory_secret_store.h"

namespace velstrom {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> MemorySecretStore::write(QString key, QString value)
{
    m_values.insert(key, value);
    co_return true;
}

QCoro::Task<> MemorySecretStore::remove(QString key)
{
    m_values.remove(key);
    co_return;
}

} // namespace velstrom
