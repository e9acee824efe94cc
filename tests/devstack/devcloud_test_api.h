/*
 * Gives tests a blocking client for the cloud's sign-in, Firestore and development routes. It owns
 * its network manager, so a test needs only an origin. Accounts made here yield the id tokens that
 * the other calls take, and the static helpers unpack the answers.
 */
#pragma once

#include "core/http_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>

#include <optional>

namespace velstrom::testing {

// Small HTTP helpers for talking to a development cloud in tests.
class DevCloudApi {
public:
    // Filled from the sign-up answer; the fields are empty when the sign-up was refused.
    struct Account {
        QString uid;
        QString email;
        QString idToken;
        QString refreshToken;
    };

    // The origin may be left empty when the cloud is not running yet. setOrigin() must then be
    // called before the first request.
    explicit DevCloudApi(QString origin = {});
    void setOrigin(QString origin) { m_origin = std::move(origin); }
    HttpClient &http() { return m_http; }
    QString origin() const { return m_origin; }

    HttpResponse send(const QByteArray &method, const QString &pathAndQuery,
        std::optional<QByteArray> body = std::nullopt, HttpHeaders headers = {});
    HttpResponse postJson(const QString &pathAndQuery, const QJsonObject &body, const QString &idToken = {});

    // Identity Toolkit calls (key "test-key").
    HttpResponse auth(const QString &op, const QJsonObject &body);
    Account signUp(const QString &email, const QString &password = QStringLiteral("secret-pass"));
    // /_dev/users; returns the body ({localId, mfaEnrollmentId?}).
    QJsonObject createUser(const QString &email, const QString &password, const QString &totpSecret = {});

    // Firestore: `path` is below ".../documents/" (may end in ":commit").
    static QString documentName(const QString &path);
    HttpResponse firestore(const QByteArray &method, const QString &pathAndQuery, const QString &idToken,
        std::optional<QJsonObject> body = std::nullopt);

    static QJsonObject json(const HttpResponse &response);
    static QJsonArray jsonArray(const HttpResponse &response);
    static QJsonObject tokenClaims(const QString &idToken);

private:
    // Declared before m_http, which holds a pointer to it, so that it is destroyed after it.
    QNetworkAccessManager m_nam;
    HttpClient m_http;
    QString m_origin;
};

} // namespace velstrom::testing
