/*
 * Feeds the stats card in QML and carries its gestures back to the desktop services. Changes in
 * stats, running game or language all lead to updateTexts, which signals only when a visible text
 * differs. Drags in the application form are stored in the prefs, while those in the gaming form
 * move the window directly. Phone notifications pass from the feed through showNotification to a
 * one-shot timer that clears them. setInstance must be called before QML loads.
 */
#include "desktop/overlay/stats_overlay_model.h"

#include "agent/pc_data_service.h"
#include "core/l10n/velstrom_locale.h"
#include "desktop/desktop_hud_controller.h"
#include "desktop/desktop_overlay_prefs.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_tray_service.h"
#include "desktop/overlay/hud_window.h"
#include "desktop/overlay/overlay_placement.h"
#include "desktop/overlay/overlay_settings_model.h"
#include "desktop/overlay/overlay_stats_text.h"
#include "desktop/overlay/phone_notification_feed.h"

#include <QQmlEngine>

#include <cmath>

namespace velstrom {

namespace {
QPointer<StatsOverlayModel> g_instance;
}

StatsOverlayModel::StatsOverlayModel(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // pcData, shell, locale, tray, window and settings may be null and are checked before use.
    // prefs and hud are used unchecked throughout, so they are required.
    if (m_deps.pcData)
        connect(m_deps.pcData, &PcDataService::statsChanged, this, &StatsOverlayModel::updateTexts);
    if (m_deps.shell)
        connect(m_deps.shell, &DesktopShell::runningGameChanged, this, &StatsOverlayModel::updateTexts);
    if (m_deps.locale)
        connect(m_deps.locale, &VelstromLocale::localeChanged, this, &StatsOverlayModel::updateTexts);
    connect(m_deps.prefs, &DesktopOverlayPrefs::opacityChanged, this, &StatsOverlayModel::opacityChanged);
    connect(m_deps.prefs, &DesktopOverlayPrefs::lockedChanged, this, &StatsOverlayModel::lockedChanged);
    connect(m_deps.prefs, &DesktopOverlayPrefs::positionChanged, this, &StatsOverlayModel::positionChanged);
    // A new gaming form measures its card afresh.
    connect(m_deps.hud, &DesktopHudController::gamingHudChanged, this, [this] {
        // Without this reset, a new form whose card has the same size as the last one would be
        // taken as unchanged in cardMeasured, and its window would not be resized.
        m_measured = {};
        // When the gaming form goes away its message goes too, so it does not reappear in the next
        // game. Stopping the timer avoids a second, empty change signal.
        if (!m_deps.hud->gamingHud() && !m_notification.isEmpty()) {
            m_notificationTimer.stop();
            m_notification.clear();
            Q_EMIT notificationChanged();
        }
    });
    m_notificationTimer.setSingleShot(true);
    m_notificationTimer.setInterval(m_deps.notificationShown);
    connect(&m_notificationTimer, &QTimer::timeout, this, [this] {
        m_notification.clear();
        Q_EMIT notificationChanged();
    });
    // Fills the texts once at the start, so QML has something to show before the first change
    // signal.
    updateTexts();
}

StatsOverlayModel::~StatsOverlayModel() = default;

void StatsOverlayModel::setInstance(StatsOverlayModel *instance)
{
    g_instance = instance;
}

StatsOverlayModel *StatsOverlayModel::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(g_instance, "StatsOverlayModel::create", "the composition root makes the model before QML loads");
    // Keeps the QML engine from deleting an object that belongs to the C++ side.
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

double StatsOverlayModel::opacity() const
{
    return m_deps.prefs->opacity();
}

bool StatsOverlayModel::locked() const
{
    return m_deps.prefs->locked();
}

QPointF StatsOverlayModel::position() const
{
    return m_deps.prefs->position();
}

QPointF StatsOverlayModel::shownPosition(QSizeF card, QSizeF area) const
{
    return OverlayPlacement::shown(m_deps.prefs->position(), card, area);
}

void StatsOverlayModel::dragBy(QPointF delta, QSizeF card, QSizeF area)
{
    if (m_deps.prefs->locked())
        return;
    // Nothing is emitted here; the card follows through the prefs' positionChanged, which the
    // constructor forwards.
    m_deps.prefs->setPosition(OverlayPlacement::dragged(m_deps.prefs->position(), delta, card, area));
}

void StatsOverlayModel::cardMeasured(QSizeF size)
{
    // Layout may report the same size repeatedly, so only a new size reaches the window. In the
    // application form there is no window to resize, and the size is not remembered either.
    if (!m_deps.hud->gamingHud() || size == m_measured)
        return;
    m_measured = size;
    m_deps.hud->resizeHud(size);
}

void StatsOverlayModel::moveHudBy(QPointF delta)
{
    if (m_deps.prefs->locked() || !m_deps.window || !std::isfinite(delta.x()) || !std::isfinite(delta.y()))
        return;
    // toPoint() rounds to whole pixels: a step of 2.6 moves the window by 3.
    m_deps.window->moveBy(delta.toPoint());
}

void StatsOverlayModel::closeToTray()
{
    if (m_deps.tray)
        m_deps.tray->hideToTray(false);
}

void StatsOverlayModel::setNotificationFeed(PhoneNotificationFeed *feed)
{
    // Dropping the old connection first means that setting the same feed twice does not deliver
    // each message twice. m_feed is a QPointer, so a feed already destroyed is skipped.
    if (m_feed)
        disconnect(m_feed, nullptr, this, nullptr);
    m_feed = feed;
    if (feed)
        connect(feed, &PhoneNotificationFeed::arrived, this, &StatsOverlayModel::showNotification);
    // The settings panel shows its notification switch only while a feed is set; passing null
    // hides it again.
    if (m_deps.settings)
        m_deps.settings->setNotificationSourceAvailable(feed != nullptr);
}

void StatsOverlayModel::showNotification(const QString &app, const QString &text)
{
    // Only over a game, and only when the user asked for it.
    if (!m_deps.hud->gamingHud() || !m_deps.settings || !m_deps.settings->notificationPreview())
        return;
    // "Mail" with a text of "Hi" and "there" on two lines becomes "Mail: Hi there"; a blank app
    // name leaves out the prefix.
    const QString line
        = app.simplified().isEmpty() ? text.simplified() : app.simplified() + QStringLiteral(": ") + text.simplified();
    if (line.isEmpty())
        return;
    m_notification = line;
    Q_EMIT notificationChanged();
    // start() restarts a running timer. With the default of 6000 ms, a message arriving 4 seconds
    // after another replaces it and still gets its full 6 seconds.
    m_notificationTimer.start();
}

void StatsOverlayModel::updateTexts()
{
    const VelstromStrings strings
        = m_deps.locale ? m_deps.locale->strings() : VelstromStrings::forLanguage(QStringLiteral("en"));
    const QVariantMap stats = m_deps.pcData ? m_deps.pcData->statsMap() : QVariantMap();
    const QString title = OverlayStatsText::title(m_deps.shell ? m_deps.shell->runningGameMap() : QVariantMap());
    const QString cpu = OverlayStatsText::cpuLine(stats, strings);
    const QString gpu = OverlayStatsText::gpuLine(stats, strings);
    // Comparing finished texts instead of raw stats spares QML needless updates: a load going from
    // 41.2 to 41.4 still reads 41.
    if (title == m_title && cpu == m_cpuLine && gpu == m_gpuLine)
        return;
    m_title = title;
    m_cpuLine = cpu;
    m_gpuLine = gpu;
    Q_EMIT textsChanged();
}

} // namespace velstrom
