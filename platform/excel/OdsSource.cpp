#include "platform/excel/OdsSource.h"

#include "platform/excel/ZipPackage.h"
#include "platform/text/Dates.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace platform::excel {

namespace {

const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

int repeatCount(const QXmlStreamAttributes &attrs, const QString &name) {
  const int n = attrs.value(kTableNs, name).toInt();
  return n > 0 ? n : 1;
}

// "PT10H30M05S" (or "P1DT2H") as a fraction of a day.
std::optional<double> parseDuration(const QString &text) {
  static const QRegularExpression re(
      QStringLiteral("^(-)?P(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:\\.\\d+)?)S)?)?$"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  double days = m.captured(2).toDouble() + m.captured(3).toDouble() / 24 + m.captured(4).toDouble() / 1440 +
                m.captured(5).toDouble() / 86400;
  return m.captured(1).isEmpty() ? days : -days;
}

std::optional<double> parseDateValue(const QString &text) {
  QDateTime dt = QDateTime::fromString(text.left(19), Qt::ISODate);
  if (!dt.isValid()) {
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    if (!d.isValid()) return std::nullopt;
    dt = QDateTime(d, QTime(0, 0));
  }
  return platform::text::toDateTimeSerial(dt);
}

// Reads the text of a <text:p> (the reader stands on its start) up to its end.
QString paragraphText(QXmlStreamReader &xml) {
  QString out;
  int depth = 1;
  while (depth > 0 && !xml.atEnd()) {
    switch (xml.readNext()) {
    case QXmlStreamReader::Characters: out += xml.text(); break;
    case QXmlStreamReader::StartElement:
      ++depth;
      if (xml.namespaceUri() == kTextNs) {
        if (xml.name() == QLatin1String("s")) {
          const int n = xml.attributes().value(kTextNs, QStringLiteral("c")).toInt();
          out += QString(n > 0 ? n : 1, QLatin1Char(' '));
        } else if (xml.name() == QLatin1String("tab")) {
          out += QLatin1Char('\t');
        } else if (xml.name() == QLatin1String("line-break")) {
          out += QLatin1Char('\n');
        }
      }
      break;
    case QXmlStreamReader::EndElement: --depth; break;
    default: break;
    }
  }
  return out;
}

} // namespace

std::unique_ptr<OdsSource> OdsSource::load(const QString &path, QString *error) {
  ZipPackage zip;
  if (!zip.open(path, error)) return nullptr;
  const auto content = zip.read(QStringLiteral("content.xml"));
  if (!content) {
    if (error) *error = QStringLiteral("в архиве нет части content.xml");
    return nullptr;
  }
  return fromContent(*content, error);
}

std::unique_ptr<OdsSource> OdsSource::fromContent(const QByteArray &contentXml, QString *error) {
  std::unique_ptr<OdsSource> src(new OdsSource);
  if (!src->parse(contentXml, error)) return nullptr;
  return src;
}

SourceCell OdsSource::cell(int sheet, int row, int column) const {
  if (sheet < 1 || sheet > cells_.size()) return {};
  return cells_[sheet - 1].value(key(row, column));
}

bool OdsSource::parse(const QByteArray &bytes, QString *error) {
  QXmlStreamReader xml(bytes);
  int sheet = 0;   // current sheet from 1; 0 outside a table
  int row = 0;     // last row used
  int column = 0;  // last column used in the row
  struct PendingName {
    QString name, address;
    int scope;
    bool range;
  };
  QList<PendingName> pending;

  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::EndElement) {
      if (xml.namespaceUri() == kTableNs && xml.name() == QLatin1String("table")) sheet = 0;
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes attrs = xml.attributes();
    if (xml.namespaceUri() != kTableNs) continue;
    const auto name = xml.name();

    if (name == QLatin1String("table")) {
      sheets_ << attrs.value(kTableNs, QStringLiteral("name")).toString();
      cells_.append(QHash<quint64, SourceCell>());
      sheet = int(sheets_.size());
      row = 0;
    } else if (name == QLatin1String("named-range") || name == QLatin1String("named-expression")) {
      const bool range = name == QLatin1String("named-range");
      pending.append({attrs.value(kTableNs, QStringLiteral("name")).toString(),
                      attrs.value(kTableNs, range ? QStringLiteral("cell-range-address") : QStringLiteral("expression"))
                          .toString(),
                      sheet, range});
    } else if (name == QLatin1String("table-row") && sheet > 0) {
      const int repeat = repeatCount(attrs, QStringLiteral("number-rows-repeated"));
      // Read the row's cells once, then copy them to its repeats.
      const int firstRow = row + 1;
      column = 0;
      QList<QPair<int, SourceCell>> rowCells;
      while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::EndElement && xml.namespaceUri() == kTableNs &&
            xml.name() == QLatin1String("table-row"))
          break;
        if (t != QXmlStreamReader::StartElement) continue;
        if (xml.namespaceUri() != kTableNs ||
            (xml.name() != QLatin1String("table-cell") && xml.name() != QLatin1String("covered-table-cell"))) {
          xml.skipCurrentElement();
          continue;
        }
        const QXmlStreamAttributes ca = xml.attributes();
        const int colRepeat = repeatCount(ca, QStringLiteral("number-columns-repeated"));
        const QString type = ca.value(kOfficeNs, QStringLiteral("value-type")).toString();
        QStringList paragraphs;
        while (!xml.atEnd()) {
          const auto ct = xml.readNext();
          if (ct == QXmlStreamReader::EndElement) break;  // the cell's own end
          if (ct != QXmlStreamReader::StartElement) continue;
          if (xml.namespaceUri() == kTextNs && xml.name() == QLatin1String("p"))
            paragraphs << paragraphText(xml);
          else
            xml.skipCurrentElement();
        }
        SourceCell c;
        c.text = paragraphs.join(QLatin1Char('\n'));
        bool ok = true;
        if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
            type == QLatin1String("currency")) {
          const double v = ca.value(kOfficeNs, QStringLiteral("value")).toDouble(&ok);
          if (ok) c.value = CellValue::fromNumber(v);
        } else if (type == QLatin1String("date")) {
          const auto v = parseDateValue(ca.value(kOfficeNs, QStringLiteral("date-value")).toString());
          ok = v.has_value();
          if (ok) c.value = CellValue::fromDateSerial(*v);
        } else if (type == QLatin1String("time")) {
          const auto v = parseDuration(ca.value(kOfficeNs, QStringLiteral("time-value")).toString());
          ok = v.has_value();
          if (ok) c.value = CellValue::fromDateSerial(*v);
        } else if (type == QLatin1String("boolean")) {
          c.value = CellValue::fromBool(ca.value(kOfficeNs, QStringLiteral("boolean-value")) == QLatin1String("true"));
        } else if (type == QLatin1String("string")) {
          const auto sv = ca.value(kOfficeNs, QStringLiteral("string-value"));
          c.value = CellValue::fromText(sv.isNull() ? c.text : sv.toString());
        } else if (!c.text.isEmpty()) {
          // No type: an error shown by a formula ("#N/A") or untyped text.
          c.value = c.text.startsWith(QLatin1Char('#')) && ca.hasAttribute(kTableNs, QStringLiteral("formula"))
                        ? CellValue::fromError(c.text)
                        : CellValue::fromText(c.text);
        }
        if (!ok) c.value = CellValue::fromText(c.text);
        if (c.text.isEmpty() && !c.value.isEmpty()) c.text = displayText(c.value);
        if (!c.value.isEmpty()) {
          for (int i = 1; i <= colRepeat && column + i <= kMaxColumns; ++i) rowCells.append({column + i, c});
        }
        column = std::min(column + colRepeat, kMaxColumns);
      }
      if (!rowCells.isEmpty()) {
        auto &sheetCells = cells_[sheet - 1];
        for (int r = firstRow; r < firstRow + repeat && r <= kMaxRows; ++r)
          for (const auto &[col, c] : rowCells) sheetCells.insert(key(r, col), c);
      }
      row = std::min(row + repeat, kMaxRows);
    }
  }
  if (xml.hasError()) {
    if (error) *error = QStringLiteral("content.xml не читается: %1").arg(xml.errorString());
    return false;
  }
  if (sheets_.isEmpty()) {
    if (error) *error = QStringLiteral("в книге нет листов");
    return false;
  }
  for (const PendingName &p : pending) {
    DefinedName n;
    n.name = p.name;
    n.scopeSheet = p.scope;
    n.refersTo = p.address;
    if (p.range) n.area = parseOdsArea(p.address, sheets_);
    names_ << n;
  }
  return true;
}

} // namespace platform::excel
