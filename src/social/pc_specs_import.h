#pragma once

#include "social/profile_showcase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace velstrom {

// The hardware lines and games the PC agent reports, shaped for the showcase.
struct PcSpecsImport {
    static constexpr int maxGames = 16;
    static constexpr int maxDrives = 3;

    QString cpu;
    QString gpu;
    QString ram;
    QString storage;
    QString uptime;
    QStringList games;

    // `systemInfo` is the agent's "/systeminfo" answer, `uptime` the live
    // stats' "uptime", `catalogGames` the catalog's games.
    static PcSpecsImport read(const QJsonObject &systemInfo, const QString &uptime, const QJsonArray &catalogGames);

    // Fills the showcase: every non-empty line when `overwrite`, else only
    // empty fields; the games when there are some and overwriting or none held.
    ProfileShowcase appliedTo(ProfileShowcase showcase, bool overwrite) const;
};

} // namespace velstrom
