/*
 * Runs one QtKeychain job for each read, write or removal, and waits for it in run() without
 * blocking the thread. A missing entry reads as no value and is not reported; failures picked by
 * backendMissing() also emit unavailable() with the job's error text.
 */
#include "platform/keychain_secret_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace velstrom {

namespace {

// Wider than a missing backend: a refused access and an unspecified error count too, so listeners
// of unavailable() hear of them as well.
bool backendMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError || error == QKeychain::AccessDeniedByUser;
}

template<typename Job> QCoro::Task<QKeychain::Error> run(Job *job)
{
    // The callers keep the job in their own coroutine frame, so QtKeychain must not delete it. It
    // also has to outlive finished(), because the error and the text are read afterwards.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, QObject *parent)
    : SecretStore(parent)
    , m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    const auto error = co_await run(&job);
    if (error == QKeychain::NoError)
        co_return job.textData();
    if (error != QKeychain::EntryNotFound && backendMissing(error))
        Q_EMIT unavailable(job.errorString());
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    const auto error = co_await run(&job);
    if (error != QKeychain::NoError && backendMissing(error))
        Q_EMIT unavailable(job.errorString());
    co_return error == QKeychain::NoError;
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    const auto error = co_await run(&job);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound && backendMissing(error))
        Q_EMIT unavailable(job.errorString());
}

} // namespace velstrom
