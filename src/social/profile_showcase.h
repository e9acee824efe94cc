#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace velstrom {

// The showcase of the user's PC build, each part switchable between shown and hidden.
struct ProfileShowcase {
    static constexpr int maxSetupPhotos = 8;
    static constexpr int maxGames = 24;

    QString bannerUrl; // empty: no banner
    QString buildTitle;
    QStringList setupPhotoUrls;
    QStringList games;
    QString cpu;
    QString gpu;
    QString ram;
    QString storage;
    QString highestUptime;
    bool showSetup = true;
    bool showGames = true;
    bool showCpu = true;
    bool showGpu = true;
    bool showRam = true;
    bool showStorage = true;
    bool showUptime = true;

    // Any stored value; a value that is not a map reads as the empty showcase.
    static ProfileShowcase fromStored(const QVariant &value);
    QVariantMap toStored() const;
    // What others see: every hidden part emptied.
    ProfileShowcase publicFacing() const;

    friend bool operator==(const ProfileShowcase &, const ProfileShowcase &) = default;
};

} // namespace velstrom
