#pragma once

// One desktop of an account with its own preference file, account session
// and chat history store, with short push and listen intervals. Two rigs
// signed in to one account are two PCs of one user.
#include "assistant/orvo_chat_store.h"
#include "cloud/cloud_account.h"
#include "cloud/document_store.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "fixtures/network_drain.h"
#include "fixtures/test_support.h"
#include "orvo_rig.h"
#include "platform/memory_secret_store.h"

#include <QNetworkAccessManager>

#include <chrono>

namespace velstrom::testing {

inline OrvoConversation orvoConversation(const QString &id, const QDateTime &updated, const QString &question)
{
    OrvoConversation conversation;
    conversation.id = id;
    conversation.title = OrvoHistory::titleFromMessage(question);
    conversation.createdAt = updated;
    conversation.updatedAt = updated;
    conversation.messages
        = {OrvoStoredMessage {false, QStringLiteral("Hey — I'm Orvo"), {}}, OrvoStoredMessage {true, question, {}}};
    return conversation;
}

struct OrvoDesktop {
    explicit OrvoDesktop(const QString &origin)
        : endpoints(orvoCloudEndpoints(origin))
    {
        documents.setListenInterval(std::chrono::milliseconds(40));
    }
    // The store listens and pushes on its own; those calls end with the desktop.
    ~OrvoDesktop() { finishOpenCalls({&nam}); }

    void signUp(const QString &email) { runTask(account.signUp(email, QStringLiteral("correct-horse"))); }
    void signIn(const QString &email) { runTask(account.signInWithPassword(email, QStringLiteral("correct-horse"))); }
    QString path() const { return OrvoChatStore::documentPath(account.uid()); }
    QStringList localIds() const
    {
        QStringList ids;
        for (const OrvoConversation &c : store.localState().conversations)
            ids << c.id;
        ids.sort();
        return ids;
    }

    CloudEndpoints endpoints;
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    MemorySecretStore secrets;
    SystemClock clock;
    CloudAccount account {&http, endpoints, &secrets, &clock};
    DocumentStore documents {&http, endpoints, &account};
    Preferences prefs {temporaryPreferencesPath()};
    OrvoChatStore store {&prefs, &documents, &account, &clock, OrvoChatStore::Options {std::chrono::milliseconds(30)}};
};

} // namespace velstrom::testing
