/*
 * Keeps user accounts in SQL tables and turns rows into UserRecord values. Lookups by e-mail or
 * provider first resolve a uid, and byUid assembles the full record from the users row and its
 * federated_ids rows. Passwords are stored as PBKDF2 output beside their own salt and iteration
 * count, which checkPassword reads back to repeat the derivation. All queries share the one
 * Database connection. Missing rows come back as nullopt and failed writes as false, while
 * setLastLogin and linkProvider report nothing.
 */
#include "account_store.h"

#include "database.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QVariant>

namespace velstrom::devcloud {

namespace {
// Applies to new hashes only. Each row records its own count, so changing this leaves stored
// passwords verifiable.
constexpr int kIterations = 30000;
// In bytes, the size of one SHA-256 digest. It is not stored per row, so another value would make
// checkPassword reject existing hashes on length.
constexpr int kKeyLength = 32;

QByteArray randomBytes(int size)
{
    // Can start uninitialised because the loop overwrites each byte; bounded(256) yields 0 to 255,
    // the full byte range.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// Both create and checkPassword derive through here, so the digest and the UTF-8 encoding must
// stay as they are for stored hashes to match.
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, kKeyLength);
}

// A typed null QVariant binds as SQL NULL, so empty text is stored as no value; byUid reads it
// back as an empty string.
QVariant nullableText(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// byUid reads these by position, from 0 for uid to 15 for mfa_enrolled_at, so a column inserted in
// the middle shifts the later indexes. Position 6 is a computed flag, which keeps the hash itself
// out of UserRecord.
const QString kColumns = QStringLiteral(
    "uid, email, display_name, photo_url, disabled, email_verified, password_hash IS NOT NULL, custom_auth, created_at,"
    " last_login_at, password_updated_at, valid_since, totp_secret, mfa_enrollment_id, mfa_display_name, "
    "mfa_enrolled_at");
} // namespace

AccountStore::AccountStore(Database &db)
    : m_db(db)
{
}

QString AccountStore::newUid()
{
    // 26 + 26 + 10 = 62 characters, so bounded(62) picks index 0 to 61 and stays clear of the
    // terminating null.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString uid;
    for (int i = 0; i < 28; ++i)
        uid.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
    return uid;
}

QString AccountStore::normalizeEmail(const QString &email)
{
    return email.trimmed().toLower();
}

std::optional<UserRecord> AccountStore::byUid(const QString &uid) const
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM users WHERE uid = ?"));
    query.addBindValue(uid);
    if (!query.exec() || !query.next())
        return std::nullopt;
    UserRecord user;
    user.uid = query.value(0).toString();
    user.email = query.value(1).toString();
    user.displayName = query.value(2).toString();
    user.photoUrl = query.value(3).toString();
    user.disabled = query.value(4).toBool();
    user.emailVerified = query.value(5).toBool();
    user.hasPassword = query.value(6).toBool();
    user.customAuth = query.value(7).toBool();
    user.createdAtMs = query.value(8).toLongLong();
    user.lastLoginAtMs = query.value(9).toLongLong();
    user.passwordUpdatedAtMs = query.value(10).toLongLong();
    user.validSince = query.value(11).toLongLong();
    user.totpSecret = query.value(12).toString();
    user.mfaEnrollmentId = query.value(13).toString();
    user.mfaDisplayName = query.value(14).toString();
    user.mfaEnrolledAtMs = query.value(15).toLongLong();

    // Links come from a second query, so a user without any still yields a record. If this query
    // fails, the record is returned with an empty provider list.
    QSqlQuery links(m_db.sql());
    links.prepare(QStringLiteral(
        "SELECT provider_id, federated_id, email, display_name, photo_url FROM federated_ids WHERE uid = ?"));
    links.addBindValue(uid);
    if (links.exec()) {
        while (links.next()) {
            user.providers.append({links.value(0).toString(), links.value(1).toString(), links.value(2).toString(),
                links.value(3).toString(), links.value(4).toString()});
        }
    }
    return user;
}

std::optional<UserRecord> AccountStore::byEmail(const QString &email) const
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("SELECT uid FROM users WHERE email = ?"));
    query.addBindValue(normalizeEmail(email));
    if (!query.exec() || !query.next())
        return std::nullopt;
    return byUid(query.value(0).toString());
}

std::optional<QString> AccountStore::uidForProvider(const QString &providerId, const QString &federatedId) const
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("SELECT uid FROM federated_ids WHERE provider_id = ? AND federated_id = ?"));
    query.addBindValue(providerId);
    query.addBindValue(federatedId);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toString();
}

// Writes only the columns named here: disabled, the last login, the TOTP fields and the provider
// list of the record are not stored. Links need a separate linkProvider call.
bool AccountStore::create(const UserRecord &user, const QString &password)
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral(
        "INSERT INTO users (uid, email, password_hash, password_salt, password_iterations, display_name, photo_url,"
        " email_verified, created_at, password_updated_at, valid_since, custom_auth) VALUES "
        "(?,?,?,?,?,?,?,?,?,?,?,?)"));
    query.addBindValue(user.uid);
    // An account without an e-mail gets NULL instead of an empty string, since SQLite does not
    // treat NULLs as equal in a unique column.
    query.addBindValue(
        user.email.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(normalizeEmail(user.email)));
    // Placeholders are positional, so both branches must bind exactly three values: hash, salt,
    // iterations. Without a password all three are NULL, which checkPassword takes as no password
    // sign-in.
    if (password.isEmpty()) {
        query.addBindValue(QVariant(QMetaType::fromType<QByteArray>()));
        query.addBindValue(QVariant(QMetaType::fromType<QByteArray>()));
        query.addBindValue(QVariant(QMetaType::fromType<int>()));
    } else {
        const QByteArray salt = randomBytes(16);
        query.addBindValue(derive(password, salt, kIterations));
        query.addBindValue(salt);
        query.addBindValue(kIterations);
    }
    query.addBindValue(nullableText(user.displayName));
    query.addBindValue(nullableText(user.photoUrl));
    query.addBindValue(user.emailVerified ? 1 : 0);
    query.addBindValue(user.createdAtMs);
    // A password set at creation is dated with the creation time; without one the column stays
    // NULL and reads back as 0.
    query.addBindValue(password.isEmpty() ? QVariant(QMetaType::fromType<qint64>()) : QVariant(user.createdAtMs));
    query.addBindValue(user.validSince);
    query.addBindValue(user.customAuth ? 1 : 0);
    return query.exec();
}

bool AccountStore::checkPassword(const QString &uid, const QString &password) const
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("SELECT password_hash, password_salt, password_iterations FROM users WHERE uid = ?"));
    query.addBindValue(uid);
    // A NULL hash must stop here, before an absent salt and count reach the derivation.
    if (!query.exec() || !query.next() || query.value(0).isNull())
        return false;
    const QByteArray stored = query.value(0).toByteArray();
    const QByteArray computed = derive(password, query.value(1).toByteArray(), query.value(2).toInt());
    // Differences are collected with OR over the whole overlap instead of stopping at the first
    // mismatch, so the time taken does not show how many leading bytes matched. Unequal lengths
    // start diff at 1, which no later step can clear.
    unsigned char diff = stored.size() == computed.size() ? 0 : 1;
    for (qsizetype i = 0; i < qMin(stored.size(), computed.size()); ++i)
        diff |= static_cast<unsigned char>(stored.at(i) ^ computed.at(i));
    return diff == 0;
}

// An unset optional leaves its column alone, while a set but empty string clears it to NULL. With
// both unset no SQL runs and the result is true.
bool AccountStore::updateProfile(
    const QString &uid, const std::optional<QString> &displayName, const std::optional<QString> &photoUrl)
{
    if (displayName) {
        QSqlQuery query(m_db.sql());
        query.prepare(QStringLiteral("UPDATE users SET display_name = ? WHERE uid = ?"));
        query.addBindValue(nullableText(*displayName));
        query.addBindValue(uid);
        if (!query.exec())
            return false;
    }
    if (photoUrl) {
        QSqlQuery query(m_db.sql());
        query.prepare(QStringLiteral("UPDATE users SET photo_url = ? WHERE uid = ?"));
        query.addBindValue(nullableText(*photoUrl));
        query.addBindValue(uid);
        if (!query.exec())
            return false;
    }
    return true;
}

void AccountStore::setLastLogin(const QString &uid, qint64 ms)
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("UPDATE users SET last_login_at = ? WHERE uid = ?"));
    query.addBindValue(ms);
    query.addBindValue(uid);
    query.exec();
}

bool AccountStore::setTotp(const QString &uid, const QString &secret, const QString &enrollmentId,
    const QString &displayName, qint64 enrolledAtMs)
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("UPDATE users SET totp_secret = ?, mfa_enrollment_id = ?, mfa_display_name = ?, "
                                 "mfa_enrolled_at = ? WHERE uid = ?"));
    query.addBindValue(secret);
    query.addBindValue(enrollmentId);
    query.addBindValue(nullableText(displayName));
    query.addBindValue(enrolledAtMs);
    query.addBindValue(uid);
    // An UPDATE that matches no row still succeeds, so the row count is what turns an unknown uid
    // into false.
    return query.exec() && query.numRowsAffected() == 1;
}

bool AccountStore::setDisabled(const QString &uid, bool disabled)
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("UPDATE users SET disabled = ? WHERE uid = ?"));
    query.addBindValue(disabled ? 1 : 0);
    query.addBindValue(uid);
    // SQLite counts matched rows even when the value stays the same, so disabling an already
    // disabled user still returns true.
    return query.exec() && query.numRowsAffected() == 1;
}

void AccountStore::linkProvider(const QString &uid, const ProviderLink &link)
{
    QSqlQuery query(m_db.sql());
    // On a uniqueness conflict OR REPLACE deletes the old row and inserts this one, so linking
    // again refreshes the stored profile copy instead of failing.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO federated_ids (provider_id, federated_id, uid, email, "
                                 "display_name, photo_url) VALUES (?,?,?,?,?,?)"));
    query.addBindValue(link.providerId);
    query.addBindValue(link.federatedId);
    query.addBindValue(uid);
    query.addBindValue(nullableText(link.email));
    query.addBindValue(nullableText(link.displayName));
    query.addBindValue(nullableText(link.photoUrl));
    query.exec();
}

bool AccountStore::remove(const QString &uid)
{
    // Rows that refer to the uid go first and the users row last.
    const QString statements[] = {QStringLiteral("DELETE FROM federated_ids WHERE uid = ?"),
        QStringLiteral("DELETE FROM refresh_tokens WHERE uid = ?"),
        QStringLiteral("DELETE FROM mfa_pending WHERE uid = ?"), QStringLiteral("DELETE FROM users WHERE uid = ?")};
    // Groups the four deletes so they take effect together at commit; a failing statement returns
    // before commit is reached.
    Transaction transaction(m_db.sql());
    for (const QString &statement : statements) {
        QSqlQuery query(m_db.sql());
        query.prepare(statement);
        query.addBindValue(uid);
        if (!query.exec())
            return false;
    }
    return transaction.commit();
}

} // namespace velstrom::devcloud
