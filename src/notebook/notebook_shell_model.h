#pragma once

#include "notebook/card_list_model.h"
#include "notebook/checklist_rows_model.h"
#include "notebook/notebook_list_model.h"
#include "notebook/notebook_search.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class NotebookService;

// The notebook screen: the rail of notebooks, the covers grid or the cards of
// the open notebook, and the editor of the open card with its working copy.
// Edits are saved 700 ms after the last one; leaving the page, signing out or
// quitting saves a waiting edit first, so nothing typed is lost.
class NotebookShellModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString view READ view NOTIFY viewChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(QString openNotebookId READ openNotebookId NOTIFY openNotebookChanged)
    Q_PROPERTY(QString openNotebookTitle READ openNotebookTitle NOTIFY openNotebookChanged)
    Q_PROPERTY(QString openCardId READ openCardId NOTIFY editorChanged)
    Q_PROPERTY(bool hasWorkingCopy READ hasWorkingCopy NOTIFY editorChanged)
    Q_PROPERTY(bool editorChecklist READ editorChecklist NOTIFY editorChanged)
    Q_PROPERTY(QString editorTitle READ editorTitle NOTIFY editorFieldsChanged)
    Q_PROPERTY(QString editorBody READ editorBody NOTIFY editorFieldsChanged)
    Q_PROPERTY(QColor editorColor READ editorColor NOTIFY editorChanged)
    Q_PROPERTY(bool editorFavorite READ editorFavorite NOTIFY editorChanged)
    Q_PROPERTY(bool savePending READ savePending NOTIFY savePendingChanged)
    Q_PROPERTY(QVariantList cardPalette READ cardPalette CONSTANT)
    Q_PROPERTY(velstrom::NotebookListModel *rail READ rail CONSTANT)
    Q_PROPERTY(velstrom::NotebookListModel *grid READ grid CONSTANT)
    Q_PROPERTY(velstrom::CardListModel *cards READ cards CONSTANT)
    Q_PROPERTY(velstrom::ChecklistRowsModel *rows READ rows CONSTANT)
public:
    struct Options {
        std::chrono::milliseconds saveDelay {700};
    };

    NotebookShellModel(NotebookService *service, Options options, QObject *parent = nullptr);
    explicit NotebookShellModel(NotebookService *service, QObject *parent = nullptr);
    ~NotebookShellModel() override;

    static void setInstance(NotebookShellModel *instance);
    static NotebookShellModel *create(QQmlEngine *, QJSEngine *);

    // Opening starts cloud sync and loads with the first notebook open;
    // closing saves a waiting edit, stops sync and forgets the visit.
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    // Views count themselves in and out: a rebuilt page may arrive before the old one is gone.
    Q_INVOKABLE void viewShown(bool shown);
    // The first load of a visit; a finished load is also what `loading` ends with.
    QCoro::Task<> load();

    bool loading() const { return m_loading; }
    QString view() const { return m_view; }
    QString searchQuery() const { return m_query; }
    void setSearchQuery(const QString &query);
    // The search field took focus: the search texts are prepared on a worker
    // before the first keystroke needs them.
    Q_INVOKABLE void prepareSearch();
    QString openNotebookId() const { return m_openNotebookId; }
    QString openNotebookTitle() const;
    QString openCardId() const { return m_openCardId; }
    bool hasWorkingCopy() const { return !m_working.isEmpty(); }
    bool editorChecklist() const;
    QString editorTitle() const { return m_titleField; }
    QString editorBody() const { return m_bodyField; }
    QColor editorColor() const;
    bool editorFavorite() const;
    bool savePending() const { return m_saveTimer.isActive(); }
    QVariantList cardPalette() const;
    NotebookListModel *rail() { return &m_rail; }
    NotebookListModel *grid() { return &m_grid; }
    CardListModel *cards() { return &m_cards; }
    ChecklistRowsModel *rows() { return &m_rows; }

    QJsonArray notebooks() const { return m_notebooks; }
    QJsonObject workingCopy() const { return m_working; }

    Q_INVOKABLE void createNotebook();
    Q_INVOKABLE void openNotebook(const QString &notebookId);
    Q_INVOKABLE void showNotebooks();
    // A blank title leaves the notebook as it is.
    Q_INVOKABLE void renameNotebook(const QString &notebookId, const QString &title);
    Q_INVOKABLE void deleteNotebook(const QString &notebookId);
    Q_INVOKABLE void addCard(const QString &cardType);
    Q_INVOKABLE void openCard(const QString &cardId);
    Q_INVOKABLE void toggleCardFavorite(const QString &cardId);
    Q_INVOKABLE void deleteCard(const QString &cardId);

    Q_INVOKABLE void setEditorTitle(const QString &text);
    Q_INVOKABLE void setEditorBody(const QString &text);
    Q_INVOKABLE void setEditorColor(int paletteIndex);
    Q_INVOKABLE void toggleEditorFavorite();
    Q_INVOKABLE void setRowText(int row, const QString &text);
    Q_INVOKABLE void setRowDone(int row, bool done);
    Q_INVOKABLE void removeRow(int row);
    // Adds an empty row after `row` (-1: at the end) and returns its place;
    // only content starts the save timer, not an empty row.
    Q_INVOKABLE int addRowAfter(int row);

    // Saves a waiting edit now; false when nothing was waiting.
    Q_INVOKABLE bool flushSave();
    // Before the account signs out: the waiting edit is saved and pushed.
    QCoro::Task<> flushBeforeSignOut();

Q_SIGNALS:
    void shownChanged();
    void loadingChanged();
    void viewChanged();
    void searchQueryChanged();
    void openNotebookChanged();
    void editorChanged();
    void editorFieldsChanged();
    void savePendingChanged();

private:
    QCoro::Task<> prepareSearchInBackground();
    void onRevisionChanged();
    template<typename Change> QJsonArray changeOwn(Change &&change);
    void applyList(QJsonArray list);
    void setView(const QString &view);
    void setLoading(bool loading);
    void restartSaveTimer();
    void stopSaveTimer();
    void saveWorkingCopy();
    void loadWorkingCopy(const QJsonObject &card);
    void clearWorkingCopy();
    void closeNotebook();
    QJsonObject openNotebookMap() const;
    QJsonObject storedCard(const QString &cardId) const;
    void refreshModels();
    void refreshCards();

    NotebookService *m_service;
    QTimer m_saveTimer;
    bool m_shown = false;
    int m_views = 0;
    quint64 m_visit = 0;
    bool m_loading = true;
    bool m_changingOwn = false;
    QString m_view = QStringLiteral("notebooks");
    QString m_query;
    QJsonArray m_notebooks;
    QString m_openNotebookId;
    QString m_openCardId;
    QJsonObject m_working;
    QString m_titleField;
    QString m_bodyField;
    NotebookSearch m_search;
    bool m_preparingSearch = false;
    NotebookListModel m_rail;
    NotebookListModel m_grid;
    CardListModel m_cards;
    ChecklistRowsModel m_rows;
};

} // namespace velstrom
