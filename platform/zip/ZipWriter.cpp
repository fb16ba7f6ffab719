/*
 * Queues entries first and does the work later: addFile() and addData() merely record what to
 * pack, and write() checks the queue, packs it through libzip and puts the archive in place. The
 * checks run before the aside file is opened, so an empty queue, a bad level, an absent source or
 * a refused name ends the call with nothing created. libzip then writes to the aside path, and the
 * commit waits until zip_close() has succeeded.
 */
#include "platform/zip/ZipWriter.h"

#include "platform/text/CodePage.h"
#include "platform/text/WholeFile.h"
#include "platform/zip/ZipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <zip.h>

namespace platform::zip {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool isAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The stored name bytes and libzip's flag for them.
QByteArray storedName(const QString &name, zip_flags_t *flags)
{
    // ASCII bytes are the same in Latin-1, cp866 and UTF-8, so the name needs no encoding mark and
    // toLatin1() loses nothing.
    if (isAscii(name)) {
        *flags = ZIP_FL_ENC_GUESS;
        return name.toLatin1();
    }
    bool ok = false;
    // Tried before UTF-8 so that Cyrillic names keep the unflagged form; a name cp866 cannot hold
    // leaves ok false and falls through to UTF-8.
    const QByteArray cp866 = platform::text::toCp866(name, &ok);
    if (ok) {
        // Raw bytes without the UTF-8 flag: what the old archivers wrote.
        *flags = ZIP_FL_ENC_CP437;
        return cp866;
    }
    *flags = ZIP_FL_ENC_UTF_8;
    return name.toUtf8();
}

} // namespace

ZipWriter::ZipWriter(const QString &archivePath) : m_path(archivePath) {}

void ZipWriter::addFile(const QString &sourcePath, const QString &memberName)
{
    m_entries.append({memberName.isEmpty() ? QFileInfo(sourcePath).fileName() : memberName,
                      sourcePath, QByteArray()});
}

void ZipWriter::addData(const QString &memberName, const QByteArray &data)
{
    m_entries.append({memberName, QString(), data});
}

ZipResult ZipWriter::write()
{
    if (m_entries.isEmpty())
        return ZipResult::failure(ZipErrorKind::Nothing,
                                  QStringLiteral("Нет файлов для упаковки в архив «%1»").arg(native(m_path)));
    if (m_level < 0 || m_level > 9)
        return ZipResult::failure(ZipErrorKind::Io,
                                  QStringLiteral("Недопустимая степень сжатия %1").arg(m_level));
    for (const Entry &e : m_entries) {
        if (!e.sourcePath.isEmpty() && !QFileInfo(e.sourcePath).isFile())
            return ZipResult::failure(ZipErrorKind::NotFound,
                                      QStringLiteral("Файл «%1» не найден").arg(native(e.sourcePath)));
        QString relative;
        // Just the verdict counts here: relative is dropped, and the member is later stored under
        // the name it was queued with.
        if (ZipResult safe = ZipReader::safeRelativePath(e.memberName, &relative); !safe)
            return safe;
    }

    // Packed aside and put in place whole, owner-only: the members are
    // patients' data. libzip makes its own work file with the mode of the
    // (owner-only) aside file.
    platform::text::WholeFile whole(m_path);
    if (!whole.open())
        return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Не удалось создать архив «%1»: %2")
                                                        .arg(native(m_path), whole.error()));
    // The handle is closed because libzip opens the file again by its path; ZIP_TRUNCATE then
    // makes it start afresh instead of reading the empty file as an archive.
    whole.closeFile();
    int err = 0;
    ::zip_t *za = zip_open(QFile::encodeName(whole.asidePath()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Не удалось создать архив «%1»: %2")
                                                        .arg(native(m_path), why));
    }
    auto fail = [&](const QString &what) {
        // The text is copied before zip_discard(), which frees za together with its error string.
        const QString why = QString::fromLocal8Bit(zip_strerror(za));
        zip_discard(za);
        return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("%1: %2").arg(what, why));
    };
    for (const Entry &e : m_entries) {
        // Nothing is packed yet: libzip reads the contents during zip_close(). The buffer is
        // borrowed, not copied, so the entries must stay unchanged until then.
        zip_source_t *src =
            e.sourcePath.isEmpty()
                ? zip_source_buffer(za, e.data.constData(), static_cast<zip_uint64_t>(e.data.size()), 0)
                : zip_source_file(za, QFile::encodeName(e.sourcePath).constData(), 0, -1);
        if (!src)
            return fail(QStringLiteral("Не удалось добавить «%1» в архив").arg(e.memberName));
        zip_flags_t nameFlags = 0;
        const QByteArray name = storedName(e.memberName, &nameFlags);
        // ZIP_FL_OVERWRITE lets a later entry of the same name replace the earlier one, so the
        // last one queued wins.
        const zip_int64_t index = zip_file_add(za, name.constData(), src, nameFlags | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // libzip takes over the source on a successful add; after a failed one it is still
            // ours to free.
            zip_source_free(src);
            return fail(QStringLiteral("Не удалось добавить «%1» в архив").arg(e.memberName));
        }
        // libzip reads level 0 as the method's default strength, so storing has to be asked for as
        // a method of its own.
        const zip_int32_t method = m_level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), method,
                                     static_cast<zip_uint32_t>(m_level)) != 0)
            return fail(QStringLiteral("Не удалось задать сжатие для «%1»").arg(e.memberName));
    }
    // Read and disk errors surface here. A failed close leaves za open, so fail() can still take
    // its text and discard it.
    if (zip_close(za) != 0)
        return fail(QStringLiteral("Не удалось записать архив «%1»").arg(native(m_path)));
    if (!whole.commit())
        return ZipResult::failure(ZipErrorKind::Io, whole.error());
    return {};
}

} // namespace platform::zip
