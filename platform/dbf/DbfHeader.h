#pragma once
// The dBase III file header: 32 bytes, one 32-byte descriptor per field and
// the terminator 0x0D. Shared by the creator and the table.

#include "platform/dbf/DbfError.h"
#include "platform/dbf/DbfField.h"

#include <QByteArray>
#include <QDate>

namespace platform::dbf {

// Language-driver byte for DOS code page 866 (offset 29).
inline constexpr quint8 kLanguageDriverCp866 = 0x65;
inline constexpr char kRecordLive = ' ';
inline constexpr char kRecordDeleted = '*';
inline constexpr char kHeaderEnd = 0x0D;
inline constexpr char kFileEnd = 0x1A;

struct DbfHeader
{
    quint8 version = 0x03;
    QDate lastUpdate;
    quint32 recordCount = 0;
    int headerLength = 0;
    int recordLength = 0;
    quint8 languageDriver = kLanguageDriverCp866;
    QList<DbfField> fields;

    // The first 32 bytes; throws DbfError (Format) when they cannot start a DBF.
    // The parsers' messages say only what is wrong; the caller names the file
    // (damagedFile()).
    static DbfHeader parseFixedPart(const QByteArray &first32);
    // Field descriptors from the whole header (headerLength bytes); throws
    // DbfError (Format) on a damaged list.
    void parseFields(const QByteArray &header);

    // "Файл «path» не является таблицей DBF или повреждён: <what>".
    static DbfError damagedFile(const QString &path, const QString &what);

    // Header bytes of a new file for `fields` (offsets are recomputed).
    static QByteArray build(const QList<DbfField> &fields, const QDate &lastUpdate,
                            quint32 recordCount);
    // Bytes 1..7: last update (YY since 1900, MM, DD) and the record count.
    static QByteArray updateBytes(const QDate &lastUpdate, quint32 recordCount);
};

} // namespace platform::dbf
