#include "platform/text/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::text {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ReadUser | QFileDevice::WriteUser;

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The rename itself is durable only once the folder's entry is on disk.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A record lock over the whole file, held by its descriptor (the writer's
// read lock keeps out the cleaner's write lock); apart from the flock()
// locks a DBF writer takes on the same file.
bool lockWhole(int fd, short type)
{
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// The aside files left in the folder by writes killed half way, of any
// name (a registry run's next file has another number): a running write
// holds its file's lock, a killed one's went with its process.
void removeKilledAsideFiles(const QString &folder)
{
    static const QRegularExpression aside(QStringLiteral("^\\..+\\.[0-9a-z]+\\.part$"));
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!aside.match(entry).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(entry));
        const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockWhole(fd, F_WRLCK))
            ::unlink(path.constData());
        ::close(fd);
    }
}

// The name still names the file the descriptor holds.
bool sameFile(int fd, const QString &path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0
           && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

WholeFile::WholeFile(const QString &finalPath) : m_final(finalPath) {}

WholeFile::~WholeFile()
{
    if (!m_committed)
        discard();
}

bool WholeFile::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error;
    discard();
    return false;
}

bool WholeFile::open()
{
    m_error.clear();
    m_committed = false;
    const QFileInfo info(m_final);
    const QString folder = info.absolutePath();
    removeKilledAsideFiles(folder);
    // A hidden name in the same folder, so the rename stays on one file system.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFull, 36);
        m_aside = QDir(folder).filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') + suffix
                                        + QStringLiteral(".part"));
        m_file.setFileName(m_aside);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
            // A descriptor of its own: the lock outlives closeFile().
            // Read-only, so that only the writer's own descriptor writes.
            m_lock = ::open(QFile::encodeName(m_aside).constData(), O_RDONLY | O_CLOEXEC);
            // Another writer's clean-up may have taken the file between its
            // making and the lock: it is used only once locked and still
            // under its name, else another name is tried.
            if (m_lock >= 0 && lockWhole(m_lock, F_RDLCK) && sameFile(m_lock, m_aside))
                return true;
            const bool unopened = m_lock < 0;
            unlock();
            m_file.close();
            if (unopened)
                QFile::remove(m_aside);
            continue;
        }
        if (!QFileInfo::exists(m_aside))
            break;
    }
    const QString why = m_file.errorString();
    m_aside.clear();
    m_error = QStringLiteral("Не удалось создать файл %1: %2").arg(native(m_final), why);
    return false;
}

void WholeFile::closeFile()
{
    if (m_file.isOpen())
        m_file.close();
}

bool WholeFile::commit()
{
    if (m_aside.isEmpty())
        return fail(m_error.isEmpty() ? QStringLiteral("Файл %1 не создан").arg(native(m_final)) : m_error);
    const QString writeFailed = QStringLiteral("Ошибка записи файла %1: %2");
    if (m_file.isOpen()) {
        if (!m_file.flush())
            return fail(writeFailed.arg(native(m_final), m_file.errorString()));
    } else if (!m_file.open(QIODevice::ReadOnly)) {
        return fail(writeFailed.arg(native(m_final), m_file.errorString()));
    }
    if (::fsync(m_file.handle()) != 0)
        return fail(writeFailed.arg(native(m_final), systemError()));
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return fail(writeFailed.arg(native(m_final), m_file.errorString()));
    // A writer that replaced the aside file may have made it with its own mode.
    if (!QFile::setPermissions(m_aside, kOwnerOnly))
        return fail(QStringLiteral("Не удалось закрыть доступ к файлу %1").arg(native(m_final)));
    if (std::rename(QFile::encodeName(m_aside).constData(), QFile::encodeName(m_final).constData()) != 0)
        return fail(QStringLiteral("Не удалось записать файл %1: %2").arg(native(m_final), systemError()));
    m_committed = true;
    m_aside.clear();
    unlock();
    syncFolder(QFileInfo(m_final).absolutePath());
    return true;
}

void WholeFile::discard()
{
    if (m_file.isOpen())
        m_file.close();
    if (!m_aside.isEmpty()) {
        QFile::remove(m_aside);
        m_aside.clear();
    }
    unlock();
}

void WholeFile::unlock()
{
    if (m_lock >= 0) {
        ::close(m_lock);
        m_lock = -1;
    }
}

bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    WholeFile f(path);
    QString failure;
    if (!f.open())
        failure = f.error();
    else if (f.file().write(bytes) != bytes.size())
        failure = QStringLiteral("Ошибка записи файла %1: %2").arg(native(path), f.file().errorString());
    else if (!f.commit())
        failure = f.error();
    if (failure.isEmpty())
        return true;
    if (error)
        *error = failure;
    return false;
}

bool MakeOwnerOnly(const QString &path) { return QFile::setPermissions(path, kOwnerOnly); }

bool MakeOwnerOnlyFolder(const QString &path, QString *error)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                               | QFileDevice::WriteUser | QFileDevice::ExeUser;
    // Made or found, it ends owner-only: its mode must not depend on which
    // writer made it first.
    const bool made = QFileInfo(path).isDir() || QDir().mkpath(path);
    if (made && QFile::setPermissions(path, ownerOnly))
        return true;
    if (error)
        *error = QStringLiteral("Не удалось создать папку %1").arg(native(path));
    return false;
}

} // namespace platform::text
