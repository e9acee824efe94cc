#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace velstrom {

class HttpClient;

// The answer to one feedback insert.
struct FeedbackInsertResult {
    int status = 0;
    QString errorCode; // the database's "code" on failure, e.g. "23505"
    QString message;

    bool ok() const { return status >= 200 && status < 300; }
};

// Inserts feedback records into the hosted database's "feedback" table over
// its REST interface, with the project's anonymous key. Transport failures
// throw NetworkError; every status is an answer.
class FeedbackClient {
public:
    FeedbackClient(HttpClient *http, QUrl baseUrl, QString anonKey);

    // `timeout` bounds the whole exchange; empty: no bound of our own.
    QCoro::Task<FeedbackInsertResult> insert(
        QJsonObject record, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    QUrl tableUrl() const;

private:
    HttpClient *m_http;
    QUrl m_baseUrl;
    QString m_anonKey;
};

} // namespace velstrom
