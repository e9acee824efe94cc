/*
 * Connects the phone page to its device source, its SMS, calls and photos models and the overlay's
 * notification line. Devices come from the account's registry or from a source passed in, such as
 * the tour's fixed pair. While the overlay's preview setting is on, a timer makes the page reload
 * its notifications, and arrivals the page signals go to the feed the overlay card reads. For the
 * screenshot tour, showForTour picks a panel and settledForTour is then polled until that panel
 * has content.
 */
#include "app/phone_link_runtime.h"

#include "account/device_registry_service.h"
#include "account/mobile_prefs.h"
#include "app/app_context.h"
#include "app/overlay_runtime.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_shell.h"
#include "desktop/overlay/overlay_settings_model.h"
#include "desktop/overlay/phone_notification_feed.h"
#include "desktop/overlay/stats_overlay_model.h"
#include "phonelink/phone_device_source.h"
#include "phonelink/phone_link_model.h"
#include "phonemedia/phone_thumbnail.h"

#include <QDir>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QDateTime>
#include <QtQml/qqmlextensionplugin.h>

// Whoever builds the page also brings its QML module along.
Q_IMPORT_QML_PLUGIN(Velstrom_PhoneLinkPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_PhoneMediaPlugin)

namespace velstrom {

namespace {

// Adapts the registry service to the source interface by forwarding the call. The service is
// borrowed and must outlive this object.
class RegistryPhoneDevices final : public PhoneDeviceSource {
public:
    explicit RegistryPhoneDevices(DeviceRegistryService *registry)
        : m_registry(registry)
    {
    }
    QCoro::Task<QList<RegisteredDevice>> listDevicesForDesktop() override
    {
        co_return co_await m_registry->listDevicesForDesktop();
    }

private:
    DeviceRegistryService *m_registry;
};

// A fixed list for the tour: this PC, a phone and a tablet, built without asking the registry.
class TourPhones final : public PhoneDeviceSource {
public:
    QCoro::Task<QList<RegisteredDevice>> listDevicesForDesktop() override
    {
        // One `now` serves both the timestamps and the conversion, so the devices are 20 seconds
        // and one hour old whenever the tour runs.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QVariantMap pixel {{QStringLiteral("name"), QStringLiteral("Pixel 8 Pro")},
            {QStringLiteral("agentId"), QStringLiteral("pixel-8-pro")},
            {QStringLiteral("platform"), QStringLiteral("android")}, {QStringLiteral("kind"), QStringLiteral("phone")},
            {QStringLiteral("lastSeenAt"), now.addSecs(-20)}};
        const QVariantMap ipad {{QStringLiteral("name"), QStringLiteral("iPad Air")},
            {QStringLiteral("agentId"), QStringLiteral("ipad-air")},
            {QStringLiteral("platform"), QStringLiteral("ipad")}, {QStringLiteral("kind"), QStringLiteral("tablet")},
            {QStringLiteral("lastSeenAt"), now.addSecs(-3600)}};
        const QList<RegisteredDevice> devices {RegisteredDevice::thisPcPlaceholder(),
            RegisteredDevice::fromFirestore(QStringLiteral("pixel-8-pro"), pixel, now),
            RegisteredDevice::fromFirestore(QStringLiteral("ipad-air"), ipad, now)};
        co_return devices;
    }
};

} // namespace

std::unique_ptr<PhoneDeviceSource> PhoneLinkRuntime::tourPhones()
{
    return std::make_unique<TourPhones>();
}

void PhoneLinkRuntime::showForTour(const QString &variant)
{
    // The main phone is chosen quietly, without the switch's toast.
    const QString main = variant == QLatin1String("ipad") ? QStringLiteral("ipad-air") : QStringLiteral("pixel-8-pro");
    // Skipped when the phone is already the main one, which saves a reload. The reload is not
    // awaited; it goes on after this method returns.
    if (m_prefs->desktopMainPhoneId() != main) {
        m_prefs->setDesktopMainPhoneId(main);
        m_page->loadPhones().then([] {});
    }
    if (variant.isEmpty() || variant == QLatin1String("ipad")) {
        m_page->back();
        return;
    }
    // Set for plain panels too, so that settledForTour expects a closed thread for "sms" and an
    // open one for "sms_thread".
    m_tourThread = variant == QLatin1String("sms_thread");
    if (m_tourThread) {
        m_page->open(QStringLiteral("sms"));
        // Its newest thread, once the messages are in.
        auto opened = std::make_shared<QMetaObject::Connection>();
        *opened = connect(m_sms.get(), &PhoneSmsModel::stateChanged, this, [this, opened] {
            // The state can change before any thread is listed; the connection stays until there
            // is a first row.
            if (m_sms->threads()->count() == 0)
                return;
            // Disconnected before opening, so that state changes caused by the open thread do not
            // open it again. The handle sits in a shared pointer because the lambda needs it after
            // connect() has returned.
            QObject::disconnect(*opened);
            m_sms->openThread(m_sms->threads()->get(0).value(QStringLiteral("address")).toString());
        });
        return;
    }
    m_page->open(variant);
    // toggle() would switch off a stream that is already running, so it is called only on an
    // inactive panel.
    if (variant == QLatin1String("screen") && !m_page->screen().active())
        m_page->screen().toggle();
    if (variant == QLatin1String("camera") && !m_page->camera().active())
        m_page->camera().toggle();
}

bool PhoneLinkRuntime::settledForTour() const
{
    // Decides by the panel now shown, not by the variant asked for. The hub falls to the default
    // case and waits for the phone list.
    switch (m_page->panel()) {
    case PhonePanel::notifications:
    case PhonePanel::messages:
        return m_page->notifications().count() > 0;
    case PhonePanel::screen:
        return m_page->screen().hasFrame();
    case PhonePanel::camera:
        return m_page->camera().hasFrame();
    case PhonePanel::sms:
        // All three must hold: messages present, no load running, and the thread open or closed as
        // the variant wants.
        return m_sms->messageCount() > 0 && !m_sms->loading() && m_sms->threadOpen() == m_tourThread;
    case PhonePanel::calls:
        return m_calls->calls()->count() > 0 && !m_calls->loading();
    case PhonePanel::photos:
        // Waits for at most eight thumbnails: 20 photos need 8, 3 photos need 3, and an empty
        // catalog settles once no request is running.
        return !m_photos->catalogRequesting()
            && m_photos->thumbnailsShown() >= std::min<qsizetype>(8, m_photos->items().size());
    default:
        return !m_page->loadingPhones();
    }
}

// A null `devices` selects the registry. The cache is pruned on a worker thread with its own copy
// of the path, so construction does not wait for the disk and the task never touches this object.
PhoneLinkRuntime::PhoneLinkRuntime(AppContext &context, DesktopShell &shell, OverlayRuntime *overlay,
    std::unique_ptr<PhoneDeviceSource> devices, QObject *parent)
    : QObject(parent)
    , m_devices(devices ? std::move(devices) : std::make_unique<RegistryPhoneDevices>(&context.deviceRegistry()))
    , m_feed(std::make_unique<PhoneNotificationFeed>())
    , m_prefs(&context.mobilePrefs())
    , m_overlay(overlay)
{
    PhoneLinkModel::Deps deps;
    deps.api = &context.agentApi();
    deps.devices = m_devices.get();
    deps.prefs = &context.mobilePrefs();
    deps.toasts = &context.toasts();
    deps.clock = &context.clock();
    // Thumbnails and saved-photo previews stay on disk between runs, the newest few thousand.
    const QString cache = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                              .filePath(QStringLiteral("phone-photos"));
    (void)QtConcurrent::run([cache] { PhoneThumbnail::pruneCache(cache, 3000); });
    const PhonePanelDeps panels {&context.agentApi(), &context.toasts(), &context.clock(), 1.0, cache};
    m_sms = std::make_unique<PhoneSmsModel>(panels);
    m_calls = std::make_unique<PhoneCallsModel>(panels);
    m_photos = std::make_unique<PhonePhotosModel>(panels);
    // The page borrows these models. They are declared before it in the class, so it is destroyed
    // first.
    deps.sms = m_sms.get();
    deps.calls = m_calls.get();
    deps.photos = m_photos.get();
    m_page = std::make_unique<PhoneLinkModel>(deps);
    PhoneLinkModel::setInstance(m_page.get());
    shell.registerPage(
        DesktopNavId::phone, QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/PhoneLink/qml/DesktopPhoneLinkScreen.qml")));

    connect(m_page.get(), &PhoneLinkModel::notificationArrived, m_feed.get(), &PhoneNotificationFeed::arrived);
    m_feedTimer.setInterval(feedInterval);
    // The timer is only configured here; updateFeedWatch starts it. Without an overlay it never
    // runs.
    connect(&m_feedTimer, &QTimer::timeout, this, [this] { m_page->loadNotifications(false).then([] {}); });
    if (m_overlay) {
        m_overlay->card().setNotificationFeed(m_feed.get());
        connect(&m_overlay->settings(), &OverlaySettingsModel::notificationPreviewChanged, this,
            &PhoneLinkRuntime::updateFeedWatch);
        // The signal reports later changes only, so the setting's present value is applied once by
        // hand.
        updateFeedWatch();
    }
}

PhoneLinkRuntime::~PhoneLinkRuntime()
{
    // The card holds a raw pointer to the feed, which dies with this object. The overlay must
    // therefore still exist at this point.
    if (m_overlay)
        m_overlay->card().setNotificationFeed(nullptr);
    PhoneLinkModel::setInstance(nullptr);
}

void PhoneLinkRuntime::updateFeedWatch()
{
    // Starting a running timer restarts its interval, so repeated calls never add a second one.
    if (m_overlay && m_overlay->settings().notificationPreview())
        m_feedTimer.start();
    else
        m_feedTimer.stop();
}

} // namespace velstrom
