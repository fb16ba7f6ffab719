#include "platform/text/CodePage.h"

#include <algorithm>
#include <QList>
#include <cerrno>
#include <iconv.h>

namespace platform::text {

namespace {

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
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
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
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.reserve(in.size() * 2 + 8);
        char *src = const_cast<char *>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        char buf[4096];
        while (srcLeft > 0) {
            char *dst = buf;
            size_t dstLeft = sizeof buf;
            const size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, dst - buf);
            if (r != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ, or EINVAL for a sequence cut short at the end.
            const qsizetype offset = src - in.constData();
            const size_t skip = onInvalid(offset, out);
            if (skip == 0)
                return out;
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

Converter &encoder(CodePage cp)
{
    thread_local Converter to1251("CP1251", "UTF-8");
    thread_local Converter to866("CP866", "UTF-8");
    return cp == CodePage::Cp1251 ? to1251 : to866;
}

Converter &decoder(CodePage cp)
{
    thread_local Converter from1251("UTF-8", "CP1251");
    thread_local Converter from866("UTF-8", "CP866");
    return cp == CodePage::Cp1251 ? from1251 : from866;
}

// Length of the UTF-8 sequence that starts with byte `lead`.
size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

} // namespace

QByteArray encode(CodePage cp, const QString &text, bool *ok, QString *error)
{
    const QByteArray utf8 = text.toUtf8();
    bool good = true;
    QString message;
    QByteArray out = encoder(cp).run(utf8, [&](qsizetype offset, QByteArray &) -> size_t {
        good = false;
        const size_t len = utf8Length(static_cast<unsigned char>(utf8[offset]));
        const QString ch = QString::fromUtf8(utf8.mid(offset, static_cast<qsizetype>(len)));
        const char32_t code = ch.isEmpty() ? 0 : ch.toUcs4().value(0);
        message = QStringLiteral("Символ «%1» (U+%2) нельзя записать в кодировке %3")
                      .arg(ch)
                      .arg(QString::number(static_cast<uint>(code), 16)
                               .toUpper()
                               .rightJustified(4, QLatin1Char('0')))
                      .arg(codePageTitle(cp));
        return 0;
    });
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

QByteArray encodeLossy(CodePage cp, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return encoder(cp).run(utf8, [&](qsizetype offset, QByteArray &out) -> size_t {
        out.append('?');
        return utf8Length(static_cast<unsigned char>(utf8[offset]));
    });
}

bool canEncode(CodePage cp, const QString &text)
{
    bool ok = false;
    encode(cp, text, &ok);
    return ok;
}

QString decode(CodePage cp, const QByteArray &bytes, bool *ok)
{
    bool good = decoder(cp).valid();
    const QByteArray utf8 = decoder(cp).run(bytes, [&](qsizetype, QByteArray &out) -> size_t {
        good = false;
        out.append("\xEF\xBF\xBD"); // U+FFFD
        return 1;
    });
    if (ok)
        *ok = good;
    return QString::fromUtf8(utf8);
}

} // namespace platform::text
