#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <QCoroTask>

#include <optional>

namespace velstrom {

class CrossNotesStore;
class NotebookModels;

// The changes to the notebook list. Each returns the new list, leaves the
// one passed in untouched and has already saved the result.
class NotebookService final : public QObject {
    Q_OBJECT
public:
    NotebookService(CrossNotesStore *store, NotebookModels *models, QObject *parent = nullptr);
    ~NotebookService() override;

    NotebookModels &models() const { return *m_models; }
    CrossNotesStore &store() const { return *m_store; }

    // Local and cloud copies reconciled, then migrated.
    QCoro::Task<QJsonArray> load();
    // The local copy, migrated; what a reload after a change shows. It does
    // not read the cloud: a copy read there before the last push would undo
    // the change just made.
    QJsonArray reload();

    QJsonArray addNotebook(const QJsonArray &list);
    QJsonArray renameNotebook(const QJsonArray &list, const QString &notebookId, const QString &title);
    QJsonArray deleteNotebook(const QJsonArray &list, const QString &notebookId);
    QJsonArray addCard(const QJsonArray &list, const QString &notebookId, const QString &cardType);
    QJsonArray updateCard(const QJsonArray &list, const QString &notebookId, const QJsonObject &card);
    QJsonArray deleteCard(const QJsonArray &list, const QString &notebookId, const QString &cardId);
    void save(const QJsonArray &list);

private:
    QJsonArray upsertCard(const QJsonArray &list, const QString &notebookId, const QJsonObject &card);

    CrossNotesStore *m_store;
    NotebookModels *m_models;
    // The migrated list of a revision, so a reload after our own save does
    // not migrate everything again.
    QJsonArray m_migrated;
    int m_migratedRevision = -1;
    std::optional<quint64> m_migratedGeneration; // the local copy m_migrated came from
    // A migration on a worker thread; it uses m_models, so it ends before we do.
    QFuture<QJsonArray> m_migrating;
};

} // namespace velstrom
