/*
 * Builds, by load name, the means to write an input file for a load: a DBF table or a spreadsheet
 * workbook made from a list of keys. makeSamples() fills one table whose entries pair a row
 * builder with the writer that dbfSample() or sheetSample() wraps round it, and addBookSamples()
 * adds to the same table. When a sample's `write` runs, the builder turns a SampleRecord and its
 * position into field or cell texts, and the file at the path is replaced. loadSample() creates
 * the table at its first call and hands out pointers into it, so it must not change afterwards.
 * The clinic of sampleContext() is the one that own-clinic records carry, so the two have to be
 * kept in step.
 */
#include "core/testing/LoadSamples.h"

#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/sheet/Workbook.h"

#include <QFile>
#include <QHash>
#include <QMap>

#include <stdexcept>

namespace core::testing {

namespace {

using Values = QMap<QString, QString>;

// A DBF of the given layout, one record per map (a field left out stays
// blank); numbers are set through their text.
void writeDbf(const QString &path, const QStringList &layout, const QList<Values> &records)
{
    // A file left at this path by an earlier sample goes first, so the table is created from
    // nothing; when there is no such file the call just returns false.
    QFile::remove(path);
    platform::dbf::DbfCreator creator;
    creator.addFields(layout);
    if (!creator.create(path))
        throw std::runtime_error("sample DBF not created: " + path.toStdString());
    platform::dbf::DbfTable table;
    // The creator has made only the structure; the records go in through a second object that
    // opens the finished file for itself alone.
    table.open(path, platform::dbf::DbfTable::Access::ReadWrite, platform::dbf::DbfTable::Share::Exclusive);
    for (const Values &record : records) {
        table.append();
        // The map runs in the order of its keys, not of the layout. That does no harm, as a field
        // is found by its name.
        for (auto it = record.begin(); it != record.end(); ++it)
            table.setString(it.key(), it.value());
        table.post();
    }
    table.close();
}

// A sample of a DBF load: the layout and one record made from a sample
// record and its place in the file.
LoadSample dbfSample(QStringList layout, std::function<Values(const SampleRecord &, int)> record,
                     std::function<void(platform::db::Connection &)> prepare = {})
{
    // The writer keeps its own copies of the layout and the row builder, because it is called long
    // after dbfSample() has returned.
    return {[layout, record](const QString &path, const QList<SampleRecord> &records) {
                QList<Values> rows;
                for (int i = 0; i < records.size(); ++i)
                    rows << record(records.at(i), i);
                // The rows are all built before the old file is removed, so a row builder that
                // throws leaves the file at `path` as it was.
                writeDbf(path, layout, rows);
            },
            std::move(prepare)};
}

// KLADR codes: the sample key in the code's digits, current ("00" at the
// sign's place).
QString kladrCode(const QString &key, int length)
{
    // A blank key comes back as it is, without prefix or suffix: padded with zeros it would look
    // like a real code, and the record is meant to have none.
    if (key.trimmed().isEmpty())
        return key;
    // The prefix and suffix take four characters, the key the rest. Key "5" with length 13 is
    // padded to nine digits, "000000005", and gives "6800000000500"; with length 17 it is padded
    // to thirteen. rightJustified() doesn't cut, so a key longer than length - 4 makes a code
    // longer than `length`.
    QString code = QStringLiteral("68") + key.rightJustified(length - 4, QLatin1Char('0')) + QStringLiteral("00");
    return code;
}

// A workbook under one head row, a record a row: `cells` gives each
// record's cells by column.
LoadSample sheetSample(std::function<QMap<int, QString>(const SampleRecord &, int)> cells,
                       std::function<void(platform::db::Connection &)> prepare = {})
{
    // As in dbfSample(), the builder is copied into the writer; here each record is built and
    // written in one pass, and the file appears only at the final Write().
    return {[cells](const QString &path, const QList<SampleRecord> &records) {
                QFile::remove(path);
                platform::sheet::Workbook book;
                // Rows and columns count from 1, so this is cell B1. The head takes row 1, which
                // is why record 0 goes to row 2 (`i + 2`) below.
                book.SetTextRC(1, 2, QStringLiteral("Шапка"));
                for (int i = 0; i < records.size(); ++i) {
                    const QMap<int, QString> row = cells(records.at(i), i);
                    // Only the columns named in the map are written; a gap between them, such as
                    // column 3 in MKB, leaves the cell untouched.
                    for (auto it = row.begin(); it != row.end(); ++it)
                        book.SetTextRC(i + 2, it.key(), it.value());
                }
                QString error;
                // Write() reports failure by its result and a text; it is turned into an exception
                // so that a test can't go on to load a workbook that isn't there.
                if (!book.Write(path, platform::sheet::kFileExcel97, &error))
                    throw std::runtime_error("sample workbook not written: " + error.toStdString());
            },
            std::move(prepare)};
}

// In the builders `r.key` goes to the column that identifies the record, and `i`, the place in the
// file from 0, usually makes the descriptive texts differ. Two records given the same key
// therefore still differ in name, which lets a test tell which of them was loaded. A name inserted
// twice would keep only the later sample.
QHash<QString, LoadSample> makeSamples()
{
    QHash<QString, LoadSample> samples;
    // The insurer's file of the insured refresh: the policy number its key.
    samples.insert(QStringLiteral("INSURED"),
                   dbfSample({"SPOLREF;C;4;0", "SWCONREF;C;4;0", "FIRSTNAME;C;30;0", "NAME;C;30;0", "SECNAME;C;30;0",
                              "SPOLICY;C;10;0", "NPOLICY;C;16;0", "POL;C;1;0"},
                             [](const SampleRecord &r, int i) {
                                 // SPOLREF carries the clinic: "0026" agrees with sampleContext(),
                                 // "0027" marks a record of another clinic. SWCONREF and SECNAME
                                 // are in the layout but not set, so they stay blank.
                                 return Values{{QStringLiteral("SPOLREF"), r.otherClinic ? QStringLiteral("0027") : QStringLiteral("0026")},
                                               {QStringLiteral("FIRSTNAME"), QStringLiteral("Фамилия%1").arg(i)},
                                               {QStringLiteral("NAME"), QStringLiteral("Имя")},
                                               {QStringLiteral("SPOLICY"), QStringLiteral("ЯБ")},
                                               {QStringLiteral("NPOLICY"), r.key},
                                               {QStringLiteral("POL"), QStringLiteral("Ж")}};
                             }));
    // The attached population's full list: the policy its key (no SNILS,
    // no birth date to find a person by otherwise).
    samples.insert(QStringLiteral("FULL"),
                   dbfSample({"SPOLREF;C;4;0", "FIRSTNAME;C;30;0", "NAME;C;30;0", "SPOLICY;C;10;0", "NPOLICY;C;16;0"},
                             [](const SampleRecord &r, int i) {
                                 // The clinic is fixed here: `otherClinic` has no effect on this
                                 // sample.
                                 return Values{{QStringLiteral("SPOLREF"), QStringLiteral("0026")},
                                               {QStringLiteral("FIRSTNAME"), QStringLiteral("Списков%1").arg(i)},
                                               {QStringLiteral("NAME"), QStringLiteral("Имя")},
                                               {QStringLiteral("SPOLICY"), QStringLiteral("ФЛ")},
                                               {QStringLiteral("NPOLICY"), r.key}};
                             }));
    samples.insert(QStringLiteral("KLADR"),
                   dbfSample({"NAME;C;40;0", "SOCR;C;10;0", "CODE;C;13;0", "INDEX;C;6;0", "GNINMB;C;4;0", "UNO;C;4;0",
                              "OCATD;C;11;0", "STATUS;C;1;0"},
                             [](const SampleRecord &r, int i) {
                                 // The key becomes a 13-character code to fill CODE exactly; a
                                 // blank key leaves CODE blank. The other columns of the layout
                                 // that are not named here stay blank too.
                                 return Values{{QStringLiteral("NAME"), QStringLiteral("Пункт %1").arg(i)},
                                               {QStringLiteral("SOCR"), QStringLiteral("г")},
                                               {QStringLiteral("CODE"), kladrCode(r.key, 13)},
                                               {QStringLiteral("STATUS"), QStringLiteral("0")}};
                             }));
    samples.insert(QStringLiteral("KLADRS"),
                   dbfSample({"NAME;C;40;0", "SOCR;C;10;0", "CODE;C;17;0"}, [](const SampleRecord &r, int i) {
                       // The same key gives a longer code than in KLADR, padded to the 17
                       // characters of this CODE column.
                       return Values{{QStringLiteral("NAME"), QStringLiteral("Улица %1").arg(i)},
                                     {QStringLiteral("SOCR"), QStringLiteral("ул")},
                                     {QStringLiteral("CODE"), kladrCode(r.key, 17)}};
                   }));
    samples.insert(QStringLiteral("STAC_OPER_USL"),
                   dbfSample({"USL;C;25;0", "KOD;N;10;0"}, [](const SampleRecord &r, int i) {
                       // KOD comes from the position, not the key: records 0, 1 and 2 get 100, 101
                       // and 102, so it stays unique even when USL repeats.
                       return Values{{QStringLiteral("USL"), r.key}, {QStringLiteral("KOD"), QString::number(100 + i)}};
                   }));
    samples.insert(QStringLiteral("DOLG"),
                   dbfSample({"PRVD;N;4;0", "NAME_VD;C;70;0"}, [](const SampleRecord &r, int i) {
                       // PRVD is a numeric column, so the key of a record for this load should be
                       // digits of at most four places, or blank.
                       return Values{{QStringLiteral("PRVD"), r.key}, {QStringLiteral("NAME_VD"), QStringLiteral("Должность %1").arg(i)}};
                   }));
    samples.insert(QStringLiteral("OTDEL"),
                   dbfSample({"LPU;C;4;0", "KOD;N;4;0", "NAME;C;30;0", "KPROFI;N;4;0"}, [](const SampleRecord &r, int i) {
                       // Both parts matter here: LPU follows `otherClinic` as in INSURED, while
                       // KOD, a numeric column, takes the key.
                       return Values{{QStringLiteral("LPU"), r.otherClinic ? QStringLiteral("0027") : QStringLiteral("0026")},
                                     {QStringLiteral("KOD"), r.key},
                                     {QStringLiteral("NAME"), QStringLiteral("Отделение %1").arg(i)},
                                     {QStringLiteral("KPROFI"), QStringLiteral("7")}};
                   }));
    samples.insert(QStringLiteral("MOFED"),
                   dbfSample({"MCOD;C;10;0", "NAM_MOP;C;250;0", "NAM_MOK;C;250;0", "TF_OKATO;C;5;0"},
                             [](const SampleRecord &r, int i) {
                                 // The key goes into MCOD unchanged, so it may have up to ten
                                 // characters; the long and the short name both carry the
                                 // position.
                                 return Values{{QStringLiteral("MCOD"), r.key},
                                               {QStringLiteral("NAM_MOP"), QStringLiteral("Больница %1").arg(i)},
                                               {QStringLiteral("NAM_MOK"), QStringLiteral("Б%1").arg(i)},
                                               {QStringLiteral("TF_OKATO"), QStringLiteral("69000")}};
                             }));
    // The report table's sheets of books, a record a row from column B.
    samples.insert(QStringLiteral("PR5"), sheetSample([](const SampleRecord &r, int i) {
                       // Column 2 is column B. The last cell is a number written as text with a
                       // decimal comma, so reading it depends on the comma being accepted.
                       return QMap<int, QString>{{2, r.key}, {3, QStringLiteral("A%1").arg(i)},
                                                 {4, QStringLiteral("Услуга %1").arg(i)}, {5, QStringLiteral("1,5")}};
                   }));
    samples.insert(QStringLiteral("MKB"), sheetSample([](const SampleRecord &r, int i) {
                       // The prefix makes a code of the key: "1" becomes "A01". An empty key must
                       // stay empty, since the prefix alone, "A0", would pass for a code.
                       return QMap<int, QString>{{2, QStringLiteral("Класс %1").arg(i)},
                                                 {4, QStringLiteral("Болезнь %1").arg(i)},
                                                 {5, r.key.isEmpty() ? QString() : QStringLiteral("A0") + r.key}};
                   }));
    samples.insert(QStringLiteral("ZM"), sheetSample([](const SampleRecord &r, int) {
                       // The position isn't used: the key in column 3 is all that tells records
                       // apart, so two records with one key are identical rows. The prefix is left
                       // out for an empty key, as in MKB.
                       return QMap<int, QString>{{2, QStringLiteral("7")},
                                                 {3, r.key.isEmpty() ? QString() : QStringLiteral("Препарат ") + r.key},
                                                 {7, QStringLiteral("3")}, {18, QStringLiteral("0")},
                                                 {20, QStringLiteral("0")}, {21, QStringLiteral("0")},
                                                 {22, QStringLiteral("0")}};
                   }));
    samples.insert(QStringLiteral("PR1"), sheetSample([](const SampleRecord &r, int i) {
                       // Here the name stands in column 2 and the key after it in column 3, the
                       // reverse of the neighbouring PR samples.
                       return QMap<int, QString>{{2, QStringLiteral("Врач %1").arg(i)}, {3, r.key}};
                   }));
    samples.insert(QStringLiteral("PR2"), sheetSample([](const SampleRecord &r, int i) {
                       // Columns 3 and 4 get a pair of numbers from the position: record 0 has 2
                       // and 3, record 1 has 4 and 5. The pairs follow on from each other and no
                       // number comes twice.
                       return QMap<int, QString>{{2, r.key}, {3, QString::number(i * 2 + 2)},
                                                 {4, QString::number(i * 2 + 3)}, {5, QStringLiteral("Раздел %1").arg(i)}};
                   }));
    samples.insert(QStringLiteral("PR3"), sheetSample([](const SampleRecord &r, int i) {
                       // Columns 3 and 5 are the same in each record; only the key and the name in
                       // column 4 vary.
                       return QMap<int, QString>{{2, r.key}, {3, QStringLiteral("3")},
                                                 {4, QStringLiteral("Фактор %1").arg(i)}, {5, QStringLiteral("4.1")}};
                   }));
    // The register's sheet of work places: code in column 4, name in 9.
    samples.insert(QStringLiteral("WORKING_PLACES"), sheetSample([](const SampleRecord &r, int i) {
                       // Column 2 is the position padded with zeros to eight digits behind a fixed
                       // prefix, so record 3 gets "6800000003". It is filled even when the key in
                       // column 4 is blank.
                       return QMap<int, QString>{{2, QStringLiteral("68%1").arg(i, 8, 10, QLatin1Char('0'))},
                                                 {4, r.key},
                                                 {5, QStringLiteral("68")},
                                                 {9, QStringLiteral("Место %1").arg(i)}};
                   }));
    // Comes last, so a name that addBookSamples() also inserts would take the place of the one
    // above.
    addBookSamples(samples);
    return samples;
}

} // namespace

// The way in for other sources to writeDbf(), which is local to this one. It replaces a file
// already at `path` and throws std::runtime_error when the table can't be created.
void writeSampleDbf(const QString &path, const QStringList &layout, const QList<QMap<QString, QString>> &records)
{
    writeDbf(path, layout, records);
}

LoadContext sampleContext()
{
    // The clinic is given both as text and as a number, and the text has to match the "0026" of
    // the samples above; otherwise their own-clinic records would count as another clinic's.
    return LoadContext{QStringLiteral("0026"), 26, QDate(2024, 6, 1), {}};
}

const LoadSample *loadSample(const QString &loadName)
{
    // Built once, at the first call, and const from then on. That keeps the pointers returned
    // below valid until the program ends, and callers must not delete them.
    static const QHash<QString, LoadSample> samples = makeSamples();
    // constFind() doesn't add an entry for an unknown name, so the lookup can answer nullptr
    // without touching the shared table.
    const auto it = samples.constFind(loadName);
    return it == samples.constEnd() ? nullptr : &it.value();
}

} // namespace core::testing
