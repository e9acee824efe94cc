#pragma once

#include "phonemedia/phone_panel_model.h"
#include "phonemedia/phone_rows_model.h"

#include <QJsonObject>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// The calls panel: the main phone's call log, sync requests, and dialing a
// number on the phone.
class PhoneCallsModel final : public PhonePanelModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the phone screen")
    Q_PROPERTY(PhoneRowsModel *calls READ calls CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString dialText READ dialText WRITE setDialText NOTIFY dialTextChanged)
public:
    explicit PhoneCallsModel(PhonePanelDeps deps, QObject *parent = nullptr);

    PhoneRowsModel *calls() { return &m_calls; }
    bool loading() const { return m_loading; }
    bool syncing() const { return m_syncing; }
    QString error() const { return m_error; }
    QString dialText() const { return m_dialText; }
    void setDialText(const QString &text);

    QCoro::Task<> load(bool silent);
    QCoro::Task<> requestSync();
    // False when there was nothing to dial or the agent could not be reached.
    QCoro::Task<bool> dial(QString number);

    Q_INVOKABLE void requestLoad(bool silent) { detach(load(silent)); }
    Q_INVOKABLE void requestSyncNow() { detach(requestSync()); }
    Q_INVOKABLE void requestDial(const QString &number);
    void showForTour(QList<QJsonObject> calls);

    // "Incoming", "Outgoing", "Missed", …; absent or not a number: incoming.
    static QString typeLabel(const QJsonObject &call);

Q_SIGNALS:
    void stateChanged();
    void dialTextChanged();

private:
    void setCalls(const QList<QJsonObject> &calls);

    PhoneRowsModel m_calls;
    QString m_dialText;
    QString m_error;
    bool m_loading = false;
    bool m_syncing = false;
};

} // namespace velstrom
