#include "exchange/GeneratorKeys.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"

#include <QRegularExpression>

namespace exchange {

namespace {

QString checked(const QString &generator)
{
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    if (!ident.match(generator).hasMatch())
        throw platform::db::Error(platform::db::ErrorKind::Database,
                                  QStringLiteral("Недопустимое имя генератора: %1").arg(generator));
    return generator.toUpper();
}

} // namespace

qint64 ReserveKeys(platform::db::Connection &c, const QString &generator, qsizetype count)
{
    // One more than asked: an empty block still moves the generator, so
    // its first key is never one handed out before.
    const qint64 last = c.scalar(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE")
                                     .arg(checked(generator))
                                     .arg(qint64(count) + 1))
                            .toLongLong();
    return last - qint64(count);
}

void RaiseGenerator(platform::db::Connection &c, const QString &generator, qint64 highest)
{
    const QString g = checked(generator);
    const qint64 current = c.scalar(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(g)).toLongLong();
    // A step rather than a value: a key taken meanwhile leaves it higher.
    if (highest > current)
        c.scalar(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(g).arg(highest - current));
}

} // namespace exchange
