#include "platform/zip/ZipReader.h"

#include "platform/text/CodePage.h"
#include "platform/text/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace platform::zip {

namespace {

// No real member unpacks to more than this many times its packed size.
constexpr zip_uint64_t kMaxRatio = 1100;
// read() keeps a member in memory; larger ones are for extract().
constexpr qint64 kMaxInMemory = qint64(1) << 30;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

ZipResult damaged(const QString &path, const QString &why)
{
    return ZipResult::failure(ZipErrorKind::Damaged,
                              QStringLiteral("Архив «%1» повреждён или не является ZIP-файлом: %2")
                                  .arg(native(path), why));
}

} // namespace

ZipReader::ZipReader(const QString &archivePath) : m_path(archivePath) {}

ZipReader::~ZipReader()
{
    close();
}

void ZipReader::close()
{
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
    m_members.clear();
}

ZipResult ZipReader::open()
{
    close();
    if (!QFileInfo(m_path).isFile())
        return ZipResult::failure(ZipErrorKind::NotFound,
                                  QStringLiteral("Архив «%1» не найден").arg(native(m_path)));
    int err = 0;
    ::zip_t *za = zip_open(QFile::encodeName(m_path).constData(), ZIP_RDONLY, &err);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        if (err == ZIP_ER_OPEN || err == ZIP_ER_READ)
            return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Не удалось открыть архив «%1»: %2")
                                                            .arg(native(m_path), why));
        return damaged(m_path, why);
    }
    m_zip = za;
    const qint64 archiveSize = QFileInfo(m_path).size();
    const zip_int64_t n = zip_get_num_entries(za, 0);
    // Every entry of the central directory takes at least 46 bytes.
    if (n < 0 || n > archiveSize / 46 + 1) {
        close();
        return damaged(m_path, QStringLiteral("объявлено %1 файлов в архиве размером %2 байт").arg(n).arg(archiveSize));
    }
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *rawName = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!rawName) {
            const ZipResult r = damaged(m_path, QString::fromLocal8Bit(zip_strerror(za)));
            close();
            return r;
        }
        const QByteArray raw(rawName);
        ZipMember m;
        if (isAscii(raw)) {
            m.name = QString::fromLatin1(raw);
        } else {
            // libzip leaves a flagged UTF-8 name as it is when asked to follow
            // the format strictly, and converts an unflagged one from CP437.
            const char *strict = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
            m.utf8Name = strict && raw == QByteArray(strict);
            m.name = m.utf8Name ? QString::fromUtf8(raw) : platform::text::fromCp866(raw);
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0
            || (st.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) != (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) {
            const ZipResult r = damaged(m_path, QString::fromLocal8Bit(zip_strerror(za)));
            close();
            return r;
        }
        // Declared sizes are checked against the archive itself before
        // anything is read: the packed bytes must lie within the file, and
        // no method unpacks more than deflate's ratio (about 1032 to 1).
        if (st.comp_size > static_cast<zip_uint64_t>(archiveSize)
            || st.size > (st.comp_size + 1) * kMaxRatio
            || (st.comp_method == ZIP_CM_STORE && st.size != st.comp_size)) {
            const ZipResult r = damaged(m_path, QStringLiteral("у файла «%1» объявлен размер %2 байт (сжатый %3 байт) "
                                                               "в архиве размером %4 байт")
                                                    .arg(m.name)
                                                    .arg(st.size)
                                                    .arg(st.comp_size)
                                                    .arg(archiveSize));
            close();
            return r;
        }
        m.size = static_cast<qint64>(st.size);
        m.compressedSize = static_cast<qint64>(st.comp_size);
        if (st.valid & ZIP_STAT_MTIME)
            m.modified = QDateTime::fromSecsSinceEpoch(st.mtime);
        m.isDirectory = m.name.endsWith(u'/') || m.name.endsWith(u'\\');
        m_members.append(m);
    }
    return {};
}

ZipResult ZipReader::safeRelativePath(const QString &memberName, QString *relative)
{
    const auto unsafe = [&](const QString &why) {
        return ZipResult::failure(ZipErrorKind::UnsafeName,
                                  QStringLiteral("Недопустимое имя файла в архиве «%1»: %2").arg(memberName, why));
    };
    if (memberName.isEmpty())
        return unsafe(QStringLiteral("пустое имя"));
    if (memberName.contains(QChar(0)))
        return unsafe(QStringLiteral("нулевой символ в имени"));
    QString name = memberName;
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/'))
        return unsafe(QStringLiteral("абсолютный путь"));
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter())
        return unsafe(QStringLiteral("указан диск"));
    QStringList parts;
    for (const QString &part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return unsafe(QStringLiteral("выход из папки распаковки"));
        if (part == QLatin1String("."))
            continue;
        if (part.contains(u':'))
            return unsafe(QStringLiteral("двоеточие в имени"));
        parts.append(part);
    }
    if (parts.isEmpty())
        return unsafe(QStringLiteral("пустое имя"));
    *relative = parts.join(u'/');
    return {};
}

int ZipReader::indexOf(const QString &memberName) const
{
    for (int i = 0; i < m_members.size(); ++i)
        if (m_members[i].name == memberName)
            return i;
    return -1;
}

ZipResult ZipReader::readIndex(int index, const std::function<bool(const char *, qsizetype)> &sink) const
{
    const ZipMember &m = m_members[index];
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        return damaged(m_path, QString::fromLocal8Bit(zip_strerror(m_zip)));
    zip_file_t *zf = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!zf)
        return damaged(m_path, QStringLiteral("%1: %2").arg(m.name, QString::fromLocal8Bit(zip_strerror(m_zip))));
    // The member's length is what actually comes out, never the declared
    // size; it must match that size and the checksum.
    const quint64 declared = static_cast<quint64>(m.size);
    quint64 total = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<char> buf(64 * 1024);
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
        if (n < 0) {
            const QString why = QString::fromLocal8Bit(zip_file_strerror(zf));
            zip_fclose(zf);
            return damaged(m_path, QStringLiteral("%1: %2").arg(m.name, why));
        }
        if (n == 0)
            break;
        total += static_cast<quint64>(n);
        if (total > declared) {
            zip_fclose(zf);
            return damaged(m_path, QStringLiteral("файл «%1» длиннее объявленных %2 байт").arg(m.name).arg(declared));
        }
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buf.data()), static_cast<uInt>(n));
        if (!sink(buf.data(), static_cast<qsizetype>(n))) {
            zip_fclose(zf);
            return ZipResult::failure(ZipErrorKind::Io, QString()); // the sink's own message replaces this
        }
    }
    zip_fclose(zf);
    if (total != declared)
        return damaged(m_path, QStringLiteral("файл «%1» обрезан: прочитано %2 байт из объявленных %3")
                                   .arg(m.name)
                                   .arg(total)
                                   .arg(declared));
    if ((st.valid & ZIP_STAT_CRC) && crc != st.crc)
        return damaged(m_path, QStringLiteral("файл «%1» не сходится с контрольной суммой").arg(m.name));
    return {};
}

ZipResult ZipReader::read(const QString &memberName, QByteArray *data) const
{
    if (!m_zip)
        return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Архив «%1» не открыт").arg(native(m_path)));
    const int index = indexOf(memberName);
    if (index < 0)
        return ZipResult::failure(ZipErrorKind::NoSuchMember,
                                  QStringLiteral("В архиве «%1» нет файла «%2»").arg(native(m_path), memberName));
    return readAt(index, data);
}

ZipResult ZipReader::readAt(int index, QByteArray *data) const
{
    if (!m_zip)
        return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Архив «%1» не открыт").arg(native(m_path)));
    if (index < 0 || index >= m_members.size())
        return ZipResult::failure(ZipErrorKind::NoSuchMember,
                                  QStringLiteral("В архиве «%1» нет файла с номером %2").arg(native(m_path)).arg(index + 1));
    const ZipMember &m = m_members[index];
    if (m.size > kMaxInMemory)
        return ZipResult::failure(ZipErrorKind::Damaged,
                                  QStringLiteral("Файл «%1» в архиве «%2» слишком велик для чтения: %3 байт")
                                      .arg(m.name, native(m_path))
                                      .arg(m.size));
    // Grown as the bytes arrive: the declared size only bounds it.
    QByteArray out;
    if (ZipResult r = readIndex(index, [&](const char *bytes, qsizetype n) {
            out.append(bytes, n);
            return true;
        });
        !r)
        return r;
    *data = out;
    return {};
}

ZipResult ZipReader::writeMember(int index, const QString &folder, const QString &relative,
                                 QString *writtenPath) const
{
    const QString target = QDir(folder).filePath(relative);
    const QString root = QDir::cleanPath(QDir(folder).absolutePath()) + u'/';
    if (!QDir::cleanPath(QFileInfo(target).absoluteFilePath()).startsWith(root))
        return ZipResult::failure(ZipErrorKind::UnsafeName,
                                  QStringLiteral("Недопустимое имя файла в архиве «%1»: выход из папки распаковки")
                                      .arg(m_members[index].name));
    // A link standing in the folder (the file itself or a folder on its
    // way) would carry the write wherever it points.
    QString walk = root;
    walk.chop(1);
    for (const QString &part : relative.split(u'/', Qt::SkipEmptyParts)) {
        walk += u'/' + part;
        if (QFileInfo(walk).isSymLink())
            return ZipResult::failure(ZipErrorKind::UnsafeName,
                                      QStringLiteral("Недопустимое имя файла в архиве «%1»: в папке распаковки "
                                                     "на его пути стоит ссылка «%2»")
                                          .arg(m_members[index].name, native(walk)));
    }
    if (m_members[index].isDirectory) {
        if (!QDir().mkpath(target))
            return ZipResult::failure(ZipErrorKind::Io,
                                      QStringLiteral("Не удалось создать папку «%1»").arg(native(target)));
        return {};
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Не удалось создать папку «%1»")
                                                        .arg(native(QFileInfo(target).absolutePath())));
    // Written as it is unpacked, so memory stays small; the file appears
    // only when the member was whole, and is the owner's only (packages
    // carry patients' data).
    platform::text::WholeFile out(target);
    if (!out.open())
        return ZipResult::failure(ZipErrorKind::Io, out.error());
    if (ZipResult r = readIndex(index, [&](const char *bytes, qsizetype n) { return out.file().write(bytes, n) == n; });
        !r)
        return r.kind() == ZipErrorKind::Io
                   ? ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Не удалось записать файл «%1»: %2")
                                                              .arg(native(target), out.file().errorString()))
                   : r;
    if (!out.commit())
        return ZipResult::failure(ZipErrorKind::Io, out.error());
    if (writtenPath)
        *writtenPath = target;
    return {};
}

ZipResult ZipReader::extract(const QString &memberName, const QString &folder, QString *writtenPath) const
{
    if (!m_zip)
        return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Архив «%1» не открыт").arg(native(m_path)));
    const int index = indexOf(memberName);
    if (index < 0)
        return ZipResult::failure(ZipErrorKind::NoSuchMember,
                                  QStringLiteral("В архиве «%1» нет файла «%2»").arg(native(m_path), memberName));
    return extractAt(index, folder, writtenPath);
}

ZipResult ZipReader::extractAt(int index, const QString &folder, QString *writtenPath) const
{
    if (!m_zip)
        return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Архив «%1» не открыт").arg(native(m_path)));
    if (index < 0 || index >= m_members.size())
        return ZipResult::failure(ZipErrorKind::NoSuchMember,
                                  QStringLiteral("В архиве «%1» нет файла с номером %2").arg(native(m_path)).arg(index + 1));
    QString relative;
    if (ZipResult r = safeRelativePath(m_members[index].name, &relative); !r)
        return r;
    return writeMember(index, folder, relative, writtenPath);
}

ZipResult ZipReader::extractAll(const QString &folder, const QStringList &masks, int *count) const
{
    if (count)
        *count = 0;
    if (!m_zip)
        return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Архив «%1» не открыт").arg(native(m_path)));
    QList<QRegularExpression> patterns;
    for (const QString &mask : masks)
        patterns.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                                           QRegularExpression::CaseInsensitiveOption));
    // Every chosen name is checked before the first file is written.
    QList<QPair<int, QString>> chosen;
    for (int i = 0; i < m_members.size(); ++i) {
        const ZipMember &m = m_members[i];
        if (m.isDirectory)
            continue;
        QString base = m.name;
        base.replace(u'\\', u'/');
        base = base.section(u'/', -1);
        bool match = false;
        for (const QRegularExpression &p : patterns)
            match = match || p.match(base).hasMatch();
        if (!match)
            continue;
        QString relative;
        if (ZipResult r = safeRelativePath(m.name, &relative); !r)
            return r;
        chosen.append({i, relative});
    }
    for (const auto &[index, relative] : chosen) {
        if (ZipResult r = writeMember(index, folder, relative, nullptr); !r)
            return r;
        if (count)
            ++*count;
    }
    return {};
}

} // namespace platform::zip
