#pragma once
// Packs files and in-memory data into a new ZIP archive (deflate, level 9
// unless told otherwise). An archive of the same name is replaced only when
// the new one is complete; the archive is readable by its owner alone. Member names in code page 866 are stored as
// such without the UTF-8 flag, as DOS and Windows archivers wrote them;
// other non-ASCII names are stored as flagged UTF-8.

#include "platform/zip/ZipResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform::zip {

class ZipWriter
{
public:
    explicit ZipWriter(const QString &archivePath);

    // 1 (fastest) .. 9 (smallest); 0 stores without packing.
    void setLevel(int level) { m_level = level; }
    int level() const { return m_level; }

    // A file on disk; the member name defaults to its name without folder.
    void addFile(const QString &sourcePath, const QString &memberName = QString());
    void addData(const QString &memberName, const QByteArray &data);

    ZipResult write();

private:
    struct Entry
    {
        QString memberName;
        QString sourcePath; // empty for data
        QByteArray data;
    };
    QString m_path;
    int m_level = 9;
    QList<Entry> m_entries;
};

} // namespace platform::zip
