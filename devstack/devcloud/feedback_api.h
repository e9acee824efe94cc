#pragma once

#include "http_types.h"

namespace velstrom::devcloud {

class Database;

// The hosted database's REST insert (PostgREST style) for the "feedback"
// table, checked against the anonymous key.
class FeedbackApi {
public:
    FeedbackApi(Database &db, QString anonKey);

    // segments after "rest/v1".
    HttpServerResponse handle(const QStringList &segments, const HttpServerRequest &request);

private:
    HttpServerResponse insert(const HttpServerRequest &request);
    HttpServerResponse select() const;
    static HttpServerResponse error(int status, const QString &code, const QString &message);

    Database &m_db;
    QString m_anonKey;
};

} // namespace velstrom::devcloud
