#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace velstrom {

// One row of the user's device registry (users/{uid}/devices/{agentId}).
struct RegisteredDevice {
    static inline const QString thisPcId = QStringLiteral("this_pc");
    static constexpr std::chrono::seconds mobilePresenceWindow {90};
    static constexpr std::chrono::seconds desktopPresenceWindow {180};

    QString agentId;
    QString name;
    std::optional<QString> relayUrl;
    QString platform;
    QString kind;
    QString type;
    std::optional<QDateTime> lastSeenAt;
    std::optional<QDateTime> pairedAt;
    bool online = false;

    // Reads a document with the registry's fallbacks; `now` decides presence.
    static RegisteredDevice fromFirestore(const QString &documentId, const QVariantMap &data, const QDateTime &now);
    static RegisteredDevice thisPcPlaceholder();
    static RegisteredDevice pairedPcPlaceholder(const QString &agentId, const QString &relayOrigin);

    bool isMobile() const;
    bool isDesktopAgent() const { return !isMobile(); }
    QString platformNorm() const;
    bool isAndroidMobile() const;
    bool isAppleMobile() const;
    bool isIpad() const;
    // A Material icon name: "tablet_mac", "phone_iphone", "phone_android", "smartphone" or "desktop_windows".
    QString deviceIcon() const;
    QString osDisplayName() const;

    // For views: every field and derived property under its own name.
    QVariantMap toVariantMap() const;

    bool operator==(const RegisteredDevice &) const = default;
};

} // namespace velstrom
