#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velstrom {

// How a file reaches a PC agent: straight to an agent (this machine's or one
// on the LAN), or through the internet relay.
enum class TransferRouteKind { P2p, Relay };

struct TransferRouteSelection {
    TransferRouteKind kind = TransferRouteKind::Relay;
    QString baseUrl; // without a trailing slash
    std::optional<QString> notice; // set only for a relay that replaced an unstable direct link

    bool operator==(const TransferRouteSelection &) const = default;
};

using TransferRoutes = QList<TransferRouteSelection>;

// Shown wherever a relay route follows a direct route that was found but judged unstable.
inline const QString transferRouteNotice = QStringLiteral(
    "Your connection to the PC is unstable or slow, so files are going through the internet relay instead of a "
    "direct link. Transfers may take longer until the connection improves.");

} // namespace velstrom
