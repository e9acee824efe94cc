#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class DesktopHudController;
class DesktopOverlayPrefs;
class DesktopShell;
class DesktopTrayService;
class HudWindow;
class OverlaySettingsModel;
class PcDataService;
class PhoneNotificationFeed;
class VelstromLocale;

// The stats card in both forms: its texts from the live stats and the
// running game, where it sits, dragging, and the gaming form's size and
// close mark.
class StatsOverlayModel final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StatsOverlay)
    QML_SINGLETON
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString cpuLine READ cpuLine NOTIFY textsChanged)
    Q_PROPERTY(QString gpuLine READ gpuLine NOTIFY textsChanged)
    Q_PROPERTY(double opacity READ opacity NOTIFY opacityChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
    Q_PROPERTY(QPointF position READ position NOTIFY positionChanged)
    Q_PROPERTY(QString notification READ notification NOTIFY notificationChanged)
public:
    struct Deps {
        PcDataService *pcData = nullptr;
        DesktopShell *shell = nullptr;
        DesktopOverlayPrefs *prefs = nullptr;
        DesktopHudController *hud = nullptr;
        DesktopTrayService *tray = nullptr;
        VelstromLocale *locale = nullptr;
        HudWindow *window = nullptr;
        OverlaySettingsModel *settings = nullptr;
        std::chrono::milliseconds notificationShown {6000};
    };

    explicit StatsOverlayModel(Deps deps, QObject *parent = nullptr);
    ~StatsOverlayModel() override;

    static void setInstance(StatsOverlayModel *instance);
    static StatsOverlayModel *create(QQmlEngine *, QJSEngine *);

    QString title() const { return m_title; }
    QString cpuLine() const { return m_cpuLine; }
    QString gpuLine() const { return m_gpuLine; }
    double opacity() const;
    bool locked() const;
    QPointF position() const;
    QString notification() const { return m_notification; }

    // Where the card is drawn inside an area of `area` when it measures `card`.
    Q_INVOKABLE QPointF shownPosition(QSizeF card, QSizeF area) const;
    // One drag step in the application form; stored at once. Ignored while locked.
    Q_INVOKABLE void dragBy(QPointF delta, QSizeF card, QSizeF area);
    // The gaming form: the card's size after a layout, a drag step of the window, the close mark.
    Q_INVOKABLE void cardMeasured(QSizeF size);
    Q_INVOKABLE void moveHudBy(QPointF delta);
    Q_INVOKABLE void closeToTray();

    void setNotificationFeed(PhoneNotificationFeed *feed);

Q_SIGNALS:
    void textsChanged();
    void opacityChanged();
    void lockedChanged();
    void positionChanged();
    void notificationChanged();

private:
    void updateTexts();
    void showNotification(const QString &app, const QString &text);

    Deps m_deps;
    QString m_title;
    QString m_cpuLine;
    QString m_gpuLine;
    QString m_notification;
    QSizeF m_measured;
    QTimer m_notificationTimer;
    QPointer<PhoneNotificationFeed> m_feed;
};

} // namespace velstrom
