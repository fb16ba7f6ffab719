/*
 * Turns a password into a text that can be stored and checks an entered password against such a
 * text. hash() draws a salt and hands it to hashWithSalt(), which derives the key and joins
 * marker, salt and key. verify() takes the salt back out of the stored text, builds the whole text
 * again the same way and compares the two. Changing the marker, the iteration count or the key
 * length therefore makes hashes already stored stop matching.
 */
#include "PasswordHash.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace {

QByteArray utf8Upper(const QString &password)
{
    return password.toUpper().toUtf8();
}

// Constant-time comparison, so a wrong guess learns nothing from timing.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QByteArray PasswordHash::pbkdf2Sha256(const QByteArray &password, const QByteArray &salt,
                                      int iterations, int length)
{
    QByteArray out;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    // SHA-256 yields 32 bytes a block, so length 32 takes one pass; length 40 would take two and
    // cut the 64 bytes to 40.
    for (quint32 block = 1; out.size() < length; ++block) {
        // The block number goes in with its high byte first, counting from 1: block 1 is 00 00 00
        // 01.
        QByteArray counter(4, '\0');
        counter[0] = char((block >> 24) & 0xff);
        counter[1] = char((block >> 16) & 0xff);
        counter[2] = char((block >> 8) & 0xff);
        counter[3] = char(block & 0xff);
        mac.reset();
        mac.addData(salt);
        mac.addData(counter);
        QByteArray u = mac.result();
        QByteArray t = u;
        // Starts at 1 because the salted round above already counts as the first iteration.
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype k = 0; k < t.size(); ++k)
                t[k] = char(t[k] ^ u[k]);
        }
        out.append(t);
    }
    return out.left(length);
}

QString PasswordHash::hashWithSalt(const QString &password, const QByteArray &salt)
{
    const QByteArray key = pbkdf2Sha256(utf8Upper(password), salt, kIterations, kHashBytes);
    return QString::fromLatin1(kMarker) + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$')
           + QString::fromLatin1(key.toBase64());
}

QString PasswordHash::hash(const QString &password)
{
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator *rng = QRandomGenerator::system();
    for (int i = 0; i < kSaltBytes; ++i)
        salt[i] = char(rng->bounded(256));
    return hashWithSalt(password, salt);
}

bool PasswordHash::isHashed(const QString &stored)
{
    return stored.startsWith(QLatin1String(kMarker));
}

bool PasswordHash::verify(const QString &password, const QString &stored)
{
    if (!isHashed(stored))
        return sameBytes(utf8Upper(password), utf8Upper(stored));
    // Base64 text never contains "$", so a well-formed value splits into exactly two parts.
    const QStringList parts = stored.mid(int(qstrlen(kMarker))).split(QLatin1Char('$'));
    if (parts.size() != 2)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[0].toLatin1());
    if (salt.isEmpty())
        return false;
    return sameBytes(hashWithSalt(password, salt).toLatin1(), stored.toLatin1());
}
