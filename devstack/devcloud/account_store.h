/*
 * Declares the account records and the store that reads and writes them. A UserRecord is a
 * detached copy: changing it alters nothing in the database, and store calls do not refresh copies
 * already handed out, so callers fetch again after a write.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace velstrom::devcloud {

// A forward declaration is enough because the store holds only a reference.
class Database;

struct ProviderLink {
    QString providerId;
    QString federatedId;
    QString email;
    QString displayName;
    QString photoUrl;
};

struct UserRecord {
    QString uid;
    QString email;
    QString displayName;
    QString photoUrl;
    bool disabled = false;
    bool emailVerified = false;
    // Derived on read from whether a hash exists; create ignores it and goes by its password
    // argument.
    bool hasPassword = false;
    bool customAuth = false;
    // Milliseconds, unlike validSince: the same moment is 1700000000000 here and 1700000000 there.
    qint64 createdAtMs = 0;
    qint64 lastLoginAtMs = 0;
    qint64 passwordUpdatedAtMs = 0;
    qint64 validSince = 0; // seconds; tokens issued before are revoked
    QString totpSecret; // base32; the server must read it to check codes
    QString mfaEnrollmentId;
    QString mfaDisplayName;
    qint64 mfaEnrolledAtMs = 0;
    QList<ProviderLink> providers;

    bool hasTotp() const { return !totpSecret.isEmpty(); }
};

// The accounts table: users, salted password hashes, provider links.
class AccountStore {
public:
    explicit AccountStore(Database &db);

    static QString newUid();
    static QString normalizeEmail(const QString &email);

    std::optional<UserRecord> byUid(const QString &uid) const;
    std::optional<UserRecord> byEmail(const QString &email) const;
    std::optional<QString> uidForProvider(const QString &providerId, const QString &federatedId) const;

    // False when the e-mail is taken.
    bool create(const UserRecord &user, const QString &password);
    // False covers a wrong password, an unknown uid, an account without a password and a failed
    // query alike.
    bool checkPassword(const QString &uid, const QString &password) const;
    bool updateProfile(
        const QString &uid, const std::optional<QString> &displayName, const std::optional<QString> &photoUrl);
    void setLastLogin(const QString &uid, qint64 ms);
    bool setTotp(const QString &uid, const QString &secret, const QString &enrollmentId, const QString &displayName,
        qint64 enrolledAtMs);
    bool setDisabled(const QString &uid, bool disabled);
    void linkProvider(const QString &uid, const ProviderLink &link);
    bool remove(const QString &uid);

private:
    // Not owned; the Database must outlive the store.
    Database &m_db;
};

} // namespace velstrom::devcloud
