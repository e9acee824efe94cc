/*
 * Helpers for sign-in tests: a bare account client, and functions that run a task to its end and
 * turn its failure into a value that can be compared. failureOf() catches the exception, and the
 * two readers below extract its code or message.
 */
#pragma once

#include "cloud/auth_exception.h"
#include "cloud/cloud_account.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "fixtures/dev_cloud_project.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"

#include <QDateTime>

#include <exception>
#include <memory>

namespace velstrom::testing {

// An account client against a development cloud origin.
struct AccountClient {
    // Declared before the account, which holds pointers to both, so they are destroyed after it.
    // The HTTP client is the caller's and must outlive this object too.
    MemorySecretStore secrets;
    SystemClock clock;
    std::unique_ptr<CloudAccount> account;

    AccountClient(HttpClient *http, const QString &origin)
    {
        account = std::make_unique<CloudAccount>(http, CloudEndpoints(devCloudProject(origin)), &secrets, &clock);
    }
};

// What a sign-in task failed with: the exception, or null when it succeeded.
template<typename T> std::exception_ptr failureOf(QCoro::Task<T> task, int timeoutMs = 20000)
{
    // Catches everything, so an exception of an unexpected type reaches the test as a value as
    // well.
    try {
        runTask(std::move(task), timeoutMs);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The bracketed texts cannot be mistaken for a real code and show in a failed comparison what
// happened instead.
inline QString authCodeOf(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("<no failure>");
    try {
        std::rethrow_exception(error);
    } catch (const AuthException &exception) {
        return exception.code();
    } catch (const std::exception &other) {
        return QStringLiteral("<not an AuthException: %1>").arg(QString::fromUtf8(other.what()));
    }
}

// Gives an empty string both for no error and for another kind of exception; authCodeOf() tells
// these apart.
inline QString authMessageOf(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AuthException &exception) {
        return exception.message();
    } catch (...) {
    }
    return {};
}

inline QString uniqueEmail(const QString &prefix)
{
    static int counter = 0;
    return QStringLiteral("%1-%2-%3@example.com").arg(prefix).arg(QDateTime::currentMSecsSinceEpoch()).arg(++counter);
}

} // namespace velstrom::testing
