/*
 * Runs statements through Firebird's object interface with as little as possible in between. A
 * Prepared sizes its two message buffers from the statement's metadata; the setters write
 * parameters at the described offsets, execution sends that buffer, and the readers decode the
 * output buffer filled by the last fetch. Transaction and Prepared keep a reference to their
 * Attachment and share its status, so the Attachment must outlive both. The calls wrapped in
 * guarded end the process on a database error.
 */
#include "bench/common/RawFirebird.h"

#include <ibase.h>

#include <cstdio>
#include <cstdlib>

using namespace Firebird;

namespace rawfb {

IMaster *master()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

namespace {

// std::exit does not unwind the stack, so no local Attachment or Transaction is closed on this
// path.
[[noreturn]] void fail(const FbException &e)
{
    char text[2048];
    master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    std::fprintf(stderr, "raw client path failed: %s\n", text);
    std::exit(2);
}

// The throwing status wrapper turns a failed call into an FbException, caught here. As fail never
// returns, callers need no error path, and destructors using this let no FbException escape.
template<typename F>
auto guarded(F f)
{
    try {
        return f();
    } catch (const FbException &e) {
        fail(e);
    }
}

// The 8 spare bytes keep the buffer non-empty for a statement without parameters. Zero filling
// also clears the null indicators, so a parameter never set goes out as a non-null zero or empty
// value.
std::vector<unsigned char> buffer(Status &st, IMessageMetadata *m)
{
    return std::vector<unsigned char>(m->getMessageLength(st.get()) + 8, 0);
}

} // namespace

Status::Status() : w_(master()->getStatus()) {}
Status::~Status() { w_.dispose(); }

Attachment::Attachment(const platform::db::ConnectionParams &p)
{
    guarded([&] {
        IXpbBuilder *dpb = master()->getUtilInterface()->getXpbBuilder(st_.get(), IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(st_.get(), isc_dpb_user_name, p.user.toUtf8().constData());
        // An empty password adds no password item to the parameter block at all.
        if (!p.password.isEmpty())
            dpb->insertString(st_.get(), isc_dpb_password, p.password.toUtf8().constData());
        // Text crosses the connection as UTF-8, which is why setText and textAt copy bytes without
        // converting.
        dpb->insertString(st_.get(), isc_dpb_lc_ctype, "UTF8");
        dpb->insertInt(st_.get(), isc_dpb_sql_dialect, 3);
        IProvider *prov = master()->getDispatcher();
        att_ = prov->attachDatabase(st_.get(), p.connectionString().toUtf8().constData(),
                                    dpb->getBufferLength(st_.get()), dpb->getBuffer(st_.get()));
        prov->release();
        dpb->dispose();
        return 0;
    });
}

Attachment::~Attachment()
{
    guarded([&] {
        att_->detach(st_.get());
        return 0;
    });
}

Transaction::Transaction(Attachment &a, bool readOnly) : a_(a)
{
    guarded([&] {
        Status &st = a.status();
        IXpbBuilder *tpb = master()->getUtilInterface()->getXpbBuilder(st.get(), IXpbBuilder::TPB, nullptr, 0);
        tpb->insertTag(st.get(), readOnly ? isc_tpb_read : isc_tpb_write);
        tpb->insertTag(st.get(), isc_tpb_read_committed);
        // Readers take the latest committed version of a row instead of waiting for an uncommitted
        // change to it.
        tpb->insertTag(st.get(), isc_tpb_rec_version);
        tpb->insertTag(st.get(), isc_tpb_wait);
        tr_ = a.handle()->startTransaction(st.get(), tpb->getBufferLength(st.get()), tpb->getBuffer(st.get()));
        tpb->dispose();
        return 0;
    });
}

Transaction::~Transaction()
{
    if (tr_)
        guarded([&] {
            tr_->rollback(a_.status().get());
            return 0;
        });
}

void Transaction::commit()
{
    guarded([&] {
        tr_->commit(a_.status().get());
        // A successful commit releases the interface, so the pointer is dropped; the destructor
        // then sees null and skips the rollback.
        tr_ = nullptr;
        return 0;
    });
}

Prepared::Prepared(Attachment &a, Transaction &t, const char *sql) : a_(a)
{
    guarded([&] {
        Status &st = a.status();
        stmt_ = a.handle()->prepare(st.get(), t.handle(), 0, sql, 3, IStatement::PREPARE_PREFETCH_METADATA);
        inMeta_ = stmt_->getInputMetadata(st.get());
        outMeta_ = stmt_->getOutputMetadata(st.get());
        for (auto [meta, cols] : {std::pair{inMeta_, &in_}, std::pair{outMeta_, &out_}}) {
            const unsigned n = meta->getCount(st.get());
            // The lowest bit of a type only marks it nullable. Clearing it turns 449 into 448,
            // SQL_VARYING, so the switches below need one case per type.
            for (unsigned i = 0; i < n; ++i)
                cols->push_back({meta->getType(st.get(), i) & ~1u, meta->getLength(st.get(), i),
                                 meta->getOffset(st.get(), i), meta->getNullOffset(st.get(), i)});
        }
        inBuf_ = buffer(st, inMeta_);
        outBuf_ = buffer(st, outMeta_);
        return 0;
    });
}

Prepared::~Prepared()
{
    guarded([&] {
        inMeta_->release();
        outMeta_->release();
        stmt_->free(a_.status().get());
        return 0;
    });
}

// Changes only the indicator; the setters for values put it back to 0.
void Prepared::setNull(unsigned i)
{
    *reinterpret_cast<short *>(&inBuf_[in_[i].nullOffset]) = -1;
}

// Stores the value at the column's own width and applies no scale: a NUMERIC with two decimals
// takes 12.50 as 1250. The value must fit the described type.
void Prepared::setInt(unsigned i, qint64 v)
{
    const Col &c = in_[i];
    *reinterpret_cast<short *>(&inBuf_[c.nullOffset]) = 0;
    unsigned char *p = &inBuf_[c.offset];
    switch (c.type) {
    case SQL_SHORT: { const short x = short(v); std::memcpy(p, &x, sizeof x); break; }
    case SQL_LONG: case SQL_TYPE_DATE: { const qint32 x = qint32(v); std::memcpy(p, &x, sizeof x); break; }
    default: std::memcpy(p, &v, sizeof v); break;
    }
}

void Prepared::setDouble(unsigned i, double v)
{
    const Col &c = in_[i];
    *reinterpret_cast<short *>(&inBuf_[c.nullOffset]) = 0;
    unsigned char *p = &inBuf_[c.offset];
    if (c.type == SQL_FLOAT) {
        const float x = float(v);
        std::memcpy(p, &x, sizeof x);
    } else {
        std::memcpy(p, &v, sizeof v);
    }
}

void Prepared::setText(unsigned i, const char *utf8, unsigned len)
{
    const Col &c = in_[i];
    *reinterpret_cast<short *>(&inBuf_[c.nullOffset]) = 0;
    unsigned char *p = &inBuf_[c.offset];
    // The limit is in bytes, not characters, and for VARCHAR excludes the two-byte length prefix.
    len = std::min(len, c.length);
    if (c.type == SQL_VARYING) {
        const unsigned short l = static_cast<unsigned short>(len);
        std::memcpy(p, &l, sizeof l);
        std::memcpy(p + 2, utf8, len);
    } else {
        std::memcpy(p, utf8, len);
        // CHAR is fixed width: 2 bytes of text in a 16-byte column are followed by 14 spaces,
        // which also overwrite a longer earlier value.
        std::memset(p + len, ' ', c.length - len);
    }
}

void Prepared::execute(Transaction &t)
{
    guarded([&] {
        stmt_->execute(a_.status().get(), t.handle(), inMeta_, inBuf_.data(), nullptr, nullptr);
        return 0;
    });
}

bool Prepared::isNull(unsigned i) const
{
    return *reinterpret_cast<const short *>(&outBuf_[out_[i].nullOffset]) != 0;
}

// Does not look at the null indicator, so a caller that must tell NULL from a number asks isNull
// first. Scaled numbers come back unscaled, as setInt takes them.
qint64 Prepared::intAt(unsigned i) const
{
    const Col &c = out_[i];
    const unsigned char *p = &outBuf_[c.offset];
    switch (c.type) {
    case SQL_SHORT: { short x; std::memcpy(&x, p, sizeof x); return x; }
    case SQL_LONG: case SQL_TYPE_DATE: { qint32 x; std::memcpy(&x, p, sizeof x); return x; }
    default: { qint64 x; std::memcpy(&x, p, sizeof x); return x; }
    }
}

// Returns a copy, which stays valid after the next fetch overwrites the buffer. CHAR values keep
// their padding spaces.
QByteArray Prepared::textAt(unsigned i) const
{
    const Col &c = out_[i];
    const unsigned char *p = &outBuf_[c.offset];
    if (c.type == SQL_VARYING) {
        unsigned short l;
        std::memcpy(&l, p, sizeof l);
        return QByteArray(reinterpret_cast<const char *>(p + 2), l);
    }
    return QByteArray(reinterpret_cast<const char *>(p), int(c.length));
}

} // namespace rawfb
