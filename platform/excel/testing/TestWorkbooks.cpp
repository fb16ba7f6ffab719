/*
 * Builds small .xls, .xlsx and .ods workbooks for tests, as bytes in memory or files on disk. An
 * .xls takes two steps: biffWorkbookStream lays out the records, then compoundFile wraps the
 * finished stream in sectors. Both append strictly in order through the little-endian putters, so
 * stored offsets and sector numbers depend on the exact size of everything before them. An .ods
 * goes from odsContent through writeOds to writeZip, while writeXlsx leaves the format to
 * libxlsxwriter.
 */
#include "platform/excel/testing/TestWorkbooks.h"

#include "platform/text/Dates.h"

#include <QDate>
#include <QTime>
#include <QFile>
#include <QtEndian>
#include <xlsxwriter.h>
#include <zip.h>

namespace excel_test {

namespace {

void put16(QByteArray &b, quint16 v) {
  char c[2];
  qToLittleEndian(v, c);
  b.append(c, 2);
}
void put32(QByteArray &b, quint32 v) {
  char c[4];
  qToLittleEndian(v, c);
  b.append(c, 4);
}
// Copies the bits into an integer first, so that the byte order is settled on an integer and the
// double itself is never converted.
void putDouble(QByteArray &b, double v) {
  quint64 bits;
  memcpy(&bits, &v, 8);
  char c[8];
  qToLittleEndian(bits, c);
  b.append(c, 8);
}
void putUtf16(QByteArray &b, const QString &s) {
  for (QChar c : s) put16(b, c.unicode());
}
// The header is four bytes, type then payload length, so an empty record 0x000A becomes 0A 00 00
// 00. The length has 16 bits and the payload is never split over several records, so test data has
// to stay small.
void record(QByteArray &out, quint16 type, const QByteArray &data) {
  put16(out, type);
  put16(out, quint16(data.size()));
  out += data;
}
QByteArray bof(quint16 kind) {
  QByteArray d;
  put16(d, 0x0600);
  put16(d, kind);
  put16(d, 0x0DBB);
  put16(d, 0x07CC);
  put32(d, 0);
  put32(d, 0x06);
  return d;
}

} // namespace

// Gives 11 bytes: the token, the EXTERNSHEET index, then both rows before both columns. A1:C3 is
// rows 0 and 2, columns 0 and 2.
QByteArray area3d(int xti, int firstRow, int lastRow, int firstColumn, int lastColumn) {
  QByteArray d;
  d.append(char(0x3B));
  put16(d, quint16(xti));
  put16(d, quint16(firstRow));
  put16(d, quint16(lastRow));
  put16(d, quint16(firstColumn));
  put16(d, quint16(lastColumn));
  return d;
}

QByteArray biffWorkbookStream(const QList<XlsSheet> &sheets, const QList<XlsName> &names) {
  // Distinct strings are collected before anything is written, because a cell record stores only
  // an index into this table. Text results of formulas stay out of it.
  QStringList sst;
  for (const XlsSheet &s : sheets)
    for (const Cell &c : s.cells)
      if (c.value.typeId() == QMetaType::QString && !sst.contains(c.value.toString())) sst << c.value.toString();

  QByteArray g;
  record(g, 0x0809, bof(0x0005));
  {
    QByteArray d;
    put16(d, 1200);  // CODEPAGE: UTF-16
    record(g, 0x0042, d);
  }
  // Three cell formats: 0 General, 1 the built-in short date (14), 2 h:mm:ss (21).
  for (quint16 numFmt : {quint16(0), quint16(14), quint16(21)}) {
    QByteArray xf;
    put16(xf, 0);
    put16(xf, numFmt);
    xf.append(16, char(0));
    record(g, 0x00E0, xf);
  }
  QList<qsizetype> plyPos;
  for (const XlsSheet &s : sheets) {
    QByteArray d;
    // Remembers where the sheet's offset field lies, past the four-byte record header. The records
    // so far take 20 + 6 + 3 * 24 = 98 bytes, so the first field is at 102.
    plyPos << g.size() + 4;
    put32(d, 0);  // patched below
    d.append(char(0)).append(char(0));
    d.append(char(s.name.size())).append(char(1));
    putUtf16(d, s.name);
    record(g, 0x0085, d);
  }
  {
    QByteArray d;
    put16(d, quint16(sheets.size()));
    put16(d, 0x0401);  // this workbook
    record(g, 0x01AE, d);
    QByteArray x;
    put16(x, quint16(sheets.size()));
    // Entry i covers sheet i alone, which lets XlsName::sheet serve directly as the index that
    // area3d stores.
    for (int i = 0; i < sheets.size(); ++i) {
      put16(x, 0);
      put16(x, quint16(i));
      put16(x, quint16(i));
    }
    record(g, 0x0017, x);
  }
  for (const XlsName &n : names) {
    // Settled before the record is begun, since the formula's length is stored ahead of the name
    // and its bytes after it.
    const QByteArray rgce =
        n.rgce.isEmpty() ? area3d(n.sheet, n.firstRow, n.lastRow, n.firstColumn, n.lastColumn) : n.rgce;
    QByteArray d;
    quint16 flags = n.hidden ? 0x0001 : 0;
    if (n.builtInCode >= 0) flags |= 0x0020;
    put16(d, flags);
    d.append(char(0));
    d.append(char(n.builtInCode >= 0 ? 1 : n.name.size()));
    put16(d, quint16(rgce.size()));
    put16(d, 0);
    put16(d, quint16(n.scope));
    d.append(4, char(0));
    if (n.builtInCode >= 0) {
      // A built-in name is one 8-bit character holding the code, so the length above is 1 and
      // n.name is ignored.
      d.append(char(0)).append(char(n.builtInCode));
    } else {
      d.append(char(1));
      putUtf16(d, n.name);
    }
    d += rgce;
    record(g, 0x0018, d);
  }
  {
    QByteArray d;
    put32(d, quint32(sst.size()));
    put32(d, quint32(sst.size()));
    for (const QString &s : sst) {
      put16(d, quint16(s.size()));
      d.append(char(1));
      putUtf16(d, s);
    }
    record(g, 0x00FC, d);
  }
  record(g, 0x000A, {});

  QByteArray out = g;
  for (int i = 0; i < sheets.size(); ++i) {
    // The sheet's BOF is appended next, so the current size is its offset. The globals open the
    // output, so positions remembered in g hold in out too.
    qToLittleEndian(quint32(out.size()), out.data() + plyPos[i]);
    record(out, 0x0809, bof(0x0010));
    int lastRow = 0, lastCol = 0;
    for (const Cell &c : sheets[i].cells) {
      // The bounds are one past the last used index: a lone cell at row 2, column 1 gives 3 and 2,
      // and a sheet without cells gives 0 and 0.
      lastRow = std::max(lastRow, c.row + 1);
      lastCol = std::max(lastCol, c.column + 1);
    }
    QByteArray dim;
    put32(dim, 0);
    put32(dim, quint32(lastRow));
    put16(dim, 0);
    put16(dim, quint16(lastCol));
    put16(dim, 0);
    record(out, 0x0200, dim);
    for (const Cell &c : sheets[i].cells) {
      QByteArray d;
      put16(d, quint16(c.row));
      put16(d, quint16(c.column));
      const bool date = c.value.typeId() == QMetaType::QDate;
      const bool time = c.value.typeId() == QMetaType::QTime;
      put16(d, date ? 1 : time ? 2 : 0);
      if (time) {
        putDouble(d, c.value.toTime().msecsSinceStartOfDay() / 86400000.0);
        // A time is a fraction of the day: 18:00 is 64800000 ms, which gives 0.75.
        record(out, 0x0203, d);
      } else if (c.value.typeId() == QMetaType::QString) {
        put32(d, quint32(sst.indexOf(c.value.toString())));
        record(out, 0x00FD, d);
      } else if (date) {
        putDouble(d, platform::text::toDateSerial(c.value.toDate()));
        record(out, 0x0203, d);
      } else {
        putDouble(d, c.value.toDouble());
        record(out, 0x0203, d);
      }
    }
    for (const XlsFormula &f : sheets[i].formulas) {
      QByteArray d;
      put16(d, quint16(f.row));
      put16(d, quint16(f.column));
      put16(d, 0);
      const QVariant &r = f.result;
      // Eight bytes hold either a double or, when the last two are FF FF, a tagged value: byte 0
      // is 0 for a string, 1 for a bool and 2 for an error, and byte 2 carries the bool or the
      // error code. A number has to arrive as a double, because an int variant would take the
      // tagged branch.
      QByteArray result(8, char(0));
      if (r.typeId() == QMetaType::Double) {
        result.clear();
        putDouble(result, r.toDouble());
      } else {
        result[6] = char(0xFF);
        result[7] = char(0xFF);
        if (r.typeId() == QMetaType::Bool) {
          result[0] = 1;
          result[2] = char(r.toBool());
        } else if (r.metaType() == QMetaType::fromType<XlsError>()) {
          result[0] = 2;
          result[2] = char(r.value<XlsError>().code);
        }
      }
      d += result;
      put16(d, 0);  // flags
      put32(d, 0);
      const QByteArray rgce("\x1E\x01\x00", 3);  // the constant 1: the result is what counts
      put16(d, quint16(rgce.size()));
      d += rgce;
      record(out, 0x0006, d);
      // The tag says only that the result is text; the text itself has to follow its formula
      // record directly.
      if (r.typeId() == QMetaType::QString) {
        QByteArray str;
        put16(str, quint16(r.toString().size()));
        str.append(char(1));
        putUtf16(str, r.toString());
        record(out, 0x0207, str);
      }
    }
    if (!sheets[i].merges.isEmpty()) {
      QByteArray d;
      put16(d, quint16(sheets[i].merges.size()));
      // XlsSheet gives a merge as two corners, the record wants rows and then columns: {0, 1, 2,
      // 3} is written as 0, 2, 1, 3.
      for (const auto &m : sheets[i].merges) {
        put16(d, quint16(m[0]));
        put16(d, quint16(m[2]));
        put16(d, quint16(m[1]));
        put16(d, quint16(m[3]));
      }
      record(out, 0x00E5, d);
    }
    record(out, 0x000A, {});
  }
  return out;
}

QByteArray compoundFile(const QByteArray &stream, const QString &streamName) {
  constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
  const bool mini = stream.size() < 4096;
  // Sector 0: FAT; 1: directory; 2: mini FAT when mini; then the data.
  QByteArray data = stream;
  // Pads the stream to whole units, then the container to whole sectors: a 100-byte stream becomes
  // 128 bytes, two mini sectors, inside one 512-byte sector.
  const int unit = mini ? 64 : 512;
  if (data.size() % unit) data.append(unit - data.size() % unit, char(0));
  QByteArray container = data;  // what lives in regular sectors
  if (mini && container.size() % 512) container.append(512 - container.size() % 512, char(0));
  const int firstData = mini ? 3 : 2;
  const int dataSectors = int(container.size() / 512);
  // The single FAT sector has 128 entries, which caps a regular stream at 126 sectors or 64512
  // bytes.
  Q_ASSERT(firstData + dataSectors <= 128);

  QVector<quint32> fat(128, kFree);
  fat[0] = kFatSect;
  fat[1] = kEnd;
  if (mini) fat[2] = kEnd;
  // Each entry names the next sector of the chain: 5000 bytes fill sectors 2 to 11, so fat[2] is 3
  // and fat[11] ends the chain.
  for (int i = 0; i < dataSectors; ++i) fat[firstData + i] = i + 1 < dataSectors ? quint32(firstData + i + 1) : kEnd;

  // Comes to exactly 512 bytes, so sector n starts at (n + 1) * 512. The 9 and 6 below are the
  // powers of two for the 512 and 64 used in padding, and the 4096 must equal the limit that sets
  // mini.
  QByteArray header;
  header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header.append(16, char(0));
  put16(header, 0x003E);
  put16(header, 0x0003);
  put16(header, 0xFFFE);
  put16(header, 9);
  put16(header, 6);
  header.append(6, char(0));
  put32(header, 0);  // directory sectors (version 3)
  put32(header, 1);  // FAT sectors
  put32(header, 1);  // first directory sector
  put32(header, 0);
  put32(header, 4096);
  put32(header, mini ? 2 : kEnd);
  put32(header, mini ? 1 : 0);
  put32(header, kEnd);
  put32(header, 0);
  put32(header, 0);  // DIFAT[0]: the FAT is sector 0
  for (int i = 1; i < 109; ++i) put32(header, kFree);

  QByteArray fatSector;
  for (quint32 v : fat) put32(fatSector, v);

  // An entry is 128 bytes. Its name field holds 64 with the terminator, hence the cut to 31
  // characters; the stored length counts the terminator too, so Workbook gives 18.
  auto entry = [&](const QString &name, int type, quint32 child, quint32 start, quint32 size) {
    QByteArray e;
    QString n = name.left(31);
    putUtf16(e, n);
    e.append(64 - e.size(), char(0));
    put16(e, quint16((n.size() + 1) * 2));
    e.append(char(type)).append(char(1));
    put32(e, kNone);
    put32(e, kNone);
    put32(e, child);
    e.append(16 + 4 + 16, char(0));  // class id, state bits, times
    put32(e, start);
    put32(e, size);
    put32(e, 0);
    return e;
  };
  QByteArray dir;
  if (mini) {
    // The root entry owns the mini stream, so its start is a regular sector, while the stream's
    // own start 0 counts mini sectors inside it.
    dir += entry(QStringLiteral("Root Entry"), 5, 1, quint32(firstData), quint32(data.size()));
    dir += entry(streamName, 2, kNone, 0, quint32(stream.size()));
  } else {
    dir += entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    dir += entry(streamName, 2, kNone, quint32(firstData), quint32(stream.size()));
  }
  // Two unused entries fill up the directory sector: 4 * 128 = 512.
  for (int i = 0; i < 2; ++i) {
    QByteArray empty(64, char(0));
    put16(empty, 0);
    empty.append(2, char(0));
    put32(empty, kNone);
    put32(empty, kNone);
    put32(empty, kNone);
    empty.append(128 - empty.size(), char(0));
    dir += empty;
  }

  // The order has to follow the sector numbers already written into the FAT, the header and the
  // directory.
  QByteArray out = header + fatSector + dir;
  if (mini) {
    QByteArray miniFat;
    const int miniSectors = int(data.size() / 64);
    // A stream under 4096 bytes needs at most 64 mini sectors, so one sector of entries is enough.
    for (int i = 0; i < 128; ++i) put32(miniFat, i < miniSectors ? (i + 1 < miniSectors ? quint32(i + 1) : kEnd) : kFree);
    out += miniFat;
  }
  out += container;
  return out;
}

bool writeXlsx(const QString &path, const QList<Cell> &cells, const QList<XlsxName> &names) {
  lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
  if (!wb) return false;
  lxw_worksheet *ws = workbook_add_worksheet(wb, "Лист1");
  workbook_add_worksheet(wb, "Второй");
  lxw_format *date = workbook_add_format(wb);
  format_set_num_format(date, "dd.mm.yyyy");
  for (const Cell &c : cells) {
    switch (c.value.typeId()) {
    case QMetaType::QString:
      worksheet_write_string(ws, lxw_row_t(c.row), lxw_col_t(c.column), c.value.toString().toUtf8().constData(), nullptr);
      break;
    case QMetaType::Bool: worksheet_write_boolean(ws, lxw_row_t(c.row), lxw_col_t(c.column), c.value.toBool(), nullptr); break;
    case QMetaType::QDate:
      worksheet_write_number(ws, lxw_row_t(c.row), lxw_col_t(c.column),
                             platform::text::toDateSerial(c.value.toDate()), date);
      break;
    default: worksheet_write_number(ws, lxw_row_t(c.row), lxw_col_t(c.column), c.value.toDouble(), nullptr); break;
    }
  }
  // Comes after both sheets are added, because a sheet-local name is matched to an existing sheet.
  for (const XlsxName &n : names)
    workbook_define_name(wb, n.name.toUtf8().constData(), n.formula.toUtf8().constData());
  return workbook_close(wb) == LXW_NO_ERROR;
}

// Inserts both fragments unescaped, so they have to be XML already and use the prefixes declared
// here: office, table and text.
QByteArray odsContent(const QString &rowsXml, const QString &namesXml) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
             "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
             "<office:body><office:spreadsheet><table:table table:name=\"Лист 1\">%1</table:table>"
             "<table:named-expressions>%2</table:named-expressions>"
             "</office:spreadsheet></office:body></office:document-content>")
      .arg(rowsXml, namesXml)
      .toUtf8();
}

bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &parts) {
  int err = 0;
  zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  // The buffers must live until zip_close.
  QList<QByteArray> keep;
  for (const auto &[name, bytes] : parts) {
    // Growing the list moves the QByteArray objects but not their data, so pointers already handed
    // to libzip stay valid.
    keep << bytes;
    zip_source_t *src = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
    // A successful add passes ownership of the source to the archive; after a failed one it is
    // still ours to free.
    if (!src || zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;
}

bool writeOds(const QString &path, const QByteArray &contentXml) {
  const QByteArray manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
      "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
      "manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>";
  // The mimetype part goes first, as OpenDocument packages expect.
  return writeZip(path, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                         {QStringLiteral("content.xml"), contentXml},
                         {QStringLiteral("META-INF/manifest.xml"), manifest}});
}

bool writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  // A short write and the -1 of a failed one both differ from the size and give false.
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace excel_test
