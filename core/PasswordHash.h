// Users' passwords as USERS.PASSWORD_NAME stores them: a salted PBKDF2
// (HMAC-SHA-256) hash of the upper-cased password, so the login stays blind
// to letter case, written as "$pb1$" + base64 salt + "$" + base64 hash.
//
// Databases of older releases hold the password itself (at most 10
// characters, no marker); isHashed() tells the two apart, verify() accepts
// either, and the login replaces an accepted plain value by hash().
#pragma once

#include <QByteArray>
#include <QString>

class PasswordHash
{
public:
    static constexpr const char *kMarker = "$pb1$";
    static constexpr int kIterations = 100000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kHashBytes = 32;

    // A new stored value for the password, with a fresh random salt.
    static QString hash(const QString &password);
    // True when the password matches the stored value, hashed or plain.
    // An empty or null stored value matches only an empty password.
    static bool verify(const QString &password, const QString &stored);
    // True for a value that hash() wrote.
    static bool isHashed(const QString &stored);

    // PBKDF2 with HMAC-SHA-256 (RFC 8018), exposed for its test vectors.
    static QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt,
                                   int iterations, int length);

private:
    static QString hashWithSalt(const QString &password, const QByteArray &salt);
};
