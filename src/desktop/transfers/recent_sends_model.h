#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <tuple>

namespace velstrom {

class Clock;
class TransferProgress;

// The send tab's recent rows, newest first; only the newest eight are
// listed. A row being sent follows its progress (bytes, speed) and can be
// cancelled; a failed row stays pending.
class RecentSendsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the transfers page")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    static constexpr int shownRows = 8;

    enum Role {
        NameRole = Qt::UserRole + 1,
        SizeTextRole,
        PendingRole,
        ActiveRole,
        ProgressRole,
        BytesTextRole,
        SpeedTextRole,
    };

    explicit RecentSendsModel(const Clock *clock, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A new row at the top, pending and following `progress`; its id.
    int begin(const QString &name, qint64 size, TransferProgress *progress);
    // The send ended: pending stays true when it failed.
    void finish(int id, bool ok);
    bool pendingAt(int row) const { return m_rows.value(row).pending; }
    QString nameAt(int row) const { return m_rows.value(row).name; }
    // Cancels the send of the row, when it is still running.
    Q_INVOKABLE void cancel(int row);
    // No rows: a new visit of the page.
    void clear() { showForTour({}); }
    // Fixed rows for the screenshot tour: name, size, sent bytes (-1: done, -2: failed).
    void showForTour(const QList<std::tuple<QString, qint64, qint64>> &rows);

Q_SIGNALS:
    void countChanged();

private:
    struct Row {
        int id = 0;
        QString name;
        qint64 size = 0;
        bool pending = true;
        QPointer<TransferProgress> progress; // while it sends
        qint64 startedMs = 0;
        qint64 tourSent = -1;
    };
    int rowOf(int id) const;
    void progressed(int id);
    qint64 bytesSent(const Row &row) const;
    QString speedText(const Row &row) const;

    const Clock *m_clock;
    QList<Row> m_rows;
    int m_nextId = 1;
};

} // namespace velstrom
