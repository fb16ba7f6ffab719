/*
 * Holds one Firebird attachment together with its current transaction and its cache of prepared
 * statements. connect and createDatabase first drop the old attachment, then attach with a
 * parameter block from makeDpb; query, execute and scalar run SQL through a Statement on this
 * connection. A generation number, renewed whenever the attachment or the structure changes, marks
 * statements prepared earlier as out of date. Teardown has a fixed order: transaction, statements,
 * attachment.
 */
#include "platform/db/Connection.h"
#include "platform/db/Services.h"

#include "platform/db/FbApi.h"
#include "platform/db/Statement.h"
#include "platform/db/StatementCache.h"
#include "platform/db/Transaction.h"

#include <ibase.h>

#include <QRegularExpression>

#include <atomic>

using namespace Firebird;

namespace platform::db {

namespace {

// Fills a DPB with what every attachment carries.
IXpbBuilder *makeDpb(ThrowStatusWrapper *st, const ConnectionParams &p)
{
    IXpbBuilder *dpb = fb::util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(st, isc_dpb_user_name, p.user.toUtf8().constData());
    if (!p.password.isEmpty())
        dpb->insertString(st, isc_dpb_password, p.password.toUtf8().constData());
    if (!p.role.isEmpty())
        dpb->insertString(st, isc_dpb_sql_role_name, p.role.toUtf8().constData());
    dpb->insertString(st, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(st, isc_dpb_sql_dialect, 3);
    return dpb;
}

// Frees the builder when the lambda ends, also by an exception; the attach call has read its
// buffer by then.
struct XpbGuard {
    IXpbBuilder *b;
    ~XpbGuard() { b->dispose(); }
};

} // namespace

namespace {
// One sequence for every connection: a generation number is never reused.
quint64 nextGeneration()
{
    // Atomic, so connections used from different threads still get different numbers.
    static std::atomic<quint64> counter{0};
    return ++counter;
}
} // namespace

Connection::Connection(QString name)
    : name_(std::move(name)), cache_(std::make_unique<StatementCache>()), generation_(nextGeneration())
{
}

Connection::~Connection()
{
    disconnect();
}

void Connection::connect(const ConnectionParams &params)
{
    params_ = params;
    connect();
}

void Connection::connect()
{
    // The old attachment goes first, so a failed attach leaves the connection disconnected, not on
    // the previous database.
    disconnect();
    const QByteArray target = params_.connectionString().toUtf8();
    attachment_ = fb::call([&](ThrowStatusWrapper *st) {
        IXpbBuilder *dpb = makeDpb(st, params_);
        XpbGuard guard{dpb};
        return fb::provider()->attachDatabase(st, target.constData(), dpb->getBufferLength(st),
                                              dpb->getBuffer(st));
    });
    generation_ = nextGeneration();
    keepToOwner(params_, params_.database);
}

void Connection::createDatabase(const ConnectionParams &params)
{
    disconnect();
    params_ = params;
    const QByteArray target = params_.connectionString().toUtf8();
    attachment_ = fb::call([&](ThrowStatusWrapper *st) {
        IXpbBuilder *dpb = makeDpb(st, params_);
        XpbGuard guard{dpb};
        dpb->insertInt(st, isc_dpb_page_size, 8192);
        // Only the default for stored text; the client side still talks UTF8, as set in makeDpb.
        dpb->insertString(st, isc_dpb_set_db_charset, "WIN1251");
        return fb::provider()->createDatabase(st, target.constData(), dpb->getBufferLength(st),
                                              dpb->getBuffer(st));
    });
    generation_ = nextGeneration();
    keepToOwner(params_, params_.database);
}

void Connection::dropDatabase()
{
    if (!attachment_)
        throw Error(ErrorKind::Database, QStringLiteral("Нет соединения с базой данных"));
    // The transaction and the prepared statements belong to the attachment and have to go before
    // it.
    rollback();
    invalidateStatements();
    fb::call([&](ThrowStatusWrapper *st) { attachment_->dropDatabase(st); });
    attachment_ = nullptr;  // released by a successful drop
}

void Connection::disconnect()
{
    rollback();
    if (!attachment_)
        return;
    invalidateStatements();  // freed while the attachment still lives
    // A status that does not throw: disconnect also runs from the destructor.
    CheckStatusWrapper st(fb::master()->getStatus());
    attachment_->detach(&st);
    // A successful detach releases the interface itself; after a failed one the reference is still
    // ours to give up.
    if (st.getState() & IStatus::STATE_ERRORS)
        attachment_->release();
    st.dispose();
    attachment_ = nullptr;
}

void Connection::invalidateStatements()
{
    // Clearing the cache frees the kept statements; the new number reaches those held elsewhere.
    cache_->clear();
    generation_ = nextGeneration();
}

int Connection::keptStatements() const { return cache_->size(); }

void Connection::structureChanging()
{
    // Invalidates now and once more at the end of the transaction, since a statement prepared in
    // between could still have seen the old structure.
    ddlPending_ = true;
    invalidateStatements();
}

void Connection::transactionEnded()
{
    if (ddlPending_) {
        ddlPending_ = false;
        invalidateStatements();
    }
}

void Connection::startTransaction(Transaction::Isolation isolation)
{
    if (current_)
        throw Error(ErrorKind::Database, QStringLiteral("Транзакция уже активна"));
    current_ = std::make_unique<Transaction>(*this, Transaction::Access::ReadWrite, isolation);
}

void Connection::commit()
{
    if (!current_)
        throw Error(ErrorKind::Database, QStringLiteral("Транзакция не активна"));
    // Moved out first, so inTransaction() is already false during the commit and stays so if it
    // throws.
    std::unique_ptr<Transaction> t = std::move(current_);
    t->commit();
}

void Connection::rollback()
{
    if (current_) {
        std::unique_ptr<Transaction> t = std::move(current_);
        t->rollback();
    }
}

QueryResult Connection::query(const QString &sql, const Params &params)
{
    Statement st(*this, sql);
    st.execute(params);
    QueryResult r;
    r.columns = st.columns();
    Row row;
    while (st.fetch(row))
        r.rows.append(row);
    return r;
}

int Connection::execute(const QString &sql, const Params &params)
{
    Statement st(*this, sql);
    st.execute(params);
    st.close();
    return st.rowsAffected();
}

QVariant Connection::scalar(const QString &sql, const Params &params)
{
    Statement st(*this, sql);
    st.execute(params);
    Row row;
    QVariant v;
    // No row and an empty row both give an invalid QVariant. The value is copied out before the
    // statement closes.
    if (st.fetch(row) && !row.isEmpty())
        v = row.first();
    st.close();
    return v;
}

void Connection::setGenerator(const QString &generator, qint64 value)
{
    // A generator name cannot be a parameter and is put into the SQL text, so only a letter
    // followed by up to 30 letters, digits, _ or $ is let through.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    if (!ident.match(generator).hasMatch())
        throw Error(ErrorKind::Database, QStringLiteral("Недопустимое имя генератора: %1").arg(generator));
    // The step is the difference to the present value: from 120 to 500 it is 380.
    const QString g = generator.toUpper();
    // GEN_ID acts at once, outside transaction control, unlike SET GENERATOR.
    scalar(QStringLiteral("SELECT GEN_ID(%1, CAST(? AS BIGINT) - GEN_ID(%1, 0)) FROM RDB$DATABASE").arg(g),
           Params{QVariant(value)});
}

int QueryResult::indexOf(const QString &name) const
{
    // Case does not matter, and of two columns with one name the first wins.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant QueryResult::value(int row, const QString &column) const
{
    const int c = indexOf(column);
    // An unknown column or a row out of range reads as an invalid QVariant, just like a missing
    // value.
    if (c < 0 || row < 0 || row >= rows.size())
        return {};
    return rows[row].value(c);
}

} // namespace platform::db
