#pragma once
// A file that appears under its final name only whole, and readable by its
// owner alone (0600) from the moment it exists: it is written aside, under a
// hidden name in the same folder, and renamed over the final name at the
// end. A run killed half way leaves at most the aside file, never a partial
// file under the final name; one that fails or is abandoned removes it.
//
// The aside file is made at open(). A writer that opens files by name (a DBF
// table, libzip) writes into asidePath(); others write through file().
// Its writer holds a lock on it until the end, so that open() can remove the
// aside files that writes killed half way left in the folder (those nobody
// holds), of whatever name, and leave a running one alone.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace platform::text {

class WholeFile
{
public:
    explicit WholeFile(const QString &finalPath);
    // Removes the aside file unless committed.
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    // Makes the aside file (new, 0600) and opens it for writing; false with
    // error() when it cannot be made.
    bool open();
    // The open aside file; writes through it.
    QFile &file() { return m_file; }
    // The aside file's path (valid after open()).
    const QString &asidePath() const { return m_aside; }
    const QString &finalPath() const { return m_final; }
    // Closes the handle of file(), for a writer that opens asidePath() itself.
    void closeFile();

    // Everything to disk, owner-only, renamed over the final name (an old
    // file there is replaced). False with error() when anything failed; the
    // aside file is then removed.
    bool commit();
    // Drops the aside file.
    void discard();
    bool committed() const { return m_committed; }

    // Russian text of the first failure.
    const QString &error() const { return m_error; }

private:
    bool fail(const QString &error);
    void unlock();

    QString m_final;
    QString m_aside;
    QFile m_file;
    int m_lock = -1; // a descriptor of the aside file that holds its lock
    bool m_committed = false;
    QString m_error;
};

// The bytes as a whole owner-only file; false with `error` (the old file,
// if any, kept).
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Makes an existing file owner-only; false when that failed.
bool MakeOwnerOnly(const QString &path);

// Makes the folder (and those above it) when missing, and makes it
// owner-only (0700) either way; false with `error` when that failed.
bool MakeOwnerOnlyFolder(const QString &path, QString *error = nullptr);

} // namespace platform::text
