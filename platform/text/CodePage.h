// Windows-1251 and DOS 866 text to and from QString (through iconv).
// Encoding never replaces a character silently: text that the code page
// cannot hold gives ok == false and a Russian error text; the lossy
// variants ('?' for such characters) are there for callers that choose it.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace platform::text {

enum class CodePage { Cp1251, Cp866 };

// Bytes of `text` in the code page. On a character the code page lacks:
// empty result, *ok = false and *error names the character.
QByteArray encode(CodePage cp, const QString &text, bool *ok = nullptr,
                  QString *error = nullptr);
// Text of `bytes`. A byte the code page leaves undefined (0x98 in 1251)
// becomes U+FFFD and sets *ok = false.
QString decode(CodePage cp, const QByteArray &bytes, bool *ok = nullptr);
// '?' for every character the code page lacks.
QByteArray encodeLossy(CodePage cp, const QString &text);
// True when every character of `text` exists in the code page.
bool canEncode(CodePage cp, const QString &text);
// Appends the bytes of `text` in the code page to `out`, for writers that
// gather many texts in one buffer. False, with `out` as it was, when a
// character is not held.
bool appendEncoded(CodePage cp, QStringView text, QByteArray &out);

// Appends the UTF-8 of `bytes` in the code page to `out`: the bytes of
// decode(cp, bytes).toUtf8(), without the text in between, for readers
// that compare many values as UTF-8.
void appendUtf8(CodePage cp, QByteArrayView bytes, std::string &out);

inline QByteArray toCp1251(const QString &text, bool *ok = nullptr,
                           QString *error = nullptr)
{ return encode(CodePage::Cp1251, text, ok, error); }
inline QString fromCp1251(const QByteArray &bytes, bool *ok = nullptr)
{ return decode(CodePage::Cp1251, bytes, ok); }
inline QByteArray toCp1251Lossy(const QString &text)
{ return encodeLossy(CodePage::Cp1251, text); }

inline QByteArray toCp866(const QString &text, bool *ok = nullptr,
                          QString *error = nullptr)
{ return encode(CodePage::Cp866, text, ok, error); }
inline QString fromCp866(const QByteArray &bytes, bool *ok = nullptr)
{ return decode(CodePage::Cp866, bytes, ok); }
inline QByteArray toCp866Lossy(const QString &text)
{ return encodeLossy(CodePage::Cp866, text); }

} // namespace platform::text
