/*
 * Wires an HTTP client, account, document store and preference file into a notebook store, service
 * and screen. Edits go in through the screen or the store, land in prefs, and reach the cloud
 * through documents, which is built on the rig's own account. A test then compares local() with
 * the cloud document at path(). path() is built from the uid of the current session, so sign up or
 * sign in before using it.
 */
#pragma once

// One desktop of an account on a development cloud: its own preference file,
// account session and notebook services, with short save, push and listen
// intervals. Two rigs signed in to one account are two PCs of one user.
#include "cloud/cloud_account.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/document_store.h"
#include "core/clock.h"
#include "core/deployment_settings.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "fixtures/dev_cloud_project.h"
#include "fixtures/network_drain.h"
#include "fixtures/test_support.h"
#include "notebook/cross_notes_store.h"
#include "notebook/notebook_models.h"
#include "notebook/notebook_service.h"
#include "notebook/notebook_shell_model.h"
#include "platform/memory_secret_store.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <chrono>

namespace velstrom::testing {

inline CloudEndpoints notebookCloudEndpoints(const QString &origin)
{
    return CloudEndpoints(devCloudProject(origin));
}

// The counter keeps two names made in the same millisecond apart, with endings 1 and 2; the time
// keeps a new run apart from an earlier one.
inline QString notebookEmail()
{
    static int counter = 0;
    return QStringLiteral("notes%1-%2@example.com").arg(QDateTime::currentMSecsSinceEpoch()).arg(++counter);
}

struct NotebookDesktop {
    explicit NotebookDesktop(const QString &origin)
        : endpoints(notebookCloudEndpoints(origin))
    {
        documents.setListenInterval(std::chrono::milliseconds(40));
    }
    // Hiding the screen flushes its last push; that call ends with the desktop.
    ~NotebookDesktop() { finishOpenCalls({&nam}); }

    // signIn uses the same password, so a second rig needs just the email; the account has to be
    // signed up first.
    QString signUp(const QString &email) { return runTask(account.signUp(email, QStringLiteral("correct-horse"))).uid; }
    QString signIn(const QString &email)
    {
        return runTask(account.signInWithPassword(email, QStringLiteral("correct-horse"))).uid;
    }
    QString path() const { return CrossNotesStore::documentPath(account.uid()); }
    // Reads prefs without flushing the store, so a save still on its way may not show yet. A
    // missing preference parses to an empty array.
    QJsonArray local() const
    {
        return QJsonDocument::fromJson(prefs.string(CrossNotesStore::preferenceKey).value_or(QString()).toUtf8())
            .array();
    }
    // An unknown id gives an empty object, which the tests use as "not arrived yet".
    QJsonObject localNotebook(const QString &id) const
    {
        for (const QJsonValue &value : local()) {
            if (NotebookModels::notebookId(value.toObject()) == id)
                return value.toObject();
        }
        return {};
    }

    // Members take pointers to those declared above them. Keep this order: construction follows it
    // and destruction reverses it, so no member outlives what it points to.
    CloudEndpoints endpoints;
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    MemorySecretStore secrets;
    SystemClock accountClock;
    CloudAccount account {&http, endpoints, &secrets, &accountClock};
    DocumentStore documents {&http, endpoints, &account};
    Preferences prefs {temporaryPreferencesPath()};
    ManualClock clock {QDateTime::currentDateTime()};
    NotebookModels models {&clock, [](int) { return 1; }};
    CrossNotesStore store {&prefs, &documents, &account, CrossNotesStore::Options {std::chrono::milliseconds(30)}};
    NotebookService service {&store, &models};
    NotebookShellModel screen {&service, NotebookShellModel::Options {std::chrono::milliseconds(40)}};
};

} // namespace velstrom::testing
