#include "platform/zip/ZipReader.h"

#include "platform/text/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <zip.h>

namespace platform::zip {

namespace {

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
    const zip_int64_t n = zip_get_num_entries(za, 0);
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
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) == 0) {
            if (st.valid & ZIP_STAT_SIZE)
                m.size = static_cast<qint64>(st.size);
            if (st.valid & ZIP_STAT_COMP_SIZE)
                m.compressedSize = static_cast<qint64>(st.comp_size);
            if (st.valid & ZIP_STAT_MTIME)
                m.modified = QDateTime::fromSecsSinceEpoch(st.mtime);
        }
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

ZipResult ZipReader::readIndex(int index, QByteArray *data) const
{
    const ZipMember &m = m_members[index];
    zip_file_t *zf = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!zf)
        return damaged(m_path, QString::fromLocal8Bit(zip_strerror(m_zip)));
    QByteArray out;
    out.reserve(m.size);
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n < 0) {
            const QString why = QString::fromLocal8Bit(zip_file_strerror(zf));
            zip_fclose(zf);
            return damaged(m_path, QStringLiteral("%1: %2").arg(m.name, why));
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<qsizetype>(n));
    }
    if (zip_fclose(zf) != 0)
        return damaged(m_path, m.name);
    *data = out;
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
    return readIndex(index, data);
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
    if (m_members[index].isDirectory) {
        if (!QDir().mkpath(target))
            return ZipResult::failure(ZipErrorKind::Io,
                                      QStringLiteral("Не удалось создать папку «%1»").arg(native(target)));
        return {};
    }
    QByteArray data;
    if (ZipResult r = readIndex(index, &data); !r)
        return r;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Не удалось создать папку «%1»")
                                                        .arg(native(QFileInfo(target).absolutePath())));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        return ZipResult::failure(ZipErrorKind::Io, QStringLiteral("Не удалось записать файл «%1»: %2")
                                                        .arg(native(target), out.errorString()));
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
    QString relative;
    if (ZipResult r = safeRelativePath(memberName, &relative); !r)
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
