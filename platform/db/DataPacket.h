#pragma once
// The client dataset's XML data packet: a self-describing table, its field
// list (name, type, string length, digits after the point) and then its
// rows, each saved as an inserted row. Written in code page 1251 with no
// encoding declared, as the plain (not UTF-8) variant of the layout is.
//
// Field types and how their values are written:
//   "string" WIDTH=n      text                   QString
//   "i2" "i4" "i8"        decimal integer        qint64
//   "r8"                  decimal, point         double
//   "fixed" DECIMALS=s    exact, point           Numeric
//   "date"                YYYYMMDD               QDate
//   "time"                hh:mm:ss.zzz           QTime
//   "dateTime"            YYYYMMDDThh:mm:ss.zzz  QDateTime
//   "boolean"             TRUE / FALSE           bool
//   "bin.hex" SUBTYPE="Binary"  base64           QByteArray
//   "bin.hex" SUBTYPE="Text"    text             QString
// A null is an absent attribute.
//
// The reader takes outside files: damaged or hostile input ends in an
// Error (EInOutError) with a Russian message, never a crash, and memory
// stays proportional to the packet (no DTD, no entity expansion).

#include "platform/db/Errors.h"
#include "platform/db/Value.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

namespace platform::db {

struct DataPacketField
{
    QString Name;
    QString Type;        // "string", "i4", "date" … (above)
    int Width = 0;       // characters of a string field
    int Decimals = 0;    // digits after the point of a "fixed" field
    QString Subtype;     // "Binary" or "Text" of a "bin.hex" field
};

struct DataPacket
{
    QVector<DataPacketField> Fields;
    QVector<QVector<QVariant>> Rows;

    // Index of a field by name, ignoring case; -1 when absent.
    int IndexOf(const QString &name) const;
};

// The packet field of a database column (a CHAR keeps its length as a string).
DataPacketField PacketFieldOf(const ColumnInfo &column);
// The column a packet field loads into.
ColumnInfo ColumnOf(const DataPacketField &field);

QByteArray WriteDataPacket(const DataPacket &packet);
// Throws Error (ErrorKind::File) on a packet that cannot be read.
DataPacket ReadDataPacket(const QByteArray &xml);

// The same through a file. Reading refuses a file above kMaxPacketFileSize.
void WriteDataPacketFile(const QString &path, const DataPacket &packet);
DataPacket ReadDataPacketFile(const QString &path);
inline constexpr qint64 kMaxPacketFileSize = qint64(1) << 30;

} // namespace platform::db
