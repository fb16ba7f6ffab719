/*
 * Reads and builds the header of a dBase III file. Reading takes two calls in order:
 * parseFixedPart() gets the lengths from the first 32 bytes, then parseFields() on the resulting
 * DbfHeader walks the descriptors within headerLength. Writing goes through build(), which takes
 * the date and count bytes from updateBytes(), the same function that serves to refresh an
 * existing file. Parsing errors name no file; damagedFile() adds the path.
 */
#include "platform/dbf/DbfHeader.h"

#include "platform/dbf/DbfError.h"

#include <QDir>
#include <QtEndian>

namespace platform::dbf {

namespace {

DbfError damaged(const QString &why)
{
    return DbfError(DbfErrorKind::Format, why);
}

quint16 u16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

DbfError DbfHeader::damagedFile(const QString &path, const QString &what)
{
    return DbfError(DbfErrorKind::Format,
                    QStringLiteral("Файл «%1» не является таблицей DBF или повреждён: %2")
                        .arg(QDir::toNativeSeparators(path), what));
}

DbfHeader DbfHeader::parseFixedPart(const QByteArray &first32)
{
    if (first32.size() < 32)
        throw damaged(QStringLiteral("заголовок короче 32 байт"));
    DbfHeader h;
    h.version = static_cast<quint8>(first32[0]);
    const int yy = static_cast<quint8>(first32[1]);
    const int mm = static_cast<quint8>(first32[2]);
    const int dd = static_cast<quint8>(first32[3]);
    // Byte 124 means 2024. A zero month or day gives an invalid date, not an error.
    h.lastUpdate = QDate(1900 + yy, mm, dd);
    h.recordCount = qFromLittleEndian<quint32>(first32.constData() + 4);
    h.headerLength = u16(first32, 8);
    h.recordLength = u16(first32, 10);
    h.languageDriver = static_cast<quint8>(first32[29]);
    // 33 is the fixed part plus the terminator byte.
    if (h.headerLength < 33)
        throw damaged(QStringLiteral("длина заголовка %1").arg(h.headerLength));
    // The deletion flag and at least one byte of data; DbfTable also divides by this length, so it
    // must not be zero.
    if (h.recordLength < 2)
        throw damaged(QStringLiteral("длина записи %1").arg(h.recordLength));
    return h;
}

// Steps through 32-byte descriptors from byte 32 to the terminator: with two fields they lie at 32
// and 64 and the terminator at 96. Header bytes after it are ignored.
void DbfHeader::parseFields(const QByteArray &header)
{
    if (header.size() < headerLength)
        throw damaged(QStringLiteral("заголовок обрезан"));
    fields.clear();
    int offset = 1;
    int at = 32;
    for (;;) {
        if (at >= headerLength)
            throw damaged(QStringLiteral("нет признака конца заголовка"));
        if (header[at] == kHeaderEnd)
            break;
        if (at + 32 > headerLength)
            throw damaged(QStringLiteral("описание поля обрезано"));
        const QByteArray d = header.mid(at, 32);
        DbfField f;
        // The name ends at the first NUL; whatever follows it in the 11 bytes is dropped.
        QByteArray name = d.left(11);
        const int nul = name.indexOf('\0');
        if (nul >= 0)
            name.truncate(nul);
        f.name = QString::fromLatin1(name).trimmed().toUpper();
        f.type = static_cast<DbfFieldType>(d[11]);
        f.length = static_cast<quint8>(d[16]);
        f.decimals = static_cast<quint8>(d[17]);
        f.offset = offset;
        if (f.name.isEmpty() || f.length == 0)
            throw damaged(QStringLiteral("поле №%1 без имени или длины").arg(fields.size() + 1));
        // No number has more decimals than its width, nor more than an
        // exact 64-bit value holds.
        if ((f.type == DbfFieldType::Numeric || f.type == DbfFieldType::Float)
            && (f.decimals > 18 || (f.decimals > 0 && f.decimals >= f.length)))
            throw damaged(QStringLiteral("у числового поля %1 длиной %2 объявлено %3 знаков после запятой")
                              .arg(f.name)
                              .arg(f.length)
                              .arg(f.decimals));
        offset += f.length;
        fields.append(f);
        at += 32;
    }
    if (fields.isEmpty())
        throw damaged(QStringLiteral("нет ни одного поля"));
    // `offset` has counted the flag byte. Records longer than their fields are accepted, only
    // fields running past the record's end are not.
    if (offset > recordLength)
        throw damaged(QStringLiteral("поля длиннее записи (%1 > %2)").arg(offset).arg(recordLength));
}

QByteArray DbfHeader::updateBytes(const QDate &d, quint32 recordCount)
{
    QByteArray b(7, '\0');
    // Years outside 1900 to 2155 are clamped to what one byte holds.
    b[0] = static_cast<char>(qBound(0, d.year() - 1900, 255));
    b[1] = static_cast<char>(d.month());
    b[2] = static_cast<char>(d.day());
    qToLittleEndian<quint32>(recordCount, b.data() + 3);
    return b;
}

// Lengths are cut to 16 bits and widths to 8 without a check, so `fields` must already keep the
// limits of DbfCreator::checkedLayout().
QByteArray DbfHeader::build(const QList<DbfField> &fields, const QDate &lastUpdate,
                            quint32 recordCount)
{
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
    int recordLength = 1;
    for (const DbfField &f : fields)
        recordLength += f.length;

    QByteArray h(headerLength, '\0');
    bool memo = false;
    for (const DbfField &f : fields)
        memo = memo || f.type == DbfFieldType::Memo;
    h[0] = static_cast<char>(memo ? 0x83 : 0x03);
    h.replace(1, 7, updateBytes(lastUpdate, recordCount));
    qToLittleEndian<quint16>(static_cast<quint16>(headerLength), h.data() + 8);
    qToLittleEndian<quint16>(static_cast<quint16>(recordLength), h.data() + 10);
    h[29] = static_cast<char>(kLanguageDriverCp866);
    int at = 32;
    for (const DbfField &f : fields) {
        const QByteArray name = f.name.toLatin1();
        // The array starts zeroed, so a short name is NUL-padded and its 11th byte stays NUL.
        for (int i = 0; i < name.size() && i < 10; ++i)
            h[at + i] = name[i];
        h[at + 11] = f.typeLetter();
        h[at + 16] = static_cast<char>(f.length);
        h[at + 17] = static_cast<char>(f.decimals);
        at += 32;
    }
    h[at] = kHeaderEnd;
    return h;
}

} // namespace platform::dbf
