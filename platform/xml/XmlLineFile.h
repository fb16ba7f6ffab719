// The system's XML files as text lines: one writer that streams lines in code
// page 1251 (or UTF-8), each ended by CR LF, into a file that replaces the old
// one only when complete and is readable by its owner alone (the files carry
// patients' data); and the reader of such a file as byte lines for the
// merges. A character the code page lacks is written as a character
// reference, so nothing is lost and the file stays well-formed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform::text {
class WholeFile;
}

namespace platform::xml {

enum class XmlEncoding { Cp1251, Utf8 };

class XmlLineWriter
{
public:
    explicit XmlLineWriter(const QString &path, XmlEncoding encoding = XmlEncoding::Cp1251);
    ~XmlLineWriter();

    bool Open();
    // The text in the file's encoding; false (and nothing written from then
    // on) once a write failed. Lines are gathered and written in pieces, so
    // a failure shows at a later line or at Commit.
    bool WriteLine(const QString &line);
    // Bytes as they are.
    bool WriteBytes(const QByteArray &line);
    // Puts the file in place; false when anything failed. A writer destroyed
    // without it leaves no new file and the old one untouched.
    bool Commit();
    // Russian text of the first failure.
    const QString &Error() const { return m_error; }

private:
    bool fail(const QString &error);
    bool lineDone();
    bool flush();

    QString m_path;
    XmlEncoding m_encoding;
    std::unique_ptr<platform::text::WholeFile> m_file;
    QString m_error;
    // Lines gathered for the next write: a registry has a million short
    // lines.
    QByteArray m_pending;
};

// The line's bytes in code page 1251, a character the code page lacks as
// "&#N;".
QByteArray EncodeXmlLine1251(const QString &line);

// Writes every line; false with `error` set on failure (the old file kept).
bool SaveXmlLines(const QStringList &lines, const QString &path, QString *error,
                  XmlEncoding encoding = XmlEncoding::Cp1251);
bool SaveByteLines(const QList<QByteArray> &lines, const QString &path, QString *error);

// The largest file the merges read.
inline constexpr qint64 kMaxXmlFileSize = 512ll * 1024 * 1024;

// The file's lines without their ends (CR LF, LF or CR); a last line end
// makes no empty line. False with a Russian `error` when the file cannot be
// read or is larger than kMaxXmlFileSize.
bool LoadByteLines(const QString &path, QList<QByteArray> *lines, QString *error);

} // namespace platform::xml
