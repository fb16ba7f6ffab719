/*
 * Keeps, per thread, the reason why writes are currently allowed, and reports statements run under
 * it to an optional watcher. Permits nest: each saves the reason it found and restores it on
 * leaving, so they must end in reverse order.
 */
#include "platform/db/WritePermit.h"

#include "platform/db/Errors.h"

namespace platform::db {

namespace {
thread_local const char *current = nullptr;

std::function<void(const testing::PermittedWrite &)> &watch()
{
    static std::function<void(const testing::PermittedWrite &)> w;
    return w;
}

QString &planted()
{
    static QString column;
    return column;
}
} // namespace

WritePermit::WritePermit(const char *why) : previous_(current)
{
    // Null means that no permit is held, so a missing reason becomes an empty string. Only the
    // pointer is kept: the text must outlive the permit.
    current = why ? why : "";
}

WritePermit::~WritePermit()
{
    current = previous_;
}

bool WritePermit::held()
{
    return current != nullptr;
}

void refuseUnpermittedWrite(const QString &sql, const char *engineSays)
{
    QString shown = sql.simplified();
    if (shown.size() > 120)
        shown = shown.left(117) + QStringLiteral("...");
    throw Error(ErrorKind::Database,
                QStringLiteral("Запрос %1 мимо сравнивающей записи данных не выполнен: %2")
                    .arg(QString::fromUtf8(engineSays), shown));
}

void permittedWriteRuns(const QString &sql, const QVector<QVariant> &values)
{
    // The struct refers to the caller's text and values, so a watcher must copy what it wants to
    // keep.
    if (const auto &w = watch())
        w({sql, values, current ? current : ""});
}

namespace testing {

void watchPermittedWrites(std::function<void(const PermittedWrite &)> w)
{
    watch() = std::move(w);
}

void plantUncomparedColumn(const QString &column)
{
    planted() = column;
}

QString plantedUncomparedColumn()
{
    return planted();
}

} // namespace testing

} // namespace platform::db
