#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// The editable rows of the checklist in the editor: a text and a done flag each.
class ChecklistRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the notebook screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TextRole = Qt::UserRole + 1, DoneRole };

    struct Row {
        QString text;
        bool done = false;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    void setRows(QList<Row> rows);
    bool setText(int row, const QString &text);
    bool setDone(int row, bool done);
    bool remove(int row);
    // Inserts an empty row at `row` (clamped); returns where it went.
    int insertEmpty(int row);

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

} // namespace velstrom
