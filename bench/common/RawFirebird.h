// The Firebird client library's own path, for the benchmarks to measure
// our layer against in the same run: an attachment, transactions and
// prepared statements with the messages exactly as the engine describes
// them, values written into and read from those buffers directly. Nothing
// of platform/db is used here.
#pragma once

#include "platform/db/ConnectionParams.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

#include <cstring>
#include <vector>

namespace rawfb {

Firebird::IMaster *master();

// One status for a whole benchmark; failures abort the run.
class Status {
public:
    Status();
    ~Status();
    Firebird::ThrowStatusWrapper *operator->() { return &w_; }
    Firebird::ThrowStatusWrapper *get() { return &w_; }

private:
    Firebird::ThrowStatusWrapper w_;
};

class Attachment {
public:
    explicit Attachment(const platform::db::ConnectionParams &params);
    ~Attachment();
    Firebird::IAttachment *handle() const { return att_; }
    Status &status() { return st_; }

private:
    Status st_;
    Firebird::IAttachment *att_ = nullptr;
};

// Read committed, record version, wait: what platform/db starts (read
// only where our side reads in a read-only transaction).
class Transaction {
public:
    explicit Transaction(Attachment &a, bool readOnly = false);
    ~Transaction();  // rolls back when still open
    void commit();
    Firebird::ITransaction *handle() const { return tr_; }

private:
    Attachment &a_;
    Firebird::ITransaction *tr_ = nullptr;
};

class Prepared {
public:
    Prepared(Attachment &a, Transaction &t, const char *sql);
    ~Prepared();

    unsigned inputCount() const { return unsigned(in_.size()); }
    // Inputs in the described types: integer types, text (VARCHAR/CHAR) and
    // dates (days since 17.11.1858).
    unsigned inputType(unsigned i) const { return in_[i].type; }
    void setNull(unsigned i);
    void setDouble(unsigned i, double v);  // DOUBLE PRECISION or FLOAT
    void setInt(unsigned i, qint64 v);
    void setText(unsigned i, const char *utf8, unsigned len);
    void setText(unsigned i, const QByteArray &utf8) { setText(i, utf8.constData(), unsigned(utf8.size())); }

    void execute(Transaction &t);   // no result set
    // Opens the cursor and fetches every row into the output buffer; the
    // number of rows. `onRow` (if any) sees each buffer.
    template<typename F>
    long fetchAll(Transaction &t, F onRow)
    {
        Firebird::IResultSet *rs = stmt_->openCursor(a_.status().get(), t.handle(), inMeta_, inBuf_.data(),
                                                     outMeta_, 0);
        long n = 0;
        while (rs->fetchNext(a_.status().get(), outBuf_.data()) == Firebird::IStatus::RESULT_OK) {
            onRow(outBuf_.data());
            ++n;
        }
        rs->close(a_.status().get());
        return n;
    }
    long fetchAll(Transaction &t) { return fetchAll(t, [](const unsigned char *) {}); }

    // Output column i of the last fetched row: NULL, integer (dates as
    // days since 17.11.1858), text; its type (SQL_*, without the null bit)
    // and its bytes in the buffer.
    unsigned outputCount() const { return unsigned(out_.size()); }
    unsigned typeAt(unsigned i) const { return out_[i].type; }
    unsigned lengthAt(unsigned i) const { return out_[i].length; }  // in bytes
    const unsigned char *bytesAt(unsigned i) const { return &outBuf_[out_[i].offset]; }
    bool isNull(unsigned i) const;
    qint64 intAt(unsigned i) const;
    QByteArray textAt(unsigned i) const;

private:
    struct Col { unsigned type, length, offset, nullOffset; };
    Attachment &a_;
    Firebird::IStatement *stmt_ = nullptr;
    Firebird::IMessageMetadata *inMeta_ = nullptr, *outMeta_ = nullptr;
    std::vector<Col> in_, out_;
    std::vector<unsigned char> inBuf_, outBuf_;
};

} // namespace rawfb
