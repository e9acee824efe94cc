#pragma once

#include "phonelink/phone_device_source.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace velstrom {

class AppContext;
class DesktopShell;
class MobilePrefs;
class OverlayRuntime;

class PhoneCallsModel;
class PhoneLinkModel;
class PhoneNotificationFeed;
class PhonePhotosModel;
class PhoneSmsModel;

// The phone link page: its view-model over the device registry and the agent,
// handed to QML and registered with the shell's phone destination. It also
// feeds the overlay's optional notification line from the history.
class PhoneLinkRuntime final : public QObject {
    Q_OBJECT
public:
    // While the overlay's line is on, the history is read this often even when the page is closed.
    static constexpr std::chrono::milliseconds feedInterval {10000};

    // `devices`: where the phones come from; empty: the device registry.
    PhoneLinkRuntime(AppContext &context, DesktopShell &shell, OverlayRuntime *overlay,
        std::unique_ptr<PhoneDeviceSource> devices = nullptr, QObject *parent = nullptr);
    ~PhoneLinkRuntime() override;

    PhoneLinkModel &page() const { return *m_page; }

    // The screenshot tour: two phones of the account, a Pixel as the main one.
    static std::unique_ptr<PhoneDeviceSource> tourPhones();
    // Opens the panel a tour variant names ("" is the hub; "ipad": the hub with
    // the iPad as main phone; "sms_thread": the SMS panel with its newest
    // thread open); the live panels start streaming.
    void showForTour(const QString &variant);
    // The shown panel has its data (a frame for the live panels).
    bool settledForTour() const;

private:
    void updateFeedWatch();

    std::unique_ptr<PhoneDeviceSource> m_devices;
    std::unique_ptr<PhoneSmsModel> m_sms;
    std::unique_ptr<PhoneCallsModel> m_calls;
    std::unique_ptr<PhonePhotosModel> m_photos;
    std::unique_ptr<PhoneLinkModel> m_page;
    std::unique_ptr<PhoneNotificationFeed> m_feed;
    MobilePrefs *m_prefs;
    OverlayRuntime *m_overlay;
    QTimer m_feedTimer;
    bool m_tourThread = false;
};

} // namespace velstrom
