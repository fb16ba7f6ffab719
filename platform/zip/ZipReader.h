#pragma once
// Reads a ZIP archive: its member list, a member's contents, extraction to
// a folder. Member names are UTF-8 when the archive flags them so and code
// page 866 otherwise (DOS and Windows archivers). Extraction refuses names
// that would leave the target folder (absolute, drive letters, "..";
// backslashes count as separators) before writing anything, and never
// writes through a symbolic link already standing in the target folder.
// Two members may carry one name: each is read by its own entry (its index
// in members()); a look-up by name finds the first.
// Hostile archives: declared sizes are checked against the archive's real
// size and deflate's ratio when it opens; a member's bytes are what
// actually unpacks, which must equal its declared size and checksum; memory
// stays bounded (read() holds at most 1 GiB, extraction streams to disk).

#include "platform/zip/ZipResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct zip;

namespace platform::zip {

struct ZipMember
{
    QString name;
    qint64 size = 0;
    qint64 compressedSize = 0;
    bool isDirectory = false;
    bool utf8Name = false;
    QDateTime modified;
};

class ZipReader
{
public:
    explicit ZipReader(const QString &archivePath);
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    ZipResult open();
    void close();
    bool isOpen() const { return m_zip != nullptr; }

    const QList<ZipMember> &members() const { return m_members; }

    ZipResult read(const QString &memberName, QByteArray *data) const;
    // The member at `index` of members().
    ZipResult readAt(int index, QByteArray *data) const;
    // Writes the member under `folder`, keeping its inner folders.
    ZipResult extract(const QString &memberName, const QString &folder,
                      QString *writtenPath = nullptr) const;
    ZipResult extractAt(int index, const QString &folder, QString *writtenPath = nullptr) const;
    // Every file member whose name (without inner folders) matches one of
    // the masks ("*.xml", case-blind); `count` gets the number written.
    ZipResult extractAll(const QString &folder, const QStringList &masks = {QStringLiteral("*")},
                         int *count = nullptr) const;

    // The relative path a member may be written to ("a/b.xml"), or a
    // failure when the name is unsafe.
    static ZipResult safeRelativePath(const QString &memberName, QString *relative);

private:
    int indexOf(const QString &memberName) const;
    // Unpacks a member in pieces to `sink` (false: stop, an Io failure).
    ZipResult readIndex(int index, const std::function<bool(const char *, qsizetype)> &sink) const;
    ZipResult writeMember(int index, const QString &folder, const QString &relative,
                          QString *writtenPath) const;

    QString m_path;
    ::zip *m_zip = nullptr;
    QList<ZipMember> m_members;
};

} // namespace platform::zip
