#pragma once

#include "http_types.h"

namespace velstrom::devcloud {

// google.rpc.Status error bodies, as the document store sends them.
HttpServerResponse rpcError(int code, const QString &status, const QString &message);
HttpServerResponse invalidArgument(const QString &message);
HttpServerResponse permissionDenied();
HttpServerResponse unauthenticated();
// The same error as the one element of an array, as runQuery and batchGet send it.
HttpServerResponse arrayFramed(const HttpServerResponse &error);

} // namespace velstrom::devcloud
