/*
 * Checks the password hashing from the bottom up: first the key derivation against known results,
 * then the stored form built on it, then plain values stored without a hash. hash() and verify()
 * are tried as a pair, since the random salt rules out comparing with a fixed string.
 */
#include "core/PasswordHash.h"

#include <gtest/gtest.h>

// The last vector asks for 40 bytes where SHA-256 yields 32, so a second block is derived and only
// its first 8 bytes are used.
TEST(PasswordHash, Pbkdf2MatchesPublishedVectors)
{
    // Vectors for PBKDF2-HMAC-SHA256 (as used with RFC 7914 and common test suites).
    EXPECT_EQ(PasswordHash::pbkdf2Sha256("password", "salt", 1, 32).toHex(),
              QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
    EXPECT_EQ(PasswordHash::pbkdf2Sha256("password", "salt", 4096, 32).toHex(),
              QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"));
    // Longer than one block.
    EXPECT_EQ(PasswordHash::pbkdf2Sha256("passwordPASSWORDpassword",
                                         "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40).toHex(),
              QByteArray("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"));
}

TEST(PasswordHash, StoredValueIsSaltedMarkedAndCaseBlind)
{
    const QString a = PasswordHash::hash(QStringLiteral("Секрет12"));
    const QString b = PasswordHash::hash(QStringLiteral("Секрет12"));
    EXPECT_TRUE(a.startsWith(QLatin1String("$pb1$")));
    EXPECT_NE(a, b); // a fresh salt each time
    EXPECT_LE(a.size(), 100); // fits USERS.PASSWORD_NAME
    EXPECT_TRUE(PasswordHash::isHashed(a));

    // Both values come from the mixed-case spelling, yet each accepts another case, so case is
    // folded both when hashing and when verifying.
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("секрет12"), a));
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("СЕКРЕТ12"), b));
    EXPECT_FALSE(PasswordHash::verify(QStringLiteral("Секрет13"), a));
    EXPECT_FALSE(PasswordHash::verify(QString(), a));
}

TEST(PasswordHash, OldPlainValuesAreToldApartAndAcceptedCaseBlind)
{
    // The marker alone makes a value count as hashed, even when the rest is malformed. An empty
    // stored value accepts only an empty password.
    const struct {
        const char *stored;
        const char *typed;
        bool hashed;
        bool accepted;
    } cases[] = {
        {"admin", "ADMIN", false, true},
        {"Pass", "pass", false, true},
        {"Pass", "pass1", false, false},
        {"", "", false, true},
        {"", "x", false, false},
        {"$pb1$broken", "x", true, false},   // malformed hash never matches
        {"$pb1$$", "", true, false},
    };
    for (const auto &c : cases) {
        // Names the stored value in a failure, as all rows share the same two checks.
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(PasswordHash::isHashed(QString::fromUtf8(c.stored)), c.hashed);
        EXPECT_EQ(PasswordHash::verify(QString::fromUtf8(c.typed), QString::fromUtf8(c.stored)), c.accepted);
    }
}
