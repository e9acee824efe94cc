#pragma once

#include "http_types.h"

namespace velstrom::devcloud {

// google.rpc.Status error bodies, as the document store sends them.
HttpServerResponse rpcError(int code, const QString &status, const QString &message);
HttpServerResponse invalidArgument(const QString &message);
HttpServerResponse permissionDenied();
HttpServerResponse unauthenticated();

} // namespace velstrom::devcloud
