#pragma once

#include "desktop/automations/macro_catalog.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace velstrom {

// The editor's working list of steps. Every change replaces a step map with
// a new one; the rows tell the view which control each step needs.
class MacroStepListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QStringList typeLabels READ typeLabels CONSTANT)
    Q_PROPERTY(QStringList waitLabels READ waitLabels CONSTANT)
    Q_PROPERTY(QStringList gameLabels READ gameLabels NOTIFY catalogChanged)
public:
    enum Role {
        StepKeyRole = Qt::UserRole + 1,
        TypeRole,
        TypeIndexRole,
        ParamRole,
        WaitIndexRole,
        AppNameRole,
        AppChoicesRole,
        GameIndexRole,
        UrlRole,
        NotifyTextRole,
    };
    Q_ENUM(Role)

    explicit MacroStepListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_steps.size()); }
    const QList<QJsonObject> &steps() const { return m_steps; }
    void setSteps(QList<QJsonObject> steps);
    void setCatalog(QList<MacroApp> apps, QList<MacroGame> games);

    QStringList typeLabels() const;
    QStringList waitLabels() const;
    QStringList gameLabels() const;

    // "step-<index>-<type>"
    static QString stepKey(int row, const QJsonObject &step);
    // Which control a step's value needs: "wait", "launch_app", "launch_game",
    // "open_url", "notify", or "none" (a dash).
    static QString paramKind(const QJsonObject &step);

    Q_INVOKABLE void setType(int row, int typeIndex);
    Q_INVOKABLE void chooseWait(int row, int choiceIndex);
    Q_INVOKABLE void chooseApp(int row, const QString &name);
    Q_INVOKABLE void chooseGame(int row, int gameIndex);
    Q_INVOKABLE void setUrl(int row, const QString &url);
    Q_INVOKABLE void setNotifyText(int row, const QString &text);
    Q_INVOKABLE void append();
    Q_INVOKABLE void remove(int row);
    // A drag from position `from` dropped at position `to`: the row leaves
    // `from` and goes in at `to`, one less when `to` lies after `from`.
    Q_INVOKABLE void move(int from, int to);

Q_SIGNALS:
    void countChanged();
    void catalogChanged();

private:
    bool valid(int row) const { return row >= 0 && row < m_steps.size(); }
    void replace(int row, QJsonObject step);
    void keysChangedFrom(int row);

    QList<QJsonObject> m_steps;
    QList<MacroApp> m_apps;
    QList<MacroGame> m_games;
};

} // namespace velstrom
