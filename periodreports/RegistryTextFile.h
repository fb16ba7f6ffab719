// The fund's files as text lines: one writer that streams lines in code page
// 1251, each ended by CR LF, into a file that replaces the old one only when
// complete; and the reader of such a file as byte lines for the merge.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QSaveFile;

namespace periodreports {

class RegistryLineWriter
{
public:
    explicit RegistryLineWriter(const QString &path);
    ~RegistryLineWriter();

    bool Open();
    // The text in code page 1251; false (and nothing written from then on)
    // for a character the code page lacks or a write that failed.
    bool WriteLine(const QString &line);
    // Bytes as they are.
    bool WriteBytes(const QByteArray &line);
    // Puts the file in place; false when anything failed.
    bool Commit();
    // Russian text of the first failure.
    const QString &Error() const { return m_error; }

private:
    bool fail(const QString &error);

    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    QString m_error;
};

// Writes every line; false with `error` set on failure (the old file kept).
bool SaveTextLines(const QStringList &lines, const QString &path, QString *error);
bool SaveByteLines(const QList<QByteArray> &lines, const QString &path, QString *error);

// The largest file the merge reads.
inline constexpr qint64 kMaxRegistryFileSize = 512ll * 1024 * 1024;

// The file's lines without their ends (CR LF, LF or CR); a last line end
// makes no empty line. False with a Russian `error` when the file cannot be
// read or is larger than kMaxRegistryFileSize.
bool LoadByteLines(const QString &path, QList<QByteArray> *lines, QString *error);

} // namespace periodreports
