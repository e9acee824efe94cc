#pragma once

#include "account/mobile_prefs.h"
#include "agent/agent_rig.h"
#include "fixtures/network_drain.h"
#include "phonelink/phone_device_source.h"
#include "phonelink/phone_link_model.h"
#include "ui/velstrom_toast.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace velstrom::testing {

// The account's devices as the registry would list them.
class FixedPhones final : public PhoneDeviceSource {
public:
    QList<RegisteredDevice> devices;
    QCoro::Task<QList<RegisteredDevice>> listDevicesForDesktop() override
    {
        // A copy: QCoro 0.8 moves a returned member out.
        const QList<RegisteredDevice> listed = devices;
        co_return listed;
    }

    static RegisteredDevice phone(const QString &id, const QString &name, const QString &platform, bool online = true)
    {
        RegisteredDevice device;
        device.agentId = id;
        device.name = name;
        device.platform = platform;
        device.kind = platform == QLatin1String("ipad") ? QStringLiteral("tablet") : QStringLiteral("phone");
        device.type = device.kind;
        device.online = online;
        return device;
    }
    static RegisteredDevice pc() { return RegisteredDevice::thisPcPlaceholder(); }
};

// Every toast as "kind: message".
class Toasts {
public:
    VelstromToast toast {VelstromToast::Timings {
        std::chrono::milliseconds(5), std::chrono::milliseconds(5), std::chrono::milliseconds(5)}};
    QStringList entries;

    Toasts()
    {
        toast.attachHost();
        toast.setReducedMotion(true);
        QObject::connect(&toast, &VelstromToast::currentChanged, &toast, [this] {
            if (toast.shown())
                entries.append(toast.kindName() + QStringLiteral(": ") + toast.message());
        });
    }
    bool any(const QString &start) const
    {
        for (const QString &entry : entries) {
            if (entry.startsWith(start))
                return true;
        }
        return false;
    }
};

// The page's SMS, calls and photos panels, where a test gives them.
struct PhoneLinkPanels {
    PhoneSmsModel *sms = nullptr;
    PhoneCallsModel *calls = nullptr;
    PhonePhotosModel *photos = nullptr;
};

// The phone link page over the production agent client aimed at `agentBase`.
struct PhoneLinkRig {
    AgentRig agent;
    Toasts toasts;
    FixedPhones phones;
    MobilePrefs prefs {&agent.prefs};
    std::unique_ptr<PhoneLinkModel> page;
    QString base;

    explicit PhoneLinkRig(const QString &agentBase, PhoneLinkModel::Timings timings = {}, PhoneLinkPanels panels = {})
        : agent(agentBase)
        , base(agentBase)
    {
        phones.devices = {FixedPhones::pc(),
            FixedPhones::phone(QStringLiteral("pixel"), QStringLiteral("Pixel 8"), QStringLiteral("android"))};
        PhoneLinkModel::Deps deps;
        deps.api = agent.api.get();
        deps.devices = &phones;
        deps.prefs = &prefs;
        deps.toasts = &toasts.toast;
        deps.clock = &agent.clock;
        deps.timings = timings;
        deps.sms = panels.sms;
        deps.calls = panels.calls;
        deps.photos = panels.photos;
        page = std::make_unique<PhoneLinkModel>(deps);
    }
    // Leaving a panel or the page sends calls that are not awaited; they end with the page.
    ~PhoneLinkRig() { finishOpenCalls({&agent.network}); }

    // What the simulated phone saw (from its loopback admin route).
    QJsonObject simState()
    {
        const HttpResponse response
            = runTask(agent.api->get(QStringLiteral("/_sim/phone"), std::chrono::seconds(5), true, base));
        return QJsonDocument::fromJson(response.body).object();
    }
    void simPost(const QJsonObject &body)
    {
        const QJsonValue payload(body);
        runTask(agent.api->post(QStringLiteral("/_sim/phone"), std::chrono::seconds(5), true, base, payload));
    }
};

} // namespace velstrom::testing
