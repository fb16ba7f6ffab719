/*
 * Gathers lines in a buffer, writes them to a WholeFile in large pieces, and reads such files back
 * as byte lines. The writer needs Open first, then WriteLine or WriteBytes, and Commit last. A
 * failure is remembered in m_error, after which further lines and Commit return false.
 * SaveXmlLines and SaveByteLines run this sequence over a list.
 */
#include "platform/xml/XmlLineFile.h"

#include "platform/text/CodePage.h"
#include "platform/text/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform::xml {

namespace {

constexpr qsizetype kFlushSize = 256 * 1024;

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

} // namespace

XmlLineWriter::XmlLineWriter(const QString &path, XmlEncoding encoding) : m_path(path), m_encoding(encoding) {}

// Defined here because WholeFile is only declared in the header, and the unique_ptr needs the full
// type to delete it.
XmlLineWriter::~XmlLineWriter() = default;

// Keeps the first error, since later ones are mostly its consequences, and discards the unfinished
// file. It returns false so that callers can pass the result straight on.
bool XmlLineWriter::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error;
    if (m_file)
        m_file->discard();
    return false;
}

bool XmlLineWriter::Open()
{
    m_file = std::make_unique<platform::text::WholeFile>(m_path);
    if (!m_file->open())
        return fail(m_file->error());
    // The extra 4096 bytes hold the line that crosses the flush limit, so that the buffer seldom
    // has to grow.
    m_pending.reserve(kFlushSize + 4096);
    return true;
}

bool XmlLineWriter::WriteLine(const QString &line)
{
    // The file is null before Open and after Commit, so a line written then is refused without an
    // error text.
    if (!m_error.isEmpty() || !m_file)
        return false;
    // In code page 1251 the whole line is tried first, and only a line with a character the page
    // lacks is encoded piece by piece. This relies on a failed appendEncoded leaving the buffer as
    // it was, or the start of the line would appear twice.
    if (m_encoding == XmlEncoding::Utf8)
        m_pending += line.toUtf8();
    else if (!platform::text::appendEncoded(platform::text::CodePage::Cp1251, line, m_pending))
        m_pending += EncodeXmlLine1251(line);
    return lineDone();
}

bool XmlLineWriter::WriteBytes(const QByteArray &line)
{
    if (!m_error.isEmpty() || !m_file)
        return false;
    m_pending += line;
    return lineDone();
}

bool XmlLineWriter::lineDone()
{
    // Written in place: appending a QByteArray goes through the general
    // insert, which costs more than the line itself.
    const qsizetype at = m_pending.size();
    m_pending.resize(at + 2);
    m_pending.data()[at] = '\r';
    m_pending.data()[at + 1] = '\n';
    // A buffer of 262143 bytes still waits, while one of 262144 is written out. False therefore
    // means that a write failed.
    return m_pending.size() < kFlushSize || flush();
}

bool XmlLineWriter::flush()
{
    if (m_pending.isEmpty())
        return true;
    const bool written = m_file->file().write(m_pending) == m_pending.size();
    m_pending.resize(0);  // the buffer is kept for the next lines
    if (!written)
        return fail(QStringLiteral("Ошибка записи файла %1: %2").arg(native(m_path), m_file->file().errorString()));
    return true;
}

bool XmlLineWriter::Commit()
{
    if (!m_error.isEmpty() || !m_file)
        return false;
    if (!flush())
        return false;
    // The error text is fetched before the file object is released. The object goes in both cases,
    // so the writer takes no lines after Commit.
    if (!m_file->commit()) {
        m_error = m_file->error();
        m_file.reset();
        return false;
    }
    m_file.reset();
    return true;
}

QByteArray EncodeXmlLine1251(const QString &line)
{
    QByteArray out;
    if (platform::text::appendEncoded(platform::text::CodePage::Cp1251, line, out))
        return out;
    out.reserve(line.size() + 8);
    // Going by code points keeps a surrogate pair together: U+1F600 becomes the single reference
    // "&#128512;", not two halves that XML forbids. Markup characters pass unchanged, so the line
    // has to be escaped already.
    for (const char32_t c : line.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        bool ok = true;
        const QByteArray b = platform::text::toCp1251(one, &ok);
        if (ok)
            out += b;
        else
            out += "&#" + QByteArray::number(quint32(c)) + ';';
    }
    return out;
}

bool SaveXmlLines(const QStringList &lines, const QString &path, QString *error, XmlEncoding encoding)
{
    XmlLineWriter writer(path, encoding);
    bool ok = writer.Open();
    for (const QString &line : lines) {
        if (!ok)
            break;
        ok = writer.WriteLine(line);
    }
    ok = ok && writer.Commit();
    if (!ok && error)
        *error = writer.Error();
    return ok;
}

bool SaveByteLines(const QList<QByteArray> &lines, const QString &path, QString *error)
{
    // The default encoding has no effect here, because WriteBytes doesn't convert.
    XmlLineWriter writer(path);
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
    // Cleared before the first check, so a failed load leaves the list empty and not with older
    // lines.
    lines->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось открыть файл %1").arg(native(path));
        return false;
    }
    if (file.size() > kMaxXmlFileSize) {
        if (error)
            *error = QStringLiteral("Файл %1 слишком велик").arg(native(path));
        return false;
    }
    const QByteArray all = file.readAll();
    // After a read error readAll returns what it has got so far; without this check a shortened
    // file would pass as whole.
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
        // CR LF counts as one end: "a", CR LF, CR LF, "b" gives "a", an empty line and "b".
        if (c == '\r' && i + 1 < n && all.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // Text after the last line end is a line too. After a final line end start equals n and
    // nothing is added; an empty file gives no lines and still succeeds.
    if (start < n)
        lines->append(all.mid(start));
    return true;
}

} // namespace platform::xml
