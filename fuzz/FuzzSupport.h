// Shared by the fuzz targets: the readers under test take files, so each
// input is written to a scratch file first (in memory-backed /dev/shm when
// there is one, so a run of millions of inputs does not wear a disk).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// A fresh folder of the process's own, removed at its end.
inline QString scratchFolder()
{
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                 ? QStringLiteral("/dev/shm/vellor-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/vellor-fuzz-XXXXXX"));
    return dir.path();
}

inline QString scratchFile(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = QDir(scratchFolder()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the scratch file %s", qPrintable(path));
    f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    f.close();
    return path;
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// A refusal must say something: an empty message would be a silent failure.
inline void requireMessage(bool failed, const QString &message)
{
    if (failed && message.trimmed().isEmpty())
        qFatal("a refusal without a message");
}

} // namespace fuzz
