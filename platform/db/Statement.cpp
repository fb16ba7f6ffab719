#include "platform/db/Statement.h"

#include "platform/db/Connection.h"
#include "platform/db/FbApi.h"
#include "platform/db/Transaction.h"
#include "platform/text/CodePage.h"

#include <ibase.h>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>

#include <cstring>
#include <optional>

using namespace Firebird;

namespace platform::db {

namespace {

constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUtf8 = 4;
constexpr unsigned kBlobSegment = 32765;

const QDate &isc_epoch()
{
    static const QDate epoch(1858, 11, 17);
    return epoch;
}

QDate decodeDate(ISC_DATE d) { return isc_epoch().addDays(d); }
QTime decodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }
ISC_DATE encodeDate(const QDate &d) { return ISC_DATE(isc_epoch().daysTo(d)); }
ISC_TIME encodeTime(const QTime &t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }

// Text of a column in character set NONE: stored as the writing client sent
// it, so UTF-8 when it is valid, else the old clients' code page 1251.
QString decodeNone(const char *data, int len)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(QByteArrayView(data, len));
    if (!utf8.hasError())
        return s;
    return platform::text::fromCp1251(QByteArray(data, len));
}

QString decodeText(const char *data, int len, unsigned charset)
{
    if (charset == kCharsetNone)
        return decodeNone(data, len);
    return QString::fromUtf8(data, len);
}

void trimRight(QString &s)
{
    int n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
}

// Statements whose bodies use ":variable" of their own: never rewritten.
bool keepsColonNames(const QString &sql)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(CREATE|ALTER|RECREATE|DECLARE|EXECUTE\\s+BLOCK)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

struct Column {
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

bool isInteger(int typeId)
{
    switch (typeId) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace

struct Statement::Impl {
    Connection *connection = nullptr;
    Transaction *explicitTransaction = nullptr;
    QString sql;
    TranslatedSql translated;
    QVector<int> distinctIndex;   // placeholder -> index among distinct names
    QVector<QString> distinctNames;

    IStatement *stmt = nullptr;
    IMessageMetadata *inMeta = nullptr;
    IMessageMetadata *outMeta = nullptr;
    IResultSet *rs = nullptr;
    bool cursor = false;
    QVector<ColumnInfo> columns;
    QVector<Column> outCols;
    QByteArray outBuf;

    std::unique_ptr<Transaction> own;
    Transaction *running = nullptr;
    std::optional<Row> singleton;
    int affected = 0;

    ~Impl()
    {
        releaseCursor();
        fb::release(inMeta);
        fb::release(outMeta);
        if (stmt) {
            CheckStatusWrapper st(fb::master()->getStatus());
            stmt->free(&st);
            if (st.getState() & IStatus::STATE_ERRORS)
                stmt->release();
            st.dispose();
            stmt = nullptr;
        }
        own.reset();  // rolls back what was not finished
    }

    void releaseCursor()
    {
        if (!rs)
            return;
        CheckStatusWrapper st(fb::master()->getStatus());
        rs->close(&st);
        if (st.getState() & IStatus::STATE_ERRORS)
            rs->release();
        st.dispose();
        rs = nullptr;
    }

    Transaction &transaction()
    {
        if (explicitTransaction)
            return *explicitTransaction;
        if (Transaction *t = connection->currentTransaction())
            return *t;
        if (!own || !own->isActive())
            own = std::make_unique<Transaction>(*connection);
        return *own;
    }

    // Commits a transaction of our own at the end of a run.
    void finishRun()
    {
        running = nullptr;
        if (own && own->isActive()) {
            std::unique_ptr<Transaction> t = std::move(own);
            t->commit();
        }
    }

    void prepare()
    {
        if (stmt)
            return;
        if (!connection->isConnected())
            throw Error(ErrorKind::Database, QStringLiteral("Нет соединения с базой данных"));
        if (keepsColonNames(sql))
            translated = TranslatedSql{sql, {}};
        else
            translated = translateNamedParams(sql);
        distinctNames.clear();
        distinctIndex.clear();
        for (const QString &n : translated.names) {
            const int at = n.isEmpty() ? -1 : int(distinctNames.indexOf(n));
            if (at >= 0) {
                distinctIndex.append(at);
            } else {
                distinctIndex.append(distinctNames.size());
                distinctNames.append(n);
            }
        }
        const QByteArray text = translated.sql.toUtf8();
        Transaction &tra = transaction();
        fb::call([&](ThrowStatusWrapper *st) {
            stmt = connection->handle()->prepare(st, tra.handle(), text.size(), text.constData(), 3,
                                                 IStatement::PREPARE_PREFETCH_METADATA);
            cursor = (stmt->getFlags(st) & IStatement::FLAG_HAS_CURSOR) != 0;
            inMeta = stmt->getInputMetadata(st);
            outMeta = stmt->getOutputMetadata(st);
            describeOutput(st);
        });
    }

    void describeOutput(ThrowStatusWrapper *st)
    {
        const unsigned n = outMeta->getCount(st);
        columns.resize(n);
        outCols.resize(n);
        outBuf.resize(outMeta->getMessageLength(st));
        for (unsigned i = 0; i < n; ++i) {
            Column &c = outCols[i];
            c.type = outMeta->getType(st, i) & ~1u;
            c.subType = outMeta->getSubType(st, i);
            c.scale = outMeta->getScale(st, i);
            c.length = outMeta->getLength(st, i);
            c.charset = outMeta->getCharSet(st, i);
            c.offset = outMeta->getOffset(st, i);
            c.nullOffset = outMeta->getNullOffset(st, i);

            ColumnInfo &ci = columns[i];
            ci.name = QString::fromUtf8(outMeta->getAlias(st, i));
            ci.relation = QString::fromUtf8(outMeta->getRelation(st, i));
            ci.field = QString::fromUtf8(outMeta->getField(st, i));
            ci.nullable = outMeta->isNullable(st, i);
            ci.scale = c.scale < 0 ? -c.scale : 0;
            const int bytesPerChar = c.charset == kCharsetUtf8 ? 4 : (c.charset == 3 ? 3 : 1);
            switch (c.type) {
            case SQL_SHORT: ci.type = c.scale < 0 ? FieldType::Numeric : FieldType::SmallInt; break;
            case SQL_LONG: ci.type = c.scale < 0 ? FieldType::Numeric : FieldType::Integer; break;
            case SQL_INT64: ci.type = c.scale < 0 ? FieldType::Numeric : FieldType::BigInt; break;
            case SQL_FLOAT: ci.type = FieldType::Float; break;
            case SQL_DOUBLE: case SQL_D_FLOAT: ci.type = FieldType::Double; break;
            case SQL_TEXT: ci.type = FieldType::FixedChar; ci.size = int(c.length) / bytesPerChar; break;
            case SQL_VARYING: ci.type = FieldType::String; ci.size = int(c.length) / bytesPerChar; break;
            case SQL_TYPE_DATE: ci.type = FieldType::Date; break;
            case SQL_TYPE_TIME: ci.type = FieldType::Time; break;
            case SQL_TIMESTAMP: ci.type = FieldType::Timestamp; break;
            case SQL_BLOB: ci.type = c.subType == 1 ? FieldType::Memo : FieldType::Blob; break;
            case SQL_BOOLEAN: ci.type = FieldType::Boolean; break;
            default: ci.type = FieldType::Unknown; break;
            }
        }
    }

    QByteArray readBlob(ISC_QUAD id, Transaction &tra)
    {
        return fb::call([&](ThrowStatusWrapper *st) {
            QByteArray data;
            IBlob *blob = connection->handle()->openBlob(st, tra.handle(), &id, 0, nullptr);
            try {
                char buf[kBlobSegment];
                for (;;) {
                    unsigned got = 0;
                    const int r = blob->getSegment(st, sizeof buf, buf, &got);
                    if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                        data.append(buf, int(got));
                    else
                        break;
                }
                blob->close(st);
            } catch (...) {
                blob->release();
                throw;
            }
            return data;
        });
    }

    ISC_QUAD writeBlob(const QByteArray &data, Transaction &tra)
    {
        return fb::call([&](ThrowStatusWrapper *st) {
            ISC_QUAD id{};
            IBlob *blob = connection->handle()->createBlob(st, tra.handle(), &id, 0, nullptr);
            try {
                for (qsizetype pos = 0; pos < data.size(); pos += kBlobSegment) {
                    const unsigned len = unsigned(qMin<qsizetype>(kBlobSegment, data.size() - pos));
                    blob->putSegment(st, len, data.constData() + pos);
                }
                blob->close(st);
            } catch (...) {
                blob->release();
                throw;
            }
            return id;
        });
    }

    Row decodeRow(Transaction &tra)
    {
        const char *buf = outBuf.constData();
        Row row(outCols.size());
        for (int i = 0; i < outCols.size(); ++i) {
            const Column &c = outCols[i];
            if (*reinterpret_cast<const short *>(buf + c.nullOffset))
                continue;
            const char *p = buf + c.offset;
            QVariant &v = row[i];
            switch (c.type) {
            case SQL_SHORT: {
                short x;
                std::memcpy(&x, p, sizeof x);
                v = c.scale < 0 ? QVariant::fromValue(Numeric(x, -c.scale)) : QVariant(int(x));
                break;
            }
            case SQL_LONG: {
                ISC_LONG x;
                std::memcpy(&x, p, sizeof x);
                v = c.scale < 0 ? QVariant::fromValue(Numeric(x, -c.scale)) : QVariant(int(x));
                break;
            }
            case SQL_INT64: {
                ISC_INT64 x;
                std::memcpy(&x, p, sizeof x);
                v = c.scale < 0 ? QVariant::fromValue(Numeric(x, -c.scale)) : QVariant(qint64(x));
                break;
            }
            case SQL_FLOAT: {
                float x;
                std::memcpy(&x, p, sizeof x);
                v = double(x);
                break;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double x;
                std::memcpy(&x, p, sizeof x);
                v = x;
                break;
            }
            case SQL_TEXT:
                if (c.charset == kCharsetOctets) {
                    v = QByteArray(p, int(c.length));
                } else {
                    QString s = decodeText(p, int(c.length), c.charset);
                    trimRight(s);
                    v = s;
                }
                break;
            case SQL_VARYING: {
                unsigned short len;
                std::memcpy(&len, p, sizeof len);
                if (c.charset == kCharsetOctets)
                    v = QByteArray(p + 2, len);
                else
                    v = decodeText(p + 2, len, c.charset);
                break;
            }
            case SQL_TYPE_DATE: {
                ISC_DATE d;
                std::memcpy(&d, p, sizeof d);
                v = decodeDate(d);
                break;
            }
            case SQL_TYPE_TIME: {
                ISC_TIME t;
                std::memcpy(&t, p, sizeof t);
                v = decodeTime(t);
                break;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP ts;
                std::memcpy(&ts, p, sizeof ts);
                v = QDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time));
                break;
            }
            case SQL_BOOLEAN:
                v = bool(*reinterpret_cast<const unsigned char *>(p));
                break;
            case SQL_BLOB: {
                ISC_QUAD id;
                std::memcpy(&id, p, sizeof id);
                const QByteArray data = readBlob(id, tra);
                if (c.subType == 1)
                    v = decodeText(data.constData(), int(data.size()), c.charset);
                else
                    v = data;
                break;
            }
            default:
                throw Error(ErrorKind::Conversion,
                            QStringLiteral("Неподдерживаемый тип столбца %1").arg(columns[i].name));
            }
        }
        return row;
    }

    // Input message: the described types, changed where the value calls for
    // another one (the server converts, as a CAST would).
    IMessageMetadata *buildInput(ThrowStatusWrapper *st, const QVector<QVariant> &values,
                                 QVector<QByteArray> &texts)
    {
        const unsigned n = inMeta->getCount(st);
        IMetadataBuilder *b = inMeta->getBuilder(st);
        struct Rel { IMetadataBuilder *b; ~Rel() { b->release(); } } rel{b};
        texts.resize(int(n));
        for (unsigned i = 0; i < n; ++i) {
            const QVariant &v = values[int(i)];
            const unsigned described = inMeta->getType(st, i) & ~1u;
            if (v.isNull())
                continue;
            const int id = v.metaType().id();
            auto setType = [&](unsigned type, unsigned length, int scale = 0, unsigned charset = 0) {
                b->setType(st, i, type);
                b->setSubType(st, i, 0);
                b->setLength(st, i, length);
                b->setScale(st, i, scale);
                b->setCharSet(st, i, charset);
            };
            if (described == SQL_BLOB)
                continue;  // written as a blob whatever the value
            if (v.metaType() == QMetaType::fromType<Numeric>()) {
                setType(SQL_INT64, 8, -v.value<Numeric>().scale);
            } else if (id == QMetaType::Bool) {
                if (described == SQL_BOOLEAN)
                    setType(SQL_BOOLEAN, 1);
                else
                    setType(SQL_INT64, 8);
            } else if (isInteger(id)) {
                setType(SQL_INT64, 8);
            } else if (id == QMetaType::Double || id == QMetaType::Float) {
                setType(SQL_DOUBLE, 8);
            } else if (id == QMetaType::QDate) {
                setType(SQL_TYPE_DATE, 4);
            } else if (id == QMetaType::QTime) {
                setType(SQL_TYPE_TIME, 4);
            } else if (id == QMetaType::QDateTime) {
                setType(SQL_TIMESTAMP, 8);
            } else if (id == QMetaType::QByteArray) {
                texts[int(i)] = v.toByteArray();
                setType(SQL_VARYING, unsigned(qMax<qsizetype>(1, texts[int(i)].size())), 0, kCharsetNone);
            } else {
                texts[int(i)] = v.toString().toUtf8();
                setType(SQL_VARYING, unsigned(qMax<qsizetype>(1, texts[int(i)].size())), 0, kCharsetUtf8);
            }
            if (texts[int(i)].size() > 32765)
                throw Error(ErrorKind::Conversion, QStringLiteral("Слишком длинное значение параметра %1").arg(i + 1));
        }
        return b->getMetadata(st);
    }

    void fillInput(ThrowStatusWrapper *st, IMessageMetadata *meta, char *buf, const QVector<QVariant> &values,
                   const QVector<QByteArray> &texts, Transaction &tra)
    {
        const unsigned n = meta->getCount(st);
        for (unsigned i = 0; i < n; ++i) {
            const QVariant &v = values[int(i)];
            short *nullFlag = reinterpret_cast<short *>(buf + meta->getNullOffset(st, i));
            char *p = buf + meta->getOffset(st, i);
            *nullFlag = v.isNull() ? -1 : 0;
            if (v.isNull())
                continue;
            const unsigned type = meta->getType(st, i) & ~1u;
            switch (type) {
            case SQL_INT64: {
                ISC_INT64 x;
                if (v.metaType() == QMetaType::fromType<Numeric>())
                    x = v.value<Numeric>().value;
                else
                    x = v.toLongLong();
                std::memcpy(p, &x, sizeof x);
                break;
            }
            case SQL_BOOLEAN:
                *reinterpret_cast<unsigned char *>(p) = v.toBool() ? 1 : 0;
                break;
            case SQL_DOUBLE: {
                const double x = v.toDouble();
                std::memcpy(p, &x, sizeof x);
                break;
            }
            case SQL_TYPE_DATE: {
                const ISC_DATE d = encodeDate(v.toDate());
                std::memcpy(p, &d, sizeof d);
                break;
            }
            case SQL_TYPE_TIME: {
                const ISC_TIME t = encodeTime(v.toTime());
                std::memcpy(p, &t, sizeof t);
                break;
            }
            case SQL_TIMESTAMP: {
                const QDateTime dt = v.toDateTime();
                ISC_TIMESTAMP ts{encodeDate(dt.date()), encodeTime(dt.time())};
                std::memcpy(p, &ts, sizeof ts);
                break;
            }
            case SQL_VARYING: {
                const QByteArray &t = texts[int(i)];
                const unsigned short len = static_cast<unsigned short>(t.size());
                std::memcpy(p, &len, sizeof len);
                std::memcpy(p + 2, t.constData(), len);
                break;
            }
            case SQL_BLOB: {
                const int sub = meta->getSubType(st, i);
                const QByteArray data = (v.metaType().id() == QMetaType::QByteArray || sub != 1)
                                            ? v.toByteArray()
                                            : v.toString().toUtf8();
                const ISC_QUAD id = writeBlob(data, tra);
                std::memcpy(p, &id, sizeof id);
                break;
            }
            default:
                throw Error(ErrorKind::Conversion,
                            QStringLiteral("Неподдерживаемый тип параметра %1").arg(i + 1));
            }
        }
    }

    void execute(const Params &params)
    {
        prepare();
        releaseCursor();
        singleton.reset();
        affected = 0;
        Transaction &tra = transaction();
        running = &tra;
        try {
            fb::call([&](ThrowStatusWrapper *st) {
                const unsigned n = inMeta->getCount(st);
                QVector<QVariant> values;
                values.resize(int(n));
                for (unsigned i = 0; i < n; ++i) {
                    const QString name = int(i) < translated.names.size() ? translated.names[int(i)] : QString();
                    const int index = int(i) < distinctIndex.size() ? distinctIndex[int(i)] : int(i);
                    bool has = false;
                    values[int(i)] = params.resolve(index, name, &has);
                    if (!has)
                        throw Error(ErrorKind::Database,
                                    QStringLiteral("Не задано значение параметра %1")
                                        .arg(name.isEmpty() ? QString::number(i + 1) : name));
                }
                QVector<QByteArray> texts;
                IMessageMetadata *meta = buildInput(st, values, texts);
                struct Rel { IMessageMetadata *m; ~Rel() { m->release(); } } rel{meta};
                QByteArray inBuf(int(meta->getMessageLength(st)), '\0');
                fillInput(st, meta, inBuf.data(), values, texts, tra);
                const bool hasOutput = outMeta->getCount(st) > 0;
                if (cursor) {
                    rs = stmt->openCursor(st, tra.handle(), meta, inBuf.data(), outMeta, 0);
                } else {
                    stmt->execute(st, tra.handle(), meta, inBuf.data(), hasOutput ? outMeta : nullptr,
                                  hasOutput ? outBuf.data() : nullptr);
                    affected = int(stmt->getAffectedRecords(st));
                    if (hasOutput)
                        singleton = decodeRow(tra);
                }
            });
            if (!cursor)
                finishRun();
        } catch (...) {
            running = nullptr;
            releaseCursor();
            own.reset();
            throw;
        }
    }

    bool fetch(Row &row)
    {
        if (singleton) {
            row = std::move(*singleton);
            singleton.reset();
            return true;
        }
        if (!rs)
            return false;
        try {
            const int r = fb::call([&](ThrowStatusWrapper *st) { return rs->fetchNext(st, outBuf.data()); });
            if (r == IStatus::RESULT_OK) {
                row = decodeRow(*running);
                return true;
            }
            close();
            return false;
        } catch (...) {
            releaseCursor();
            running = nullptr;
            own.reset();
            throw;
        }
    }

    void close()
    {
        singleton.reset();
        if (rs) {
            fb::call([&](ThrowStatusWrapper *st) {
                rs->close(st);
                rs = nullptr;
            });
        }
        finishRun();
    }
};

Statement::Statement(Connection &connection, const QString &sql) : d(std::make_unique<Impl>())
{
    d->connection = &connection;
    d->sql = sql;
}

Statement::Statement(Transaction &transaction, const QString &sql) : d(std::make_unique<Impl>())
{
    d->connection = &transaction.connection();
    d->explicitTransaction = &transaction;
    d->sql = sql;
}

Statement::~Statement() = default;

void Statement::prepare() { d->prepare(); }

QVector<QString> Statement::paramNames()
{
    d->prepare();
    QVector<QString> names = d->distinctNames;
    // Statements that keep ":names" of their own still may have "?" inputs.
    unsigned n = fb::call([&](ThrowStatusWrapper *st) { return d->inMeta->getCount(st); });
    while (names.size() < int(n) && d->translated.names.isEmpty())
        names.append(QString());
    return names;
}

const QVector<ColumnInfo> &Statement::columns()
{
    d->prepare();
    return d->columns;
}

bool Statement::hasCursor()
{
    d->prepare();
    return d->cursor;
}

void Statement::execute(const Params &params) { d->execute(params); }
bool Statement::fetch(Row &row) { return d->fetch(row); }
void Statement::close() { d->close(); }
int Statement::rowsAffected() const { return d->affected; }

} // namespace platform::db
