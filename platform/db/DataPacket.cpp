/*
 * Writes and reads tables as DATAPACKET XML: a FIELDS list describes the columns, and each ROW
 * element carries its values as attributes named after them. valueText and parseValue are the two
 * directions for a single value and have to agree on formats; PacketFieldOf and ColumnOf translate
 * between database columns and packet fields. The reader goes through size, document type, root,
 * field list and rows in that order, since the rows are read by the fields. Bad input ends in an
 * Error of kind File, not in a partly filled packet.
 */
#include "platform/db/DataPacket.h"

#include "platform/text/CodePage.h"
#include "platform/text/WholeFile.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace platform::db {

namespace {

// With this many fields read, one more FIELD makes ReadDataPacket refuse the packet.
constexpr int kMaxFields = 1024;

Error packetError(const QString &message) { return Error(ErrorKind::File, message); }

// Line breaks and tabs become character references because an XML parser turns raw ones inside an
// attribute into spaces; a memo of two lines would come back as one.
void appendEscaped(QString &out, const QString &text)
{
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\r': out += QStringLiteral("&#13;"); break;
        case '\n': out += QStringLiteral("&#10;"); break;
        case '\t': out += QStringLiteral("&#9;"); break;
        default: out += ch;
        }
    }
}

// Sizes and signs are not told apart: these types share one 64-bit path in valueText and
// parseValue.
bool isInteger(const QString &type)
{
    return type == QLatin1String("i4") || type == QLatin1String("i2") || type == QLatin1String("i8")
           || type == QLatin1String("i1") || type == QLatin1String("ui1") || type == QLatin1String("ui2")
           || type == QLatin1String("ui4");
}

QString timeText(const QTime &t) { return t.toString(QStringLiteral("HH:mm:ss.zzz")); }

// Gives the text parseValue reads back for the same field. The field's type decides the format,
// not the variant's own type, and types without a branch use the variant's plain text.
QString valueText(const DataPacketField &f, const QVariant &v)
{
    const QString &t = f.Type;
    if (t == QLatin1String("date"))
        return v.toDate().toString(QStringLiteral("yyyyMMdd"));
    if (t == QLatin1String("time"))
        return timeText(v.toTime());
    if (t == QLatin1String("dateTime")) {
        const QDateTime dt = v.toDateTime();
        return dt.date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('T') + timeText(dt.time());
    }
    if (t == QLatin1String("fixed")) {
        // The exact type is asked for too, since canConvert alone also accepts types that merely
        // have a conversion. A Numeric thus avoids the detour through double.
        if (v.canConvert<Numeric>() && v.metaType() == QMetaType::fromType<Numeric>())
            return v.value<Numeric>().rescaled(f.Decimals).toString();
        return Numeric::fromDouble(v.toDouble(), f.Decimals).toString();
    }
    // 17 significant digits are enough to get the same double back.
    if (t == QLatin1String("r8"))
        return QString::number(v.toDouble(), 'g', 17);
    if (t == QLatin1String("boolean"))
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // Binary data travels as base64, whatever the type name says; the Text subtype falls through
    // to plain text.
    if (t == QLatin1String("bin.hex") && f.Subtype != QLatin1String("Text"))
        return QString::fromLatin1(v.toByteArray().toBase64());
    if (isInteger(t))
        return QString::number(v.toLongLong());
    return v.toString();
}

QString fieldName(const xmlChar *name) { return QString::fromUtf8(reinterpret_cast<const char *>(name)); }

// Copies the value, because libxml2 hands over memory the caller must free. A missing attribute
// gives a null string, whose toInt() is 0.
QString attr(xmlNode *node, const char *name)
{
    xmlChar *v = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!v)
        return QString();
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return s;
}

bool named(xmlNode *node, const char *name)
{
    // The type is checked first: whitespace between elements appears as text nodes in the same
    // sibling list.
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

xmlNode *child(xmlNode *parent, const char *name)
{
    // Accepts a null parent, so lookups can be nested without a check at each level.
    for (xmlNode *n = parent ? parent->children : nullptr; n; n = n->next)
        if (named(n, name))
            return n;
    return nullptr;
}

// Only the first 40 characters are quoted, so a long memo or blob does not flood the message.
Error badValue(const DataPacketField &f, const QString &text)
{
    return packetError(QStringLiteral("Значение \"%1\" поля %2 не подходит к его типу %3")
                           .arg(text.left(40), f.Name, f.Type));
}

// Milliseconds are optional: 14:30:00.000 and 14:30:00 give the same time.
QTime parseTime(const QString &text, bool *ok)
{
    QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss.zzz"));
    if (!t.isValid())
        t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    *ok = t.isValid();
    return t;
}

// Reverses valueText. A number, date, time or base64 text that does not parse throws instead of
// becoming zero or null.
QVariant parseValue(const DataPacketField &f, const QString &text)
{
    const QString &t = f.Type;
    bool ok = true;
    if (isInteger(t)) {
        const qlonglong v = text.toLongLong(&ok);
        if (!ok)
            throw badValue(f, text);
        return QVariant(v);
    }
    if (t == QLatin1String("date")) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            throw badValue(f, text);
        return d;
    }
    if (t == QLatin1String("time")) {
        const QTime tm = parseTime(text, &ok);
        if (!ok)
            throw badValue(f, text);
        return tm;
    }
    if (t == QLatin1String("dateTime")) {
        const QDate d = QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
        // 20240305T14:30:00.000 has its date in the first 8 characters, T at index 8 and the time
        // from index 9. A date alone means midnight.
        const QTime tm = text.size() > 9 && text.at(8) == QLatin1Char('T') ? parseTime(text.mid(9), &ok) : QTime(0, 0);
        if (!d.isValid() || !ok)
            throw badValue(f, text);
        return QDateTime(d, tm);
    }
    if (t == QLatin1String("fixed")) {
        const Numeric n = Numeric::fromString(text, f.Decimals, &ok);
        if (!ok)
            throw badValue(f, text);
        return QVariant::fromValue(n);
    }
    if (t == QLatin1String("r8")) {
        const double d = text.toDouble(&ok);
        if (!ok)
            throw badValue(f, text);
        return d;
    }
    // Does not throw: text other than TRUE, in whatever case, reads as false.
    if (t == QLatin1String("boolean"))
        return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
    if (t == QLatin1String("bin.hex") && f.Subtype != QLatin1String("Text")) {
        // Strict decoding, so a damaged blob is reported; the default mode would skip the bad
        // characters and return other bytes.
        const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw badValue(f, text);
        return *decoded;
    }
    return text;
}

} // namespace

int DataPacket::IndexOf(const QString &name) const
{
    for (int i = 0; i < Fields.size(); ++i)
        if (Fields.at(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

DataPacketField PacketFieldOf(const ColumnInfo &column)
{
    DataPacketField f;
    f.Name = column.name;
    switch (column.type) {
    case FieldType::SmallInt: f.Type = QStringLiteral("i2"); break;
    case FieldType::Integer: f.Type = QStringLiteral("i4"); break;
    case FieldType::BigInt: f.Type = QStringLiteral("i8"); break;
    case FieldType::Numeric:
        f.Type = QStringLiteral("fixed");
        f.Decimals = column.scale;
        break;
    case FieldType::Float:
    case FieldType::Double: f.Type = QStringLiteral("r8"); break;
    case FieldType::Date: f.Type = QStringLiteral("date"); break;
    case FieldType::Time: f.Type = QStringLiteral("time"); break;
    case FieldType::Timestamp: f.Type = QStringLiteral("dateTime"); break;
    case FieldType::Boolean: f.Type = QStringLiteral("boolean"); break;
    case FieldType::Blob:
        // Blobs and memos share this type; only the subtype tells ColumnOf, and the value
        // conversion, which one it is.
        f.Type = QStringLiteral("bin.hex");
        f.Subtype = QStringLiteral("Binary");
        break;
    case FieldType::Memo:
        f.Type = QStringLiteral("bin.hex");
        f.Subtype = QStringLiteral("Text");
        break;
    // Types without a case of their own travel as text, with the column's size as width.
    default:
        f.Type = QStringLiteral("string");
        f.Width = column.size;
        break;
    }
    return f;
}

// Not an exact inverse of PacketFieldOf: a Float column goes out as r8 and comes back as Double,
// and i1, ui1 and ui2 become Integer.
ColumnInfo ColumnOf(const DataPacketField &f)
{
    ColumnInfo c;
    c.name = f.Name;
    const QString &t = f.Type;
    if (t == QLatin1String("i2"))
        c.type = FieldType::SmallInt;
    else if (t == QLatin1String("i8"))
        c.type = FieldType::BigInt;
    else if (isInteger(t))
        c.type = FieldType::Integer;
    else if (t == QLatin1String("fixed")) {
        c.type = FieldType::Numeric;
        c.scale = f.Decimals;
    } else if (t == QLatin1String("r8"))
        c.type = FieldType::Double;
    else if (t == QLatin1String("date"))
        c.type = FieldType::Date;
    else if (t == QLatin1String("time"))
        c.type = FieldType::Time;
    else if (t == QLatin1String("dateTime"))
        c.type = FieldType::Timestamp;
    else if (t == QLatin1String("boolean"))
        c.type = FieldType::Boolean;
    else if (t == QLatin1String("bin.hex"))
        c.type = f.Subtype == QLatin1String("Text") ? FieldType::Memo : FieldType::Blob;
    else {
        c.type = FieldType::String;
        c.size = f.Width;
    }
    return c;
}

QByteArray WriteDataPacket(const DataPacket &packet)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">"
                                 "<METADATA><FIELDS>");
    for (const DataPacketField &f : packet.Fields) {
        xml += QStringLiteral("<FIELD attrname=\"");
        appendEscaped(xml, f.Name);
        xml += QStringLiteral("\" fieldtype=\"%1\"").arg(f.Type);
        // A fixed field gets a constant width of 18 here; its own Width is not written.
        if (f.Type == QLatin1String("fixed"))
            xml += QStringLiteral(" DECIMALS=\"%1\" WIDTH=\"18\"").arg(f.Decimals);
        else if (f.Width > 0)
            xml += QStringLiteral(" WIDTH=\"%1\"").arg(f.Width);
        if (!f.Subtype.isEmpty())
            xml += QStringLiteral(" SUBTYPE=\"%1\"").arg(f.Subtype);
        xml += QStringLiteral("/>");
    }
    xml += QStringLiteral("</FIELDS><PARAMS/></METADATA><ROWDATA>");
    for (const QVector<QVariant> &row : packet.Rows) {
        xml += QStringLiteral("<ROW RowState=\"4\"");
        // A row shorter than the field list leaves its last fields out, and values beyond the list
        // are ignored.
        for (int i = 0; i < packet.Fields.size() && i < row.size(); ++i) {
            const QVariant &v = row.at(i);
            // NULL is written by leaving the attribute out, so the reader can tell it from an
            // empty string, which is written as "".
            if (!v.isValid() || v.isNull())
                continue;
            xml += QLatin1Char(' ') + packet.Fields.at(i).Name + QStringLiteral("=\"");
            appendEscaped(xml, valueText(packet.Fields.at(i), v));
            xml += QLatin1Char('"');
        }
        xml += QStringLiteral("/>");
    }
    xml += QStringLiteral("</ROWDATA></DATAPACKET>");
    // The header above names no encoding, and ReadDataPacket takes such a packet for code page
    // 1251, so the bytes must be in it.
    return platform::text::toCp1251Lossy(xml);
}

DataPacket ReadDataPacket(const QByteArray &xml)
{
    if (xml.size() > kMaxPacketFileSize)
        throw packetError(QStringLiteral("Пакет данных слишком велик"));
    // The plain packet declares no encoding: its text is in code page 1251.
    const int end = xml.indexOf("?>");
    // Looks only at the text before the first "?>", so the word "encoding" inside a row does not
    // count. The header WriteDataPacket makes has none and selects WINDOWS-1251; otherwise libxml2
    // follows the declaration.
    const bool declared = end > 0 && xml.left(end).contains("encoding");
    // Freed on each way out, including the throws below. NONET keeps the parser from fetching
    // anything over the network, and the other two flags stop it printing messages of its own.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.constData(), int(xml.size()), "packet.xml", declared ? nullptr : "WINDOWS-1251",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    // A packet has no document type: refusing one keeps entity tricks out.
    if (doc && (doc->intSubset || doc->extSubset))
        throw packetError(QStringLiteral("Пакет данных не должен содержать описания типа документа"));
    // Text that is not well-formed XML leaves doc null and ends in the same error as a wrong root
    // element.
    xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || !named(root, "DATAPACKET"))
        throw packetError(QStringLiteral("Файл не является пакетом данных XML"));
    DataPacket packet;
    QHash<QString, int> byName;
    xmlNode *fields = child(child(root, "METADATA"), "FIELDS");
    for (xmlNode *n = fields ? fields->children : nullptr; n; n = n->next) {
        if (!named(n, "FIELD"))
            continue;
        DataPacketField f{attr(n, "attrname"), attr(n, "fieldtype"), attr(n, "WIDTH").toInt(),
                          attr(n, "DECIMALS").toInt(), attr(n, "SUBTYPE")};
        // Names must be present and unique, because byName later finds a row's values by them.
        if (f.Name.isEmpty() || byName.contains(f.Name) || packet.Fields.size() >= kMaxFields)
            throw packetError(QStringLiteral("Неверный список полей пакета данных"));
        // Out-of-range numbers are pulled in rather than refused: DECIMALS 25 becomes 18, a
        // negative WIDTH becomes 0.
        f.Width = qBound(0, f.Width, 32767);
        f.Decimals = qBound(0, f.Decimals, 18);
        byName.insert(f.Name, int(packet.Fields.size()));
        packet.Fields << f;
    }
    if (packet.Fields.isEmpty())
        throw packetError(QStringLiteral("В пакете данных нет полей"));
    xmlNode *rows = child(root, "ROWDATA");
    for (xmlNode *n = rows ? rows->children : nullptr; n; n = n->next) {
        if (!named(n, "ROW"))
            continue;
        // Starts with an invalid variant for each field, so an attribute missing from the row
        // stays NULL.
        QVector<QVariant> row(packet.Fields.size());
        for (xmlAttr *a = n->properties; a; a = a->next) {
            // Attributes may come in whatever order; the name gives the position in the row.
            const int i = byName.value(fieldName(a->name), -1);
            if (i < 0)
                continue; // RowState and the like
            xmlChar *v = xmlNodeGetContent(reinterpret_cast<xmlNode *>(a));
            const QString text = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
            // Freed before parseValue, which may throw and would otherwise leak it.
            xmlFree(v);
            row[i] = parseValue(packet.Fields.at(i), text);
        }
        packet.Rows << row;
    }
    return packet;
}

void WriteDataPacketFile(const QString &path, const DataPacket &packet)
{
    // Whole and owner-only: the packets carry patients' rows.
    QString error;
    if (!platform::text::WriteWholeFile(path, WriteDataPacket(packet), &error))
        throw packetError(error);
}

DataPacket ReadDataPacketFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw packetError(QStringLiteral("Не удалось открыть файл \"%1\". %2").arg(path, f.errorString()));
    // Checked before readAll, so an oversized file is not loaded into memory; ReadDataPacket
    // applies the same limit to the bytes it gets.
    if (f.size() > kMaxPacketFileSize)
        throw packetError(QStringLiteral("Файл \"%1\" слишком велик").arg(path));
    return ReadDataPacket(f.readAll());
}

} // namespace platform::db
