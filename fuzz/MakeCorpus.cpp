// Writes the seed corpora of the fuzz targets under the folder given
// (fuzz/corpus): small, valid files made by our own writers and by hand, so
// the fuzzers start from every structure the readers know.
#include "platform/excel/testing/TestWorkbooks.h"
#include "platform/db/DataPacket.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookStore.h"
#include "platform/zip/ZipWriter.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

using namespace platform;

namespace {

// Output folder. main sets it from the command line before the first make function runs, because
// put resolves its paths against it and makeVts reads a finished seed back from it.
QDir root;

// Writes one seed as root/target/name. A file of that name is replaced, while seeds with other
// names left from an earlier run stay where they are. A failure ends the whole program through
// qFatal, so a half-written corpus is not mistaken for a finished one.
void put(const QString &target, const QString &name, const QByteArray &bytes)
{
    // The result is not looked at: if the folder could not be made, the open below fails and
    // reports the path.
    root.mkpath(target);
    QFile f(root.filePath(target + u'/' + name));
    // write returns the number of bytes taken, or -1 on an error, so comparing it with the size
    // catches both a short write and a failed one.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(f.fileName()));
}

// Reads a whole scratch file back, so that seeds whose writers work on a path can go through put
// like the ones built in memory. An empty file gives an empty array; a file that cannot be opened
// ends the program.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// The texts are written out by hand, with explicit line ends and raw bytes, so each seed holds
// exactly the odd forms meant for it.
void makeIni()
{
    // The ordinary case: two sections with CRLF ends, keys that contain a dot, values that are
    // comma lists, and a comment line last.
    put("ini", "vexa.ini",
        "[CONNECTION]\r\nDB_PCName=localhost\r\nDB_Path=C:\\DB\\MAIN.FDB\r\nPASSWORD=HEX:1F2E3D\r\n\r\n"
        "[GRIDS]\r\ngPatients.FAM=0,120,1\r\ngPatients.IM=1,80,0\r\n; comment\r\n");
    // Number forms and their limits: decimal, negative, hexadecimal with $ and with 0x. -$80000000
    // is -2147483648, the lowest signed 32-bit value; $FFFFFFFF is 4294967295, which fits 32 bits
    // only unsigned; 99999999999 fits neither way. [n] with DEC repeats [N] with dec in the other
    // case, with 13 against 12, and [Empty] has no keys.
    put("ini", "numbers.ini",
        "[N]\r\ndec=12\r\nneg=-5\r\ndollar=$1F\r\nhex=0x1f\r\nmin=-$80000000\r\nall=$FFFFFFFF\r\n"
        "big=99999999999\r\n[n]\r\nDEC=13\r\n[Empty]\r\n");
    // Broken structure: a key before any section, a header without its bracket, a value with a
    // second equals sign, an empty key, an empty section name, and a key and value of bytes that
    // are not valid UTF-8. Bare LF ends are mixed with one CRLF.
    put("ini", "odd.ini", "no section=1\n[Unclosed\nkey = value with = sign \n=novalue\n[]\n\xc0\xc1\xc2=\xe0\xe1\r\n");
}

// Builds two tables in the scratch folder and copies their bytes to the corpus. The creator makes
// the file with its structure, then DbfTable opens that same file to fill it, so the create has to
// succeed first.
void makeDbf(const QString &scratch)
{
    const QString path = scratch + "/PEOPLE.DBF";
    dbf::DbfCreator creator;
    // A DBF header carries the date of its last update. A fixed one, set on the creator and again
    // on the table, keeps that date from following the day of the run.
    creator.setUpdateDate(QDate(2024, 3, 5));
    // Each field is given as name;type;width;decimals, so SUM;N;10;2 is a number ten characters
    // wide with two digits after the point.
    creator.addFields({"FAM;C;20;0", "SUM;N;10;2", "CNT;N;5;0", "DR;D;8;0", "OK;L;1;0"});
    if (!creator.create(path))
        qFatal("DBF: %s", qPrintable(creator.lastError().message()));
    {
        dbf::DbfTable t;
        t.setUpdateDate(QDate(2024, 3, 5));
        t.open(path);
        const QStringList names = {QStringLiteral("Иванов"), QStringLiteral("Ёлкин"), QStringLiteral("Петров")};
        for (int i = 0; i < names.size(); ++i) {
            t.append();
            t.setString("FAM", names[i]);
            // Gives -12.345, -24.69 and -37.035. The field keeps two decimals, so the first and
            // third values have a digit more than it can hold.
            t.setFloat("SUM", -12.345 * (i + 1));
            t.setInteger("CNT", i);
            // Day, month and year move together: 1 January 1990, 2 February 1991, 3 March 1992.
            t.setDate("DR", QDate(1990 + i, 1 + i, 1 + i));
            t.setBool("OK", i % 2 == 0);
        }
        t.post();
        // The cursor stands on the last appended record after the loop, so it goes back to the
        // first one before the delete. The seed thus has a deletion ahead of its other records.
        t.first();
        t.deleteRecord();
        t.close();
    }
    put("dbf", "people.dbf", fileBytes(path));

    // One field of each width extreme, no records.
    const QString wide = scratch + "/WIDE.DBF";
    dbf::DbfCreator c2;
    c2.setUpdateDate(QDate(2024, 3, 5));
    // The number is 20 wide with 18 decimals: with the point counted, one place is left before it.
    // T is a long text field, and F is a single character.
    c2.addFields({"T;C;254;0", "N;N;20;18", "F;F;1;0"});
    if (!c2.create(wide))
        qFatal("DBF: %s", qPrintable(c2.lastError().message()));
    put("dbf", "wide.dbf", fileBytes(wide));
}

// Makes two archives with our own writer, one per compression setting, each through a scratch file
// because ZipWriter works on a path.
void makeZip(const QString &scratch)
{
    // Twenty rows with ID 0 to 19 give a repetitive text that compresses well. The prolog names
    // windows-1251, yet the bytes are plain ASCII, so they read the same in either encoding.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ROWDATA>\r\n";
    for (int i = 0; i < 20; ++i)
        xml += "<ROW ID=\"" + QByteArray::number(i) + "\"/>\r\n";
    xml += "</ROWDATA>\r\n";
    // Writes the named archive with the given level and members, then puts its bytes under the
    // same name. It captures the scratch path by reference and is used only inside this function.
    const auto write = [&](const QString &name, int level, const QList<QPair<QString, QByteArray>> &members) {
        const QString path = scratch + u'/' + name;
        zip::ZipWriter w(path);
        w.setLevel(level);
        for (const auto &[member, data] : members)
            w.addData(member, data);
        const zip::ZipResult r = w.write();
        if (!r)
            qFatal("ZIP: %s", qPrintable(r.message()));
        put("zip", name, fileBytes(path));
    };
    write("deflated.zip", 9, {{"tree.xml", xml}, {QStringLiteral("Справочник.xml"), xml.left(60)}});
    // Level 0 goes with a member inside a folder and a member of no bytes at all, so the sizes 7
    // and 0 both occur.
    write("stored.zip", 0, {{"a/b.txt", "payload"}, {"empty.txt", QByteArray()}});
}

// Scripts for splitting SQL into statements; what matters in them is where a terminator stands and
// whether it counts.
void makeSqlsplit()
{
    // Semicolons stand in a block comment, a line comment, a string with a doubled quote and a
    // double-quoted text, none of which ends a statement. Under SET TERM ^ the semicolons of the
    // procedure body no longer do either, and a ^ sits in a comment there. The last DELETE has no
    // terminator, so the end of the text has to close it.
    put("sqlsplit", "script.sql",
        "SET SQL DIALECT 3;\nSET NAMES WIN1251;\n/* header; with ; */\n-- a comment;\n"
        "CREATE TABLE T (ID INTEGER, NAME VARCHAR(20));\n"
        "INSERT INTO T VALUES (1, 'a;b''c');\nINSERT INTO \"T\" VALUES (2, \"Q;\");\n"
        "SET TERM ^ ;\nCREATE PROCEDURE P AS\nBEGIN\n  EXIT; -- ^ here\nEND^\nSET TERM ; ^\n"
        "COMMIT WORK;\nSET GENERATOR G TO 5;\nDELETE FROM T");
    // The literal is given as byte escapes, so the encoding of this source file has no part in
    // what is written. The bytes are not valid UTF-8.
    put("sqlsplit", "cp1251.sql", "INSERT INTO T VALUES ('\xcf\xf0\xe8\xe2\xe5\xf2');\nROLLBACK;\n");
    // A terminator of two characters, then a lower-case set term whose new terminator ; is
    // followed by the old !! without a space between.
    put("sqlsplit", "longterm.sql", "SET TERM !! ;\nSELECT 1 FROM RDB$DATABASE!!\nset term ;!!\n");
}

// A schedule script as the export writes it: one element with a booked slot.
const char *const kScheduleScript =
        "INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET) VALUES (1,5,0,1)\r\n"
        "A\r\n"
        "INSERT INTO SCHEDULE_DETAIL (ID_ELEMENT,WORK_DATE, START_TIME, END_TIME, RESERVED, FORE, ID_PATIENT, "
        "ID_USER, BLOCKED, INTERNET) VALUES (1,'2024-03-05','09:00:00.0000','09:15:00.0000',0,1,7,null,0,1)\r\n"
        "E\r\n"
        "SET GENERATOR GEN_SCHEDULE_MASTER_ID TO 1\r\n";
// The same frame with no element: both markers, nothing between them, and the generator at 0.
// makeLoads uses it as well, so a change here alters the seeds of two targets.
const char *const kEmptyScheduleScript = "A\r\nE\r\nSET GENERATOR GEN_SCHEDULE_MASTER_ID TO 0\r\n";

// Seeds for the schedule script reader alone; makeLoads writes the same two scripts again for the
// loads target.
void makeScheduleScript()
{
    put("schedscript", "raspis.txt", kScheduleScript);
    put("schedscript", "empty.txt", kEmptyScheduleScript);
    // Statements unlike the export's: a DELETE, a subquery where a number belongs, a quoted text
    // with a doubled quote in SUBJ_KIND, and a generator value of twenty nines, beyond even an
    // unsigned 64-bit integer. There are no A and E markers, and the text ends in non-UTF-8 bytes
    // without a line break.
    put("schedscript", "hostile.txt",
        "DELETE FROM PATIENT\n"
        "INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET) VALUES (1,(SELECT 1),'x''y',1)\n"
        "SET GENERATOR GEN_SCHEDULE_MASTER_ID TO 99999999999999999999\n\xcf\xf0\xe8");
}

// Makes the same kind of small book in three formats, and one more ODS with styles and errors. It
// has to run before makeVts, which loads styled.ods from the corpus folder.
void makeWorkbook(const QString &scratch)
{
    using namespace excel_test;
    // Each cell is row, column and value, counted from zero, so {2, 1} is B3. The values cover
    // text, a whole number, a fraction and a date, and the same list also fills the XLS below.
    const QList<Cell> cells = {{0, 0, QStringLiteral("Код")}, {0, 1, QStringLiteral("Название")},
                               {1, 0, 12.0}, {1, 1, QStringLiteral("Аспирин")}, {2, 0, 12.5},
                               {2, 1, QDate(2024, 3, 5)}};
    const QString xlsx = scratch + "/book.xlsx";
    // The named range A1:B3 covers exactly the six cells above: two columns by three rows.
    if (!writeXlsx(xlsx, cells, {{QStringLiteral("Импорт"), QStringLiteral("='Лист1'!$A$1:$B$3")}}))
        qFatal("xlsx");
    put("workbook", "book.xlsx", fileBytes(xlsx));

    // The repeat counts make one cell element stand for four: two columns by two rows of the same
    // date. With the first row the sheet is two columns by three rows, which is the named range
    // A1:B3 below.
    const QString ods = scratch + "/book.ods";
    const QString rows =
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Код</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"12\"><text:p>12</text:p></table:table-cell>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"2\" "
        "office:value-type=\"date\" office:date-value=\"2024-03-05\"><text:p>05.03.24</text:p></table:table-cell>"
        "</table:table-row>";
    // The sheet name has a space, so both addresses quote it, as ODS addresses require.
    if (!writeOds(ods, odsContent(rows, "<table:named-range table:name=\"Импорт\" "
                                        "table:base-cell-address=\"$'Лист 1'.$A$1\" "
                                        "table:cell-range-address=\"$'Лист 1'.$A$1:.$B$3\"/>")))
        qFatal("ods");
    put("workbook", "book.ods", fileBytes(ods));

    // Data styles with sections and colours, and formula results the office
    // records as errors.
    const QByteArray styled =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">"
        "<office:automatic-styles>"
        "<number:number-style style:name=\"N4P0\" style:volatile=\"true\"><number:number number:decimal-places=\"2\" "
        "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>"
        "<number:number-style style:name=\"N4\"><style:text-properties fo:color=\"#ff0000\"/><number:text>-</number:text>"
        "<number:number number:decimal-places=\"2\" number:min-integer-digits=\"1\" number:grouping=\"true\"/>"
        "<style:map style:condition=\"value()&gt;=0\" style:apply-style-name=\"N4P0\"/></number:number-style>"
        "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N4\"/>"
        "</office:automatic-styles>"
        "<office:body><office:spreadsheet><table:table table:name=\"Лист 1\"><table:table-row>"
        "<table:table-cell table:style-name=\"ce1\" office:value-type=\"float\" office:value=\"-1234.5\">"
        "<text:p>-1 234,50</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=NA()\" office:value-type=\"string\" office:string-value=\"\" "
        "calcext:value-type=\"error\"><text:p>#N/A</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=IFERROR([.B1];0)\" office:value-type=\"float\" office:value=\"0\" "
        "calcext:value-type=\"float\"><text:p>0</text:p></table:table-cell>"
        "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
    // In this book style N4 passes values of zero or more to N4P0 through its map, so -1234.5
    // stays with N4: red, with the minus as literal text. The second cell has the value type
    // string with empty text, and only calcext:value-type marks it as an error. The third catches
    // that error through IFERROR and holds 0.
    const QString styledOds = scratch + "/styled.ods";
    // The mimetype member is listed first, the place the ODF package format gives it, so a reader
    // can tell the type from the start of the file.
    if (!writeZip(styledOds, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                              {QStringLiteral("content.xml"), styled}}))
        qFatal("styled ods");
    put("workbook", "styled.ods", fileBytes(styledOds));

    // The XLS is put together in memory, so unlike the other books it needs no scratch file: the
    // workbook stream is built first and then wrapped in the compound file.
    XlsSheet sheet{QStringLiteral("Лист1"), cells};
    XlsName name;
    name.name = QStringLiteral("Импорт");
    // Counted from zero like the cells, so row 2 and column 1 are B3, the same corner as in the
    // other two formats. The first corner is left at its default.
    name.lastRow = 2;
    name.lastColumn = 1;
    put("workbook", "book.xls", compoundFile(biffWorkbookStream({sheet, XlsSheet{QStringLiteral("Справка"), {}}}, {name})));
}

// Seeds in the store's own format. The first two books are built here; the third is loaded from
// the ODS that makeWorkbook has already put under root.
void makeVts()
{
    sheet::Workbook wb;
    // Sheets, rows and columns are counted from one here, unlike the zero-based cells of
    // makeWorkbook: the sheets are 1 and 2, and (2, 1) is A2. The RC calls name no sheet, so each
    // SetSheet decides where the following ones go.
    wb.SetNumSheets(2);
    wb.SetSheetName(1, QStringLiteral("Отчёт"));
    wb.SetSheet(1);
    wb.SetTextRC(1, 1, QStringLiteral("Итого"));
    wb.SetNumberRC(2, 1, 12.5);
    wb.SetNumberRC(3, 1, 7);
    // With A2 = 12.5 and A3 = 7 this comes to 39, so the IF below it, which tests A4 > 10, takes
    // its first branch. One formula therefore depends on the result of another.
    wb.SetFormulaRC(4, 1, QStringLiteral("SUM(A2:A3)*2"));
    wb.SetFormulaRC(5, 1, QStringLiteral("IF(A4>10,\"много\",\"мало\")"));
    wb.SetSheet(2);
    wb.SetTextRC(1, 1, QStringLiteral("второй"));
    put("vts", "book.vts", sheet::WorkbookStore::write(wb));
    // A book straight from its constructor, with nothing set, gives the smallest output the store
    // writes.
    sheet::Workbook empty;
    put("vts", "empty.vts", sheet::WorkbookStore::write(empty));

    // Formulas we do not compute, kept with their results.
    sheet::Workbook foreign;
    // Read reports the kind of file through this argument; the value is not needed here.
    int type = 0;
    // Fails unless makeWorkbook has run before in this process or an earlier run left the file in
    // the same folder.
    if (!foreign.Read(root.filePath(QStringLiteral("workbook/styled.ods")), type))
        qFatal("foreign vts");
    put("vts", "foreign.vts", sheet::WorkbookStore::write(foreign));
}

} // namespace

// The loads target: the federal file of medical organisations (whole, with
// a record the database refuses, with none, with a blank one), every
// reference book's file, the posts, departments, tariffs and KSG groups,
// the KLADR files, the operation codes, the insurer's file and the full
// list (whole, a record without its key, a key twice)
// and schedule files
// (whole, cut before its end, a generator below its keys, of the export's
// markers or generator line alone).
void makeLoads(const QString &scratch)
{
    struct Mo
    {
        // The values of one record in the order of the fields MCOD, NAM_MOP, NAM_MOK and TF_OKATO.
        // They are UTF-8 literals, turned into QString when the record is filled.
        const char *kod, *namep, *namek, *okato;
    };
    // Builds one table of this fixed structure from the records, one post per record, and puts it
    // under the lower-case name: F003.DBF becomes loads/f003.dbf. An empty list still gives a
    // valid file with its header and fields.
    const auto f003 = [&](const QString &name, const QList<Mo> &records) {
        const QString path = scratch + u'/' + name;
        dbf::DbfCreator creator;
        creator.setUpdateDate(QDate(2024, 3, 5));
        creator.addFields({"MCOD;C;10;0", "NAM_MOP;C;250;0", "NAM_MOK;C;250;0", "TF_OKATO;C;5;0"});
        if (!creator.create(path))
            qFatal("DBF: %s", qPrintable(creator.lastError().message()));
        dbf::DbfTable t;
        t.setUpdateDate(QDate(2024, 3, 5));
        t.open(path);
        for (const Mo &m : records) {
            t.append();
            t.setString("MCOD", QString::fromUtf8(m.kod));
            t.setString("NAM_MOP", QString::fromUtf8(m.namep));
            t.setString("NAM_MOK", QString::fromUtf8(m.namek));
            t.setString("TF_OKATO", QString::fromUtf8(m.okato));
            t.post();
        }
        // The table object lives on to the end of the lambda, so it is closed explicitly before
        // its file is read back.
        t.close();
        put("loads", name.toLower(), fileBytes(path));
    };
    f003("F003.DBF", {{"690001", "Городская больница №1", "ГБ1", "69000"}, {"690002", "Областная больница", "ОБ", "69000"}});
    // The same MCOD stands twice with different names, so the two records clash on the key alone.
    f003("F003_DUP.DBF", {{"690001", "Городская больница №1", "ГБ1", "69000"}, {"690001", "Двойник", "Д", "69000"}});
    f003("F003_EMPTY.DBF", {});
    // One record whose four fields are all blank, which is not the same as the file with no
    // records above it.
    f003("F003_BLANK.DBF", {{"", "", "", ""}});
    // Reference books: a whole one, one with a record without its key, one
    // with a key twice.
    const auto book = [&](const QString &name, const QStringList &layout, const QList<QStringList> &records) {
        // Does what the lambda above does, but for any structure: layout gives the fields, and
        // each record lists its values in the same order. Seeds differ by file name, so two calls
        // with one name would leave only the later file.
        const QString path = scratch + u'/' + name;
        dbf::DbfCreator creator;
        creator.setUpdateDate(QDate(2024, 3, 5));
        creator.addFields(layout);
        if (!creator.create(path))
            qFatal("DBF: %s", qPrintable(creator.lastError().message()));
        dbf::DbfTable t;
        t.setUpdateDate(QDate(2024, 3, 5));
        t.open(path);
        for (const QStringList &values : records) {
            t.append();
            // Values go to fields by position, the name being the part of the layout entry before
            // the first semicolon. A record shorter than the layout leaves its remaining fields
            // unset; one longer than the layout would index past its end. Numbers and dates are
            // passed as text too, dates as year, month, day: 20240101.
            for (int i = 0; i < values.size(); ++i)
                t.setString(layout.at(i).section(u';', 0, 0), values.at(i));
            t.post();
        }
        t.close();
        put("loads", name.toLower(), fileBytes(path));
    };
    // The KLADR files and the operation codes: whole, with nothing current,
    // a record without its code, a code twice.
    const QStringList kladr{"NAME;C;40;0", "SOCR;C;10;0", "CODE;C;13;0", "INDEX;C;6;0", "GNINMB;C;4;0",
                            "UNO;C;4;0", "OCATD;C;11;0", "STATUS;C;1;0"};
    book("KLADR.DBF", kladr, {{"Тамбов", "г", "6800000100000"}, {"Мичуринск", "г", "6800000200000"}});
    // The code differs from the current one above only in its last two digits, 51 in place of 00.
    // In KLADR codes 00 there marks a current entry, so this file has none.
    book("KLADR_OLD.DBF", kladr, {{"Бывший", "г", "6800000100051"}});
    book("KLADR_NOKEY.DBF", kladr, {{"Тамбов", "г", "6800000100000"}, {"Без кода", "г", ""}});
    book("KLADR_DUP.DBF", kladr, {{"Тамбов", "г", "6800000100000"}, {"Двойник", "г", "6800000100000"}});
    const QStringList streets{"NAME;C;40;0", "SOCR;C;10;0", "CODE;C;17;0"};
    // A street code starts with the first 11 digits of its town's code. Both begin with
    // 68000001000, as the first town of KLADR.DBF does.
    book("KLDRS.DBF", streets, {{"Мира", "ул", "68000001000000100"}, {"Ленина", "ул", "68000001000000200"}});
    // The two records are equal in every field, while the town duplicate above differs in its
    // name.
    book("KLDRS_DUP.DBF", streets, {{"Мира", "ул", "68000001000000100"}, {"Мира", "ул", "68000001000000100"}});
    const QStringList operations{"USL;C;25;0", "KOD;N;10;0"};
    book("OPERUSL.DBF", operations, {{"A16.20.037", "101"}, {"A16.20.038", "102"}});
    book("OPERUSL_NOKEY.DBF", operations, {{"A16.20.037", "101"}, {"", "102"}});
    // The repeated USL comes with two different KOD values, 101 and 103, so the records contradict
    // each other.
    book("OPERUSL_DUP.DBF", operations, {{"A16.20.037", "101"}, {"A16.20.037", "103"}});
    // The insurer's file of the insured refresh (clinic 0026): whole, a
    // record without its policy, a policy twice, another clinic's only.
    const QStringList insurer{"SPOLREF;C;4;0", "SWCONREF;C;4;0", "FIRSTNAME;C;30;0", "NAME;C;30;0", "SECNAME;C;30;0",
                              "DATEBDAY;D;8;0", "SPOLICY;C;10;0", "NPOLICY;C;16;0", "DPOLICY;D;8;0", "POL;C;1;0",
                              "NPREF;N;10;0", "STRETREF;N;10;0", "HOUSE;N;4;0", "STATUS;C;2;0"};
    // The clinic stands in SPOLREF in the first record and in SWCONREF in the second. The second
    // also has no policy series, only a number, and stops after POL, so its last four fields stay
    // unset. In this layout FIRSTNAME takes the family name and NAME the given name.
    book("INSUR.DBF", insurer,
         {{"0026", "", "Орлов", "Пётр", "Иванович", "19700101", "ЯБ", "123456", "20200101", "М", "1", "2", "3", "5"},
          {"", "0026", "Соколова", "Анна", "", "19800203", "", "77654321", "20100101", "Ж"}});
    // The second record still has its policy series; it is the number, NPOLICY, that is blank.
    book("INSUR_NOKEY.DBF", insurer, {{"0026", "", "Орлов", "Пётр", "", "19700101", "ЯБ", "123456"},
                                      {"0026", "", "Без", "Полиса", "", "19700101", "ЯБ", ""}});
    // Series and number are the same in both records and only the family name differs.
    book("INSUR_DUP.DBF", insurer, {{"0026", "", "Орлов", "Пётр", "", "19700101", "ЯБ", "123456"},
                                    {"0026", "", "Двойник", "Пётр", "", "19700101", "ЯБ", "123456"}});
    // Neither clinic field holds 0026, so the file is well formed but has no record of that
    // clinic.
    book("INSUR_OTHER.DBF", insurer, {{"0027", "0028", "Чужой", "Пётр", "", "19700101", "ЯБ", "123456"}});
    // The full list of the attached population: whole (by policy, by SNILS,
    // by name and birth date), a record with no key at all, a person twice.
    const QStringList full{"SPOLREF;C;4;0", "FIRSTNAME;C;30;0", "NAME;C;30;0", "SECNAME;C;30;0", "DATEBDAY;D;8;0",
                           "SPOLICY;C;10;0", "NPOLICY;C;16;0", "SNILS;C;14;0", "CMOCOD;N;5;0", "POL;C;1;0"};
    // Each record can be told by one means only: the first by policy, the second by SNILS with its
    // dashes and space, which fills the 14 characters exactly, and the third by names and birth
    // date, with no clinic or insurer code either.
    book("FULL.DBF", full,
         {{"0026", "Орлов", "Пётр", "", "19700101", "ЯБ", "123456", "", "5", "М"},
          {"0026", "Снилсов", "Иван", "", "19710101", "", "", "111-222-333 44", "5", "М"},
          {"", "Именов", "Пётр", "Ильич", "19800517", "", "", "", "", "М"}});
    // The second record carries the clinic and nothing else: no names, no birth date, no policy,
    // no SNILS.
    book("FULL_NOKEY.DBF", full, {{"0026", "Орлов", "Пётр", "", "19700101", "ЯБ", "123456"}, {"0026", "", "", ""}});
    book("FULL_DUP.DBF", full, {{"0026", "Орлов", "Пётр", "", "19700101", "ЯБ", "123456"},
                                {"0026", "Двойник", "Пётр", "", "19700101", "ЯБ", "123456"}});
    const QStringList lekPath{"ID;N;5;0", "NAME_RUS;C;100;0"};
    book("LEK_PATH.DBF", lekPath, {{"1", "Внутрь"}, {"2", "Внутривенно"}});
    book("LEK_PATH_NOKEY.DBF", lekPath, {{"1", "Внутрь"}, {"", "Без кода"}});
    book("LEK_PATH_DUP.DBF", lekPath, {{"1", "Внутрь"}, {"1", "Двойник"}});
    const QStringList v024{"IDDKK;C;10;0", "DKKNAME;C;254;0", "DATEBEG;D;8;0", "DATEEND;D;8;0"};
    book("V024.DBF", v024, {{"sh001", "Схема"}, {"sh002", "Другая"}});
    // The record without a code stands alone here, while most of the other files of this kind put
    // it beside a good one.
    book("V024_NOKEY.DBF", v024, {{"", "Без кода"}});
    book("V024_DUP.DBF", v024, {{"sh001", "Схема"}, {"sh001", "Двойник"}});
    const QStringList ksguk{"COD_KSG;C;20;0", "DAT;D;8;0", "UK;N;13;2", "MKB;C;150;0", "USL;C;150;0",
                            "WID;N;2;0", "POL;N;1;0", "COD_VMP;C;10;0", "DAT_END;D;8;0", "LPU;C;50;0"};
    // Both records are the same in code, date and value, so this one seed stands for the repeated
    // row and has no separate duplicate file.
    book("KSGUK.DBF", ksguk, {{"st1", "20240101", "1.15"}, {"st1", "20240101", "1.15"}});
    const QStringList profilk{"KOD;N;4;0", "NAME;C;60;0", "IDPK;C;10;0"};
    book("PROFILK.DBF", profilk, {{"30", "Хирургический", "70"}, {"31", "Терапевтический", "71"}});
    book("PROFILK_NOKEY.DBF", profilk, {{"30", "Хирургический", "70"}, {"", "Без кода", "71"}});
    // KOD repeats while IDPK differs, 70 and 71, so only the first column clashes.
    book("PROFILK_DUP.DBF", profilk, {{"30", "Хирургический", "70"}, {"30", "Двойник", "71"}});
    // The posts, the inpatient departments, the tariffs and the KSG groups:
    // a whole one and one with a record without its key or a key twice.
    const QStringList posts{"PRVD;N;4;0", "NAME_VD;C;70;0"};
    book("DOLG.DBF", posts, {{"11", "Хирург"}, {"12", "Окулист"}});
    book("DOLG_DUP.DBF", posts, {{"11", "Хирург"}, {"11", "Двойник"}});
    const QStringList departments{"LPU;C;4;0", "KOD;N;4;0", "NAME;C;30;0", "KPROFI;N;4;0"};
    book("OTDELS.DBF", departments, {{"0026", "3", "Хирургия", "7"}, {"0026", "4", "Терапия", "8"}});
    book("OTDELS_NOKEY.DBF", departments, {{"0026", "3", "Хирургия", "7"}, {"0026", "", "Без кода", "8"}});
    const QStringList tarifs{"LPU;C;5;0", "OTDEL;N;4;0", "SPEC;N;4;0", "WID;N;4;0", "DAT;D;8;0", "DAY_PRICE;N;12;2",
                             "MTR_PRICE;N;12;2", "COD_VMP;C;12;0", "MO_PRIK;C;12;0", "VIDPA;C;3;0", "TARIF_TYPE;N;2;0",
                             "VMP_GR;N;3;0", "MKB1;C;254;0"};
    // One value for each of the 13 fields above, in their order. Adding or moving a field there
    // means changing this list too.
    const QStringList tariff{"0026", "10", "27", "1", "20240101", "150.50", "0", "VMP1", "MO7", "2", "0", "0", "I10"};
    QStringList other = tariff;
    // The copy gets its own data on this write, so tariff stays as it was. The two records now
    // differ in OTDEL alone, 10 and 11, which is what tells them apart in the whole file; the
    // duplicate file uses tariff twice.
    other[1] = "11";
    book("TARIFS.DBF", tarifs, {tariff, other});
    book("TARIFS_DUP.DBF", tarifs, {tariff, tariff});
    const QStringList services{"COD_USL;C;30;0", "DAT;D;8;0", "PRICE;N;12;2", "MTR_PRICE;N;12;2", "LPUREF;C;5;0",
                               "OKATO_MP;C;10;0", "KOD_TAR;N;5;0", "BASE_PRICE;N;12;2"};
    book("PRSKCENA.DBF", services, {{"A01", "20240301", "10.00", "0", "0026", "45000", "3", "0"},
                                    {"A02", "20240301", "12.00", "0", "0026", "45000", "3", "0"}});
    // Same rows as in the whole file, with the service code of the second one blank.
    book("PRSKCENA_NOKEY.DBF", services, {{"A01", "20240301", "10.00", "0", "0026", "45000", "3", "0"},
                                          {"", "20240301", "12.00", "0", "0026", "45000", "3", "0"}});
    const QStringList dispanserisation{"LPU;C;5;0", "DD_TYPE;N;3;0", "DD_STAGE;N;2;0", "DAT;D;8;0", "DAY_PRICE;N;12;2",
                                       "DD_POL;C;1;0", "DD_VOZR;N;4;0", "COD_USL;C;30;0", "OB_TYPE;C;4;0",
                                       "GR_OBSL;N;3;0", "OTDEL;N;4;0", "IS_VIH;N;1;0"};
    book("TAR_DD.DBF", dispanserisation, {{"0026", "1", "1", "20240101", "700", "М", "40", "B04", "1", "2", "5", "1"},
                                          {"0026", "2", "1", "20240101", "800", "Ж", "40", "B04", "1", "2", "5", "1"}});
    const QStringList standards{"LPU;C;5;0", "KOD;C;16;0", "DAT;D;8;0", "DAY_PRICE;N;12;2", "FF1_PRICE;N;12;2"};
    book("TAR_STND.DBF", standards, {{"0026", "S1", "20240101", "1.25", "2"}, {"0026", "S2", "20240101", "1.50", "2"}});
    const QStringList ksg{"COD_KSG;C;15;0", "NAME;C;200;0", "PK;N;8;3", "DAT;D;8;0"};
    book("KSG.DBF", ksg, {{"st01", "Группа", "1.5", "20230101"}, {"st02", "Другая", "0.8", "20230101"}});
    // Code and date agree in both rows while name and coefficient differ.
    book("KSG_DUP.DBF", ksg, {{"st01", "Группа", "1.5", "20230101"}, {"st01", "Двойник", "0.8", "20230101"}});
    // The other reference books, the materials' and diagnostics' tariffs,
    // the MRT tariffs: one whole file each.
    const QStringList v022{"IDMPAC;C;10;0", "MPACNAME;C;200;0", "DATEBEG;D;8;0", "DATEEND;D;8;0"};
    book("V022.DBF", v022, {{"1", "Модель", "20200101", "20250101"}, {"2", "Другая", "20200101", "20250101"}});
    const QStringList v034{"UNITCODE;C;10;0", "UNITMEASUR;C;60;0", "SHORTTITLE;C;20;0", "DATEBEG;D;8;0",
                           "DATEEND;D;8;0"};
    // The rows give three of the five fields, so both dates stay blank.
    book("V034.DBF", v034, {{"1", "Грамм", "г"}, {"2", "Литр", "л"}});
    const QStringList v032{"SCHEDRUGGR;C;10;0", "NAME;C;60;0", "SCHEMCODE;C;10;0", "DATEEND;D;8;0"};
    book("V032.DBF", v032, {{"g1", "Группа", "sh1"}, {"g2", "Другая", "sh2"}});
    const QStringList implants{"ID;N;8;0", "RZN;N;8;0", "PARENT;N;8;0", "NAME;C;60;0"};
    // The second record names the first as its PARENT, and the first has 0 there, so the file
    // holds a small tree of two levels.
    book("IMPL_DEV.DBF", implants, {{"1", "100", "0", "Имплант"}, {"2", "101", "1", "Другой"}});
    const QStringList v018{"IDHVID;C;10;0", "HVIDNAME;C;200;0", "DATEBEG;D;8;0", "DATEEND;D;8;0"};
    book("V018.DBF", v018, {{"01", "Вид"}, {"02", "Другой"}});
    const QStringList n007{"ID_MRF;C;10;0", "MRF_NAME;C;60;0"};
    book("N007.DBF", n007, {{"1", "Гистология"}, {"2", "Маркёры"}});
    const QStringList n011{"ID_R_I;C;10;0", "ID_IGH;C;10;0", "KOD_R_I;C;10;0", "R_I_NAME;C;70;0"};
    book("N011.DBF", n011, {{"1", "1", "1", "Значение"}, {"2", "1", "2", "Другое"}});
    const QStringList n020{"ID_LEKP;N;8;0", "MNN;C;250;0", "DATEBEG;D;8;0"};
    book("N020.DBF", n020, {{"1", "Препарат", "20200101"}, {"2", "Другой", "20200101"}});
    const QStringList n002{"ID_ST;C;10;0", "DS_ST;C;10;0", "KOD_ST;C;10;0"};
    book("N002.DBF", n002, {{"1", "C00", "I"}, {"2", "C00", "II"}});
    const QStringList n003{"ID_T;C;10;0", "DS_T;C;10;0", "KOD_T;C;10;0", "T_NAME;C;60;0", "DATEBEG;D;8;0",
                           "DATEEND;D;8;0"};
    book("N003.DBF", n003, {{"1", "C00", "T1", "Опухоль"}, {"2", "C00", "T2", "Опухоль"}});
    const QStringList n008{"ID_R_M;C;10;0", "ID_MRF;C;10;0", "R_M_NAME;C;70;0"};
    // Both rows carry ID_MRF 1, the first key of N007.DBF.
    book("N008.DBF", n008, {{"1", "1", "Результат"}, {"2", "1", "Другой"}});
    const QStringList v019{"IDHM;C;10;0", "HVID;C;10;0", "DATEBEG;D;8;0", "DATEEND;D;8;0", "HMNAME;C;60;0"};
    // HVID 01 is the first key of V018.DBF, and each row has both an opening and a closing date.
    book("V019.DBF", v019, {{"1", "01", "20200101", "20210101", "Метод"}, {"2", "01", "20200101", "20210101", "Другой"}});
    const QStringList v001{"S_CODE;C;20;0", "NAME;C;60;0", "REL;N;1;0"};
    book("V001.DBF", v001, {{"A01.01.001", "Сбор анамнеза", "1"}, {"A01.01.002", "Осмотр", "1"}});
    const QStringList dzp{"ID_ZAP;C;10;0", "DAT;D;8;0", "COD_KSG;C;20;0", "DZP;N;6;3", "DAT_END;D;8;0"};
    book("DZP.DBF", dzp, {{"1", "20240101", "st1", "0.5"}, {"2", "20240101", "st2", "0.4"}});
    const QStringList prskdiag{"COD_USL;C;20;0", "DAT;D;8;0", "PRICE;N;12;2", "MTR_PRICE;N;12;2", "OKATO_MP;C;10;0",
                               "LPUREF;C;5;0"};
    book("PRSKDIAG.DBF", prskdiag, {{"A06.01", "20240101", "100", "0", "68000", "0026"},
                                    {"A06.02", "20240101", "120", "0", "68000", "0026"}});
    const QStringList schm{"KOD;C;20;0", "NAME_P1;C;60;0", "DAT;D;8;0", "USL_OK;N;1;0"};
    book("SCHM_LEK.DBF", schm, {{"sh1", "Схема", "20240101", "1"}, {"sh2", "Другая", "20240101", "1"}});
    const QStringList comb{"COD_KSG;C;20;0", "COD_MKB1;C;10;0", "DAT;D;8;0", "V006;N;1;0", "T3_MKB1;C;10;0"};
    book("KSG2COMB.DBF", comb, {{"st1", "I10", "20240101", "1"}, {"st2", "I11", "20240101", "1"}});
    const QStringList ksk{"DAT;D;8;0", "KSKP;N;6;3", "COD_KSG;C;20;0", "LPU;C;50;0"};
    book("KSGKSK.DBF", ksk, {{"20240101", "0.2", "st1", "0026"}, {"20240101", "0.3", "st2", "0026"}});
    const QStringList oml{"ID_ZAP;C;10;0", "LPU;N;4;0", "DAT;D;8;0", "PRICE;N;12;2", "MTR_PRICE;N;12;2"};
    // LPU is numeric in this structure, so the clinic is given as 26 and not as the text 0026 used
    // in the others.
    book("TAR_OML.DBF", oml, {{"1", "26", "20240101", "5", "1"}, {"2", "26", "20240101", "6", "1"}});
    const QStringList standart{"KOD;C;16;0", "NAME;C;60;0", "MKB_FROM;C;10;0", "MKB_TO;C;10;0"};
    book("STANDART.DBF", standart, {{"S1", "Стандарт", "A00", "A09"}, {"S2", "Другой", "B00", "B09"}});
    const QStringList vmp{"ID_VMP;C;10;0", "COD_VMP;C;12;0", "NAME_K;C;60;0", "DAT;D;8;0"};
    book("VMP.DBF", vmp, {{"1", "01.00.1", "Вид", "20240101"}, {"2", "01.00.2", "Другой", "20240101"}});
    const QStringList onk{"COD_USL;C;30;0", "DAT;D;8;0", "PRICE;N;12;2", "MTR_PRICE;N;12;2", "LPUREF;C;5;0",
                          "OKATO_MP;C;10;0"};
    book("PRSKONK.DBF", onk, {{"A05", "20240301", "10.00", "0", "0026", "45000"},
                              {"A06", "20240301", "12.00", "0", "0026", "45000"}});
    put("loads", "raspis.txt", kScheduleScript);
    put("loads", "raspis_empty.txt", kEmptyScheduleScript);
    // The slot belongs to element 77, for which the script has no SCHEDULE_MASTER line, and a
    // DELETE follows the end marker.
    put("loads", "raspis_refused.txt",
        "A\r\nINSERT INTO SCHEDULE_DETAIL (ID_ELEMENT,WORK_DATE, START_TIME, END_TIME, RESERVED, FORE, ID_PATIENT, "
        "ID_USER, BLOCKED, INTERNET) VALUES (77,'2024-03-05','09:00:00.0000','09:15:00.0000',0,0,null,null,0,1)\r\n"
        "E\r\nDELETE FROM MOFED\r\n");
    // Line breaks and one space: not an empty file, but no line with any content.
    put("loads", "blank.txt", "\r\n \r\n");
    put("loads", "raspis_markers.txt", "A\r\nE\r\n");
    put("loads", "raspis_generator.txt", "SET GENERATOR GEN_SCHEDULE_MASTER_ID TO 7\r\n");
    const QByteArray schedule(kScheduleScript);
    // Cuts just before the E marker. The search includes the line break before it, so a letter E
    // inside a statement cannot match, and the + 1 keeps that break: the text ends with the
    // complete detail line.
    put("loads", "raspis_cut.txt", schedule.left(schedule.indexOf("\nE\r\n") + 1));
    QByteArray lowGenerator = schedule;
    // Works on a copy and turns "TO 1" into "TO 01", which leaves a "TO 0" for the next step to
    // find.
    lowGenerator.replace("GEN_SCHEDULE_MASTER_ID TO ", "GEN_SCHEDULE_MASTER_ID TO 0");
    // Keeps everything up to and including that 0 and drops the old digit after it, so the
    // generator line ends in "TO 0" while the script still inserts element 1.
    put("loads", "raspis_low_generator.txt", lowGenerator.left(lowGenerator.lastIndexOf("TO 0") + 4) + "\r\n");
}

// Bodies of a report table under one head row, which every sheet load
// that replaces a book reads in its own columns: whole, with a row
// without its key, with a key twice, and empty.
void makeSheetLoads(const QString &scratch)
{
    // Builds a table with one row per key, where key 0 stands for a missing one. The lambda shares
    // its name with the namespace sheet; that works because a name before :: is looked up only
    // among namespaces and types.
    const auto sheet = [&](const QString &name, const QList<int> &keys) {
        sheet::Workbook wb;
        wb.SetTextRC(1, 2, QStringLiteral("Шапка"));
        for (int i = 0; i < keys.size(); ++i) {
            // Rows count from one and the first is the head, so key 0 of the list lands in row 2.
            const int r = i + 2;
            if (keys.at(i) != 0)
                wb.SetTextRC(r, 2, QString::number(keys.at(i)));
            // These two columns follow the row and not the key: row 2 gets 4 and 5, row 3 gets 6
            // and 7. Rows with equal keys thus still differ.
            wb.SetTextRC(r, 3, QString::number(2 * r));
            wb.SetTextRC(r, 4, QString::number(2 * r + 1));
            if (keys.at(i) != 0)
                wb.SetTextRC(r, 5, QStringLiteral("%1,5").arg(keys.at(i)));
            // Written for keyless rows as well, like the zeros below, so such a row is not blank:
            // it lacks just columns 2 and 5. Column 5 otherwise holds the key with a decimal
            // comma, 11 giving "11,5".
            wb.SetTextRC(r, 7, QStringLiteral("3"));
            for (int col : {18, 20, 21, 22})
                wb.SetTextRC(r, col, QStringLiteral("0"));
        }
        // The extension picks the way out: the store gives its bytes in memory, while Write needs
        // a path and so goes through the scratch folder.
        if (name.endsWith(QLatin1String(".vts"))) {
            put("loads", name, sheet::WorkbookStore::write(wb));
            return;
        }
        const QString path = scratch + u'/' + name;
        QString error;
        if (!wb.Write(path, sheet::kFileExcel97, &error))
            qFatal("sheet: %s", qPrintable(error));
        put("loads", name, fileBytes(path));
    };
    sheet("sheet.xlsx", {11, 12});
    // The 0 makes the second row the one without a key.
    sheet("sheet_nokey.vts", {11, 0});
    sheet("sheet_dup.xlsx", {11, 11});
    sheet("sheet_empty.vts", {});
    // The same columns as tab-separated text. The leading tab leaves column 1 empty, so 13 falls
    // in column 2, 13,5 in column 5, and after the empty column 6 the 3 falls in column 7.
    put("loads", "sheet.txt", "\tHead\r\n\t13\t6\t7\t13,5\t\t3\r\n");
}

// Ambulance packages of the interval 01.03.2024 to 05.03.2024: two calls
// of patient 7, no call, a call twice, a call without its key.
void makeSmpPackages(const QString &scratch)
{
    // Shortens the field lists below. Width stays 0 for the types given without one; the string
    // fields pass 40.
    const auto field = [](const char *name, const char *type, int width = 0) {
        db::DataPacketField f;
        f.Name = QString::fromLatin1(name);
        f.Type = QString::fromLatin1(type);
        f.Width = width;
        return f;
    };
    // Zips four data packets into one package. The keys decide the calls, while the patient, the
    // empty parameters and the interval are the same in each package, even in the one without
    // calls.
    const auto package = [&](const QString &name, const QList<QVariant> &keys) {
        db::DataPacket calls;
        calls.Fields = {field("ID_SMP_CALLS", "i4"), field("PATIENT_ID", "i4"), field("CALL_NUMBER", "i4"),
                        field("DATE_INPUT", "date")};
        // Number and date grow with the position: the keys 20 and 21 give calls 20 and 21 on 2 and
        // 3 March, inside the interval. A fifth key would fall on 6 March, past its end. A
        // repeated key therefore still has its own number and date, and a null QVariant leaves the
        // key empty.
        for (int i = 0; i < keys.size(); ++i)
            calls.Rows << QVector<QVariant>{keys.at(i), 7, 20 + i, QDate(2024, 3, 2 + i)};
        db::DataPacket patients;
        patients.Fields = {field("IDP", "i4"), field("LAST_NAME", "string", 40), field("FIRST_NAME", "string", 40),
                           field("MIDDLE_NAME", "string", 40), field("BIRTHDAY", "date")};
        // IDP 7 matches the PATIENT_ID written in each call, so the calls find their patient in
        // the package.
        patients.Rows << QVector<QVariant>{7, QStringLiteral("Петров"), QStringLiteral("Иван"),
                                           QStringLiteral("Иванович"), QDate(1950, 2, 1)};
        // This packet has a field but no rows, so its member is present in the archive and empty
        // of data.
        db::DataPacket params;
        params.Fields = {field("IDP", "i4")};
        db::DataPacket interval;
        interval.Fields = {field("F_DATE_BEGIN", "dateTime"), field("F_DATE_END", "dateTime")};
        interval.Rows << QVector<QVariant>{QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                                           QDateTime(QDate(2024, 3, 5), QTime(0, 0))};
        const QString path = scratch + u'/' + name;
        zip::ZipWriter z(path);
        // The extension differs from the other three members, but the content comes from the same
        // WriteDataPacket.
        z.addData(QStringLiteral("SMP_CALLS.bin"), db::WriteDataPacket(calls));
        z.addData(QStringLiteral("PATIENT.xml"), db::WriteDataPacket(patients));
        z.addData(QStringLiteral("PATIENT_CONST_PARAMS.xml"), db::WriteDataPacket(params));
        z.addData(QStringLiteral("INTERVAL.xml"), db::WriteDataPacket(interval));
        if (!z.write())
            qFatal("smp package");
        put("loads", name, fileBytes(path));
    };
    package("smp.zip", {20, 21});
    package("smp_empty.zip", {});
    package("smp_dup.zip", {20, 20});
    package("smp_nokey.zip", {20, QVariant()});
}

// Runs the make functions one after another in a scratch folder of its own, then removes it. An
// exit code of 2 means a wrong call, with nothing written.
int main(int argc, char **argv)
{
    // Set before the application object is built, because its constructor chooses the platform
    // plugin. With offscreen the tool runs on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the constructor, which takes out of argc and argv the options Qt itself
    // understands, so what is left must be the folder alone.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus FOLDER\n");
        return 2;
    }
    root = QDir(QString::fromLocal8Bit(argv[1]));
    QDir scratchDir(QDir::tempPath());
    // The process id keeps the scratch files of two runs at the same time apart.
    const QString scratch = scratchDir.filePath(QStringLiteral("vellor-corpus-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(scratch);
    makeIni();
    makeDbf(scratch);
    makeZip(scratch);
    makeSqlsplit();
    makeScheduleScript();
    makeLoads(scratch);
    makeSheetLoads(scratch);
    makeSmpPackages(scratch);
    makeWorkbook(scratch);
    // Stays after makeWorkbook, whose styled.ods it reads from the corpus folder.
    makeVts();
    // Reached only when every seed was written: qFatal ends the process at once, so after a
    // failure the scratch folder remains.
    QDir(scratch).removeRecursively();
    return 0;
}
