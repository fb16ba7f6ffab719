/*
 * Writes and reads registry files line by line as bytes. The writer must be opened, fed and then
 * committed; it works through a QSaveFile, so the old file stays in place until Commit succeeds.
 * The first failure is remembered in m_error and turns the later writes and the commit into
 * refusals, which is why a caller may stop at any point. LoadByteLines goes the other way and
 * splits a whole file into lines without their ends.
 */
#include "periodreports/RegistryTextFile.h"

#include "platform/text/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace periodreports {

namespace {

const QByteArray kLineEnd("\r\n");

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

} // namespace

RegistryLineWriter::RegistryLineWriter(const QString &path) : m_path(path) {}

RegistryLineWriter::~RegistryLineWriter()
{
    // A writer dropped without a commit leaves the target untouched. After Commit the pointer is
    // already empty, so nothing is cancelled.
    if (m_file)
        m_file->cancelWriting();
}

bool RegistryLineWriter::fail(const QString &error)
{
    // The first error is kept, because later ones are mostly its consequences.
    if (m_error.isEmpty())
        m_error = error;
    if (m_file)
        m_file->cancelWriting();
    return false;
}

bool RegistryLineWriter::Open()
{
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Не удалось создать файл %1: %2").arg(native(m_path), m_file->errorString()));
    return true;
}

bool RegistryLineWriter::WriteLine(const QString &line)
{
    bool ok = true;
    QString why;
    const QByteArray bytes = platform::text::toCp1251(line, &ok, &why);
    // One character that cannot be converted fails the whole file, not just its line.
    if (!ok)
        return fail(QStringLiteral("Файл %1 не записан: %2").arg(native(m_path), why));
    return WriteBytes(bytes);
}

bool RegistryLineWriter::WriteBytes(const QByteArray &line)
{
    // Also covers a writer that was not opened; in that case no error text is set.
    if (!m_error.isEmpty() || !m_file)
        return false;
    // A short write counts as a failure, for the line and for its CR LF alike.
    if (m_file->write(line) != line.size() || m_file->write(kLineEnd) != kLineEnd.size())
        return fail(QStringLiteral("Ошибка записи файла %1: %2").arg(native(m_path), m_file->errorString()));
    return true;
}

bool RegistryLineWriter::Commit()
{
    if (!m_error.isEmpty() || !m_file)
        return false;
    if (!m_file->commit()) {
        m_error = QStringLiteral("Ошибка записи файла %1: %2").arg(native(m_path), m_file->errorString());
        // Released after the message has been built, because errorString() is read from the same
        // object.
        m_file.reset();
        return false;
    }
    m_file.reset();
    return true;
}

bool SaveTextLines(const QStringList &lines, const QString &path, QString *error)
{
    RegistryLineWriter writer(path);
    bool ok = writer.Open();
    for (const QString &line : lines) {
        if (!ok)
            break;
        ok = writer.WriteLine(line);
    }
    ok = ok && writer.Commit();
    // The error is written only on failure, so on success the caller's string keeps what it held.
    if (!ok && error)
        *error = writer.Error();
    return ok;
}

bool SaveByteLines(const QList<QByteArray> &lines, const QString &path, QString *error)
{
    RegistryLineWriter writer(path);
    bool ok = writer.Open();
    for (const QByteArray &line : lines) {
        if (!ok)
            break;
        ok = writer.WriteBytes(line);
    }
    ok = ok && writer.Commit();
    if (!ok && error)
        *error = writer.Error();
    return ok;
}

bool LoadByteLines(const QString &path, QList<QByteArray> *lines, QString *error)
{
    lines->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось открыть файл %1").arg(native(path));
        return false;
    }
    // Checked before readAll, which would take the whole file into memory.
    if (file.size() > kMaxRegistryFileSize) {
        if (error)
            *error = QStringLiteral("Файл %1 слишком велик для реестра").arg(native(path));
        return false;
    }
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Ошибка чтения файла %1").arg(native(path));
        return false;
    }
    qsizetype start = 0;
    const qsizetype n = all.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = all.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines->append(all.mid(start, i - start));
        // CR LF is passed over as one line end. The text a, CR LF, b, LF, LF, c gives four lines:
        // a, b, an empty one and c.
        if (c == '\r' && i + 1 < n && all.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // Text after the last line end is still a line.
    if (start < n)
        lines->append(all.mid(start));
    return true;
}

} // namespace periodreports
