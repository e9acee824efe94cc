#pragma once

#include "http_types.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velstrom::devcloud {

// Failures answered on demand (POST /_dev/faults), so clients meet the
// transient errors production sends now and then: an overloaded service
// (503 UNAVAILABLE), a deadline (504), an internal error, throttling, or an
// HTML page from a proxy in front of the service.
class FaultInjector {
public:
    // {"service": "firestore"|"storage"|"functions"|"accounts"|"any",
    //  "status": 500..599 | 408 | 409 | 429, "count": N (default 1),
    //  "pathContains"?: text, "html"?: bool}. An error text when refused.
    std::optional<QString> add(const QJsonObject &description);
    void clear() { m_faults.clear(); }

    // Takes the next pending failure for a request to `service`, if any.
    std::optional<HttpServerResponse> take(const QString &service, const HttpServerRequest &request);

    // The page a proxy or front end answers with: HTML, no JSON.
    static HttpServerResponse htmlPage(int status, const QString &path);

private:
    struct Fault {
        QString service;
        QString pathContains;
        int status = 503;
        bool html = false;
        int remaining = 1;
    };
    static HttpServerResponse answer(const Fault &fault, const QString &service, const HttpServerRequest &request);

    QList<Fault> m_faults;
};

} // namespace velstrom::devcloud
