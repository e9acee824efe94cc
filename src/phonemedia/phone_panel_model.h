#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace velstrom {

class AgentApi;
class Clock;
class VelstromToast;

struct PhonePanelDeps {
    AgentApi *api = nullptr;
    VelstromToast *toasts = nullptr;
    const Clock *clock = nullptr;
    // The panels' waits (sync polls, gallery polls) last their length times
    // this; tests shorten them.
    double waitScale = 1.0;
    // Where fetched thumbnails and saved-photo previews are kept.
    QString cacheFolder;
};

// What the SMS, calls and photos panels share: the agent, toasts that only
// show while the screen does, and waits that end early once it is gone.
class PhonePanelModel : public QObject {
    Q_OBJECT
public:
    explicit PhonePanelModel(PhonePanelDeps deps, QObject *parent = nullptr);

    // The phone screen shows (true) or was left (false): work that finishes
    // after leaving changes nothing and shows nothing.
    void setShown(bool shown) { m_shown = shown; }
    bool shown() const { return m_shown; }
    const PhonePanelDeps &deps() const { return m_deps; }

protected:
    // Waits `nominal` (scaled); false when the screen is gone meanwhile.
    QCoro::Task<bool> pause(std::chrono::milliseconds nominal);
    void info(const QString &key) const;
    void success(const QString &key) const;
    void failure(const QString &key) const;
    static QString text(const QString &key, const QList<std::pair<QString, QString>> &params = {});
    // Runs `task` without awaiting it; it ends with this object at the latest.
    void detach(QCoro::Task<> task);

    // The records under `key` in the agent's answer at `path`; without them,
    // the text to show: `failedKey` with the status, or the agent is offline.
    struct RecordsFetch {
        std::optional<QList<QJsonObject>> records;
        QString error;
    };
    QCoro::Task<RecordsFetch> fetchRecords(QString path, QString key, QString failedKey);

    // A sync request: POST `path` {}; when the agent answered at all, the
    // toast `toastKey` and `times` loads `step` apart while the screen shows.
    QCoro::Task<> requestSyncAndPoll(
        QString path, QString toastKey, std::function<QCoro::Task<>()> load, int times, std::chrono::milliseconds step);

    PhonePanelDeps m_deps;

private:
    bool m_shown = true;
};

} // namespace velstrom
