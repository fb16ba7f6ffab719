/*
 * Converts text to and from the single-byte code pages CP1251 and CP866. The quick way is a lookup
 * table per code page, itself built with the iconv converter. Text or bytes the table cannot
 * handle go through iconv as a whole, which is where error messages and replacement characters
 * come from; only appendEncoded gives up instead. The converters are kept per thread, while the
 * tables are shared by all threads and not changed once built.
 */
#include "platform/text/CodePage.h"

#include <algorithm>
#include <optional>
#include <vector>
#include <QList>
#include <cerrno>
#include <iconv.h>

namespace platform::text {

namespace {

// Any value other than Cp1251 is taken as 866, here and in encoder, decoder and table, so a
// further code page needs a case in all four.
QString codePageTitle(CodePage cp)
{
    return cp == CodePage::Cp1251 ? QStringLiteral("Windows-1251")
                                  : QStringLiteral("DOS 866");
}

// One converter per direction, code page and thread: iconv_open is slow and
// a descriptor must not be shared between threads.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        // iconv_open reports failure with -1, not with a null pointer, and such a value must not
        // be closed.
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts `in`; on a sequence that cannot be converted, calls
    // onInvalid(inputOffset, out) which appends a replacement and returns the
    // number of input bytes to skip (0 stops the conversion).
    template <class OnInvalid>
    QByteArray run(const QByteArray &in, OnInvalid onInvalid)
    {
        QByteArray out;
        if (!valid())
            return out;
        // Puts the descriptor back to its initial state, since it is reused and an earlier run may
        // have stopped in the middle.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.reserve(in.size() * 2 + 8);
        char *src = const_cast<char *>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        char buf[4096];
        while (srcLeft > 0) {
            char *dst = buf;
            size_t dstLeft = sizeof buf;
            const size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            // Taken before the result is checked: also when iconv stops with an error, what it
            // converted up to there is in the buffer.
            out.append(buf, dst - buf);
            if (r != static_cast<size_t>(-1))
                continue;
            // Only the buffer was full. src and srcLeft already stand behind the converted part,
            // so the loop goes on with an empty buffer.
            if (errno == E2BIG)
                continue;
            // EILSEQ, or EINVAL for a sequence cut short at the end.
            const qsizetype offset = src - in.constData();
            const size_t skip = onInvalid(offset, out);
            if (skip == 0)
                return out;
            // A sequence cut short at the end may promise more bytes than are left; without the
            // limit srcLeft, being unsigned, would wrap around.
            const size_t n = std::min(skip, srcLeft);
            src += n;
            srcLeft -= n;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t m_cd;
};

// Each made at its first use: a converter loads its code page's module and
// a table takes 64 KiB, and most runs never meet CP866.
Converter &encoder(CodePage cp)
{
    if (cp == CodePage::Cp1251) {
        thread_local Converter to1251("CP1251", "UTF-8");
        return to1251;
    }
    thread_local Converter to866("CP866", "UTF-8");
    return to866;
}

Converter &decoder(CodePage cp)
{
    if (cp == CodePage::Cp1251) {
        thread_local Converter from1251("UTF-8", "CP1251");
        return from1251;
    }
    thread_local Converter from866("UTF-8", "CP866");
    return from866;
}

// Both code pages are single-byte: a byte-to-character table, made once from
// the converter itself, turns text without iconv's UTF-8 round trip. A
// character or byte the table does not hold leaves the text to iconv, so
// results and messages stay the converter's.
struct SingleByteTable
{
    char16_t toUnicode[256] = {};
    bool defined[256] = {};
    std::vector<unsigned char> fromUnicode = std::vector<unsigned char>(0x10000, 0);  // 0: not held

    explicit SingleByteTable(CodePage cp)
    {
        // The lower half is ASCII in both code pages and needs no converter. U+0000 maps to byte
        // 0, which also means "not held", so the users of the table test for it separately.
        for (int b = 0; b < 0x80; ++b) {
            toUnicode[b] = char16_t(b);
            defined[b] = true;
            fromUnicode[b] = static_cast<unsigned char>(b);
        }
        for (int b = 0x80; b < 0x100; ++b) {
            bool bad = false;
            // Each byte is converted alone; returning 0 stops the run and leaves the byte
            // undefined.
            const QByteArray utf8 = decoder(cp).run(QByteArray(1, char(b)), [&](qsizetype, QByteArray &) -> size_t {
                bad = true;
                return 0;
            });
            const QString ch = QString::fromUtf8(utf8);
            // An invalid converter gives an empty text, so the table then holds ASCII only.
            if (bad || ch.size() != 1)
                continue;
            toUnicode[b] = ch.at(0).unicode();
            defined[b] = true;
            // If two bytes gave the same character, the lower byte would be kept.
            if (fromUnicode[ch.at(0).unicode()] == 0)
                fromUnicode[ch.at(0).unicode()] = static_cast<unsigned char>(b);
        }
    }
};

const SingleByteTable &table(CodePage cp)
{
    if (cp == CodePage::Cp1251) {
        // A static local is built once even when several threads come at the same time, and it is
        // only read later, so no lock is needed.
        static const SingleByteTable t1251(CodePage::Cp1251);
        return t1251;
    }
    static const SingleByteTable t866(CodePage::Cp866);
    return t866;
}

// The text through the table, or nothing when a character is not held.
std::optional<QByteArray> encodeByTable(CodePage cp, const QString &text)
{
    const SingleByteTable &t = table(cp);
    // One byte for each UTF-16 unit. Halves of a surrogate pair are not in the table, so such text
    // ends in nullopt.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *dst = out.data();
    // Held apart from the table: stores through `dst` would otherwise make
    // the compiler read the table's address again for every character.
    const unsigned char *const map = t.fromUnicode.data();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        const unsigned char b = map[u];
        if (b == 0 && u != 0)
            return std::nullopt;
        *dst++ = static_cast<char>(b);
    }
    return out;
}

// Length of the UTF-8 sequence that starts with byte `lead`.
size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A byte that cannot start a sequence counts as 1, so a caller that skips by this length still
    // moves on.
    return 1;
}

} // namespace

QByteArray encode(CodePage cp, const QString &text, bool *ok, QString *error)
{
    // Checked before the table, which holds ASCII even without a converter: otherwise plain Latin
    // text would seem encodable while the code page is not available.
    if (encoder(cp).valid()) {
        if (std::optional<QByteArray> bytes = encodeByTable(cp, text)) {
            if (ok)
                *ok = true;
            if (error)
                error->clear();
            return *bytes;
        }
    }
    const QByteArray utf8 = text.toUtf8();
    bool good = true;
    QString message;
    QByteArray out = encoder(cp).run(utf8, [&](qsizetype offset, QByteArray &) -> size_t {
        good = false;
        // The first byte gives the length, so the message can name the whole character: "€" in
        // CP866 starts with 0xE2, is 3 bytes long and is reported as U+20AC.
        const size_t len = utf8Length(static_cast<unsigned char>(utf8[offset]));
        const QString ch = QString::fromUtf8(utf8.mid(offset, static_cast<qsizetype>(len)));
        const char32_t code = ch.isEmpty() ? 0 : ch.toUcs4().value(0);
        message = QStringLiteral("Символ «%1» (U+%2) нельзя записать в кодировке %3")
                      .arg(ch)
                      .arg(QString::number(static_cast<uint>(code), 16)
                               .toUpper()
                               .rightJustified(4, QLatin1Char('0')))
                      .arg(codePageTitle(cp));
        // Stops at the first bad character, which is the one the message names.
        return 0;
    });
    // With an invalid converter run() returns at once without calling the handler, so good would
    // still be true here.
    if (!encoder(cp).valid()) {
        good = false;
        message = QStringLiteral("Кодировка %1 недоступна").arg(codePageTitle(cp));
    }
    if (ok)
        *ok = good;
    if (error)
        *error = good ? QString() : message;
    return good ? out : QByteArray();
}

// Puts one "?" for each character that does not fit, however many UTF-8 bytes it has, since the
// whole sequence is skipped. Without a converter the result is empty.
QByteArray encodeLossy(CodePage cp, const QString &text)
{
    if (encoder(cp).valid())
        if (std::optional<QByteArray> bytes = encodeByTable(cp, text))
            return *bytes;
    const QByteArray utf8 = text.toUtf8();
    return encoder(cp).run(utf8, [&](qsizetype offset, QByteArray &out) -> size_t {
        out.append('?');
        return utf8Length(static_cast<unsigned char>(utf8[offset]));
    });
}

// Uses the table only and gives no message. On false, out is as long as before and holds its old
// bytes, so the caller can go on with another way.
bool appendEncoded(CodePage cp, QStringView text, QByteArray &out)
{
    if (!encoder(cp).valid())
        return false;
    const SingleByteTable &t = table(cp);
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *dst = out.data() + start;
    const unsigned char *const map = t.fromUnicode.data();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        const unsigned char b = map[u];
        if (b == 0 && u != 0) {
            out.truncate(start);
            return false;
        }
        *dst++ = static_cast<char>(b);
    }
    return true;
}

bool canEncode(CodePage cp, const QString &text)
{
    // Runs the full conversion and drops the bytes, so the answer agrees with encode.
    bool ok = false;
    encode(cp, text, &ok);
    return ok;
}

void appendUtf8(CodePage cp, QByteArrayView bytes, std::string &out)
{
    // Remembered so that a half-written result can be taken back.
    const size_t start = out.size();
    if (decoder(cp).valid()) {
        const SingleByteTable &t = table(cp);
        bool held = true;
        for (const char c : bytes) {
            const unsigned char b = static_cast<unsigned char>(c);
            const char16_t u = t.toUnicode[b];
            if (!t.defined[b]) {
                held = false;
                break;
            }
            // Writes UTF-8 by hand: "Ж" (U+0416) gives 0xD0 0x96 and "№" (U+2116) gives 0xE2 0x84
            // 0x96. Four-byte forms cannot occur, as the table holds single UTF-16 units.
            if (u < 0x80) {
                out.push_back(char(u));
            } else if (u < 0x800) {
                out.push_back(char(0xC0 | (u >> 6)));
                out.push_back(char(0x80 | (u & 0x3F)));
            } else {
                out.push_back(char(0xE0 | (u >> 12)));
                out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
                out.push_back(char(0x80 | (u & 0x3F)));
            }
        }
        if (held)
            return;
    }
    // Removes what was written before the undefined byte, as decode goes through all the bytes
    // again.
    out.resize(start);
    const QByteArray utf8 = decode(cp, bytes.toByteArray()).toUtf8();
    out.append(utf8.constData(), size_t(utf8.size()));
}

QString decode(CodePage cp, const QByteArray &bytes, bool *ok)
{
    if (decoder(cp).valid()) {
        const SingleByteTable &t = table(cp);
        QString text(bytes.size(), Qt::Uninitialized);
        QChar *dst = text.data();
        bool held = true;
        for (const char c : bytes) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (!t.defined[b]) {
                held = false;
                break;
            }
            *dst++ = QChar(t.toUnicode[b]);
        }
        if (held) {
            if (ok)
                *ok = true;
            return text;
        }
    }
    // Starts false without a converter; the text is then empty and ok says so.
    bool good = decoder(cp).valid();
    const QByteArray utf8 = decoder(cp).run(bytes, [&](qsizetype, QByteArray &out) -> size_t {
        good = false;
        out.append("\xEF\xBF\xBD"); // U+FFFD
        // Each character is one byte here, so one replacement stands for one bad byte and decoding
        // goes on with the next.
        return 1;
    });
    if (ok)
        *ok = good;
    return QString::fromUtf8(utf8);
}

} // namespace platform::text
