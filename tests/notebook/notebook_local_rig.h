/*
 * Passes null for the document store and the account, so the preference file is the one place
 * notebooks are kept. A test seeds that file, works through the screen or service, and reads the
 * result back with the stored functions. These flush the store first and parse the file anew on
 * each call, so what they return is a snapshot.
 */
#pragma once

// The notebook services on a temporary preference file, signed out (local
// storage only), with short injected save and push delays.
#include "core/clock.h"
#include "core/preferences.h"
#include "fixtures/test_support.h"
#include "notebook/cross_notes_store.h"
#include "notebook/notebook_models.h"
#include "notebook/notebook_service.h"
#include "notebook/notebook_shell_model.h"

#include <QJsonDocument>

#include <chrono>

namespace velstrom::testing {

inline constexpr std::chrono::milliseconds shortSave {40};
inline constexpr std::chrono::milliseconds shortPush {30};

struct NotebookLocalRig {
    ManualClock clock;
    Preferences prefs {temporaryPreferencesPath()};
    NotebookModels models {&clock, [](int) { return 0; }};
    CrossNotesStore store {&prefs, nullptr, nullptr, CrossNotesStore::Options {shortPush}};
    NotebookService service {&store, &models};
    NotebookShellModel screen {&service, NotebookShellModel::Options {shortSave}};

    // Replaces the whole list directly in the preferences, without a call to the store. Seed
    // before the screen loads.
    void seed(const QJsonArray &list)
    {
        prefs.setString(CrossNotesStore::preferenceKey, QString::fromUtf8(QJsonDocument(list).toJson()));
    }
    // The stored text, once a save still being encoded is written.
    QJsonArray stored()
    {
        store.flushLocal();
        return QJsonDocument::fromJson(prefs.string(CrossNotesStore::preferenceKey).value_or(QString()).toUtf8())
            .array();
    }
    // The const char overloads let tests pass plain literals; the text is read as UTF-8.
    QJsonObject storedNotebook(const char *id) { return storedNotebook(QString::fromUtf8(id)); }
    QJsonObject storedCard(const char *notebookId, const char *cardId)
    {
        return storedCard(QString::fromUtf8(notebookId), QString::fromUtf8(cardId));
    }
    QJsonObject storedNotebook(const QString &id)
    {
        for (const QJsonValue &value : stored()) {
            if (NotebookModels::notebookId(value.toObject()) == id)
                return value.toObject();
        }
        return {};
    }
    QJsonObject storedCard(const QString &notebookId, const QString &cardId)
    {
        // An unknown notebook comes back as an empty object, its "notes" become an empty array,
        // and the loop body never runs. toArray() returns by value, so the loop keeps that array
        // alive after the temporaries are gone.
        for (const QJsonValue &card : storedNotebook(notebookId).value(QStringLiteral("notes")).toArray()) {
            if (NotebookModels::idText(card.toObject().value(QStringLiteral("id"))) == cardId)
                return card.toObject();
        }
        return {};
    }
};

} // namespace velstrom::testing
