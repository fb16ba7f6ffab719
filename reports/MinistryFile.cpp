/*
 * Fills the DBF file MEDCTAT.DBF from stored report tables, then supplies the parts of a control
 * run over that file. MinistryWriter goes through Open, an optional AskClear and Write, which
 * closes the table itself; messages gather in m_boxes until TakeBoxes fetches them. For the
 * control run a year is normalised, a row of control settings is read and its keys are looked up
 * in the filled file; after that a parameter text is built, an outside program is run and its
 * findings are decoded. Both halves rely on the same zero-padded keys.
 */
#include "reports/MinistryFile.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Connection.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/WholeFile.h"
#include "platform/sheet/Workbook.h"
#include "platform/text/CodePage.h"
#include "reports/ReportTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <utility>

using platform::dbf::DbfError;
using platform::dbf::DbfTable;
using platform::sheet::Workbook;
namespace ui = platform::ui;

namespace reports {

namespace {
// Latin-1 only; texts with Cyrillic letters need QStringLiteral.
QString L(const char *s) { return QString::fromLatin1(s); }
} // namespace

// The name is compared without regard to case, so the folder is also found on a file system that
// tells cases apart. If there is none, the path with the standard spelling comes back all the
// same; the folder is not created. The path ends with a slash in both cases.
QString MinistryFolder()
{
    const QDir home(ProgramFolder());
    for (const QString &folder : home.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (folder.compare(kMinistryFolderName, Qt::CaseInsensitive) == 0)
            return home.filePath(folder) + QLatin1Char('/');
    return home.filePath(kMinistryFolderName) + QLatin1Char('/');
}

QString MinistryFolderFile(const QString &fileName)
{
    return FileInFolder(MinistryFolder(), fileName);
}

// Pads on the left and does not cut: "7" to width 3 gives "007", while "1234" stays "1234".
QString ZeroPadded(const QString &text, int width)
{
    return text.rightJustified(width, QLatin1Char('0'));
}

// Stops at the first bad field and names it, so the dialog can point there; fields of `out`
// checked before it are already set. dialogResult becomes "OK" only after every check has passed.
ParameterCheck CheckMinistryParameters(const MinistryEntry &entry, MinistryParameters &out)
{
    const QString form = entry.form.trimmed();
    if (form.isEmpty())
        return {MinistryField::Form, QStringLiteral("Не задан код формы!")};
    if (form.size() > 3)
        return {MinistryField::Form, QStringLiteral("Код формы не должен превышать трех знаков!")};
    out.formCode = ZeroPadded(form, 3);

    const QString section = entry.section.trimmed();
    if (section.size() > 2)
        return {MinistryField::Section, QStringLiteral("Код разреза не должен превышать двух знаков!")};
    // The section may be empty, which gives "0000"; "12" gives "0012". Together with the
    // three-character form code this makes the seven characters of field A4.
    out.section = ZeroPadded(section, 4);

    const QString object = entry.object.trimmed();
    if (object.isEmpty())
        return {MinistryField::Object, QStringLiteral("Не задан код объекта!")};
    out.objectCode = object;

    const QString year = entry.year.trimmed();
    if (year.isEmpty())
        return {MinistryField::Year, QStringLiteral("Не задан год!")};
    if (year.size() > 2)
        return {MinistryField::Year, QStringLiteral("Год записывается двумя знаками!")};
    out.year = ZeroPadded(year, 2);
    out.dialogResult = QStringLiteral("OK");
    return {};
}

// Sets two variables shared with the rest of the program. Write calls this even when it ended
// early.
void PointRegistryAtMinistryFile()
{
    RegistryFolder = MinistryFolder();
    RegistryFileName = kMinistryFileName;
}

// ---- the writer ------------------------------------------------------------

MinistryWriter::MinistryWriter(TDatamod &datamod, DbfTable &table)
    : m_dm(datamod)
    , m_table(table)
{
    // A replaceable step: writeTable gets its workbook only through ReadBlob. The function holds
    // `this`, so it is tied to this writer object.
    ReadBlob = [this](int kodElmt) {
        return m_dm.SQLConnectF1Tables.scalar(L("select TABF1 from CAT where KODELMT = ?"), {kodElmt}).toByteArray();
    };
}

// The file has to exist already, as it is not created here. Without it the user gets a box and
// nothing else is touched.
bool MinistryWriter::Open()
{
    const QString path = MinistryFolderFile(kMinistryFileName);
    if (!QFileInfo(path).isFile()) {
        m_boxes << ui::informationBox(kMinistryFileMissing);
        return false;
    }
    const QString index = MinistryFolderFile(kMinistryIndexName);
    if (QFileInfo::exists(index))
        QFile::remove(index);
    try {
        // In a DBF header byte 28 flags an index kept beside the table. As the index file has just
        // been removed, the flag is zeroed before the table is opened.
        DbfTable::writeHeaderByte(path, 28, 0);
        if (m_table.isOpen())
            m_table.close();
        m_table.open(path, DbfTable::Access::ReadWrite, DbfTable::Share::Exclusive);
        // The file is the Ministry software's, filled here with the clinic's
        // figures: owner-only from now on.
        platform::text::MakeOwnerOnly(m_table.openedPath());
    } catch (const DbfError &) {
        // Closing may fail as well; that second error is swallowed so that the one box about the
        // failed opening still comes.
        try {
            if (m_table.isOpen())
                m_table.close();
        } catch (const DbfError &) {
        }
        m_boxes << ui::errorBox(QStringLiteral("Не удалось открыть файл DBF"));
        return false;
    }
    return true;
}

// Needs the table open. Any answer but Yes leaves the records, and new ones are then added after
// them.
void MinistryWriter::AskClear(const ui::ShowBox &ask)
{
    if (ask(ui::questionBox(QStringLiteral("Очистить MEDCTAT.DBF?"))) != ui::MessageButton::Yes)
        return;
    try {
        if (!m_table.isEmpty()) {
            // Deleting only marks DBF records; pack is what takes them out of the file.
            m_table.deleteAll();
            m_table.pack();
        }
    } catch (const DbfError &e) {
        m_boxes << ui::errorBox(e.message());
    }
}

QList<ui::Message> MinistryWriter::TakeBoxes()
{
    // Hands the boxes over and leaves the list empty, so no message is shown twice.
    return std::exchange(m_boxes, {});
}

// May be called again on a closed table, where it does nothing.
void MinistryWriter::Close()
{
    try {
        if (m_table.isOpen())
            m_table.close();
    } catch (const DbfError &e) {
        m_boxes << ui::errorBox(e.message());
    }
}

bool MinistryWriter::Write(const QVector<MinistryTable> &tables, const MinistryParameters &p,
                           const QString &fileObject)
{
    bool complete = true;
    for (const MinistryTable &t : tables) {
        // Starts as Ended so that an exception out of writeTable, which leaves it unassigned, also
        // stops the loop. A skipped table does not: the next one follows and the result can still
        // be true.
        Outcome outcome = Outcome::Ended;
        try {
            outcome = writeTable(t, p, fileObject);
        } catch (const DbfError &e) {
            // What was posted before stays; the record under way is dropped.
            try {
                m_table.cancel();
            } catch (const DbfError &) {
            }
            m_boxes << ui::errorBox(QStringLiteral("Ошибка при записи файла MEDCTAT.DBF: ") + e.message());
        }
        if (outcome == Outcome::Ended) {
            complete = false;
            break;
        }
    }
    PointRegistryAtMinistryFile();
    Close();
    return complete;
}

void MinistryWriter::writeKeys(const MinistryParameters &p, const QString &fileObject, const QString &kodAlt,
                               const QString &rowCode)
{
    m_table.setString(L("A1"), p.year);
    // A blank fileObject falls back to the object code of the parameters, the one by which the
    // sheet is chosen.
    m_table.setString(L("A2"), fileObject.trimmed().isEmpty() ? p.objectCode : fileObject);
    // Form "7" and section "2" give "0070002". ControlFormKey builds the same seven characters for
    // the lookup, so the two must change together.
    m_table.setString(L("A4"), p.formCode + p.section);
    // Only codes of 4 or 5 characters are padded: "1000" becomes "001000", while any other length
    // goes in as it is.
    m_table.setString(L("A5"), kodAlt.size() == 4 || kodAlt.size() == 5 ? ZeroPadded(kodAlt, 6) : kodAlt);
    m_table.setString(L("A6"), rowCode.size() < 3 ? ZeroPadded(rowCode, 3) : rowCode);
}

void MinistryWriter::setValue(int position, double value)
{
    // Positions count the first field as 1.
    if (position < 1 || position > m_table.fieldCount())
        throw DbfError(platform::dbf::DbfErrorKind::Conversion,
                       QStringLiteral("в файле нет поля номер %1").arg(position));
    // setFloat counts from 0: position 6 is index 5. A position outside the table throws above,
    // which Write turns into a box and the end of the run.
    m_table.setFloat(position - 1, value);
}

// Skipped means there is nothing to write, neither code nor workbook; Ended stops the whole run;
// Done means the rows were gone through. Records are appended and posted here, but a DbfError is
// left to Write, which cancels the record under way.
MinistryWriter::Outcome MinistryWriter::writeTable(const MinistryTable &t, const MinistryParameters &p,
                                                   const QString &fileObject)
{
    const QString kodAlt = t.kodAlt.trimmed();
    if (kodAlt.isEmpty())
        return Outcome::Skipped;
    const QByteArray blob = ReadBlob(t.kodElmt);
    if (blob.isEmpty())
        return Outcome::Skipped;
    Workbook book;
    QString error;
    if (!book.ReadFromBlob(blob, &error)) {
        m_boxes << ui::errorBox(QStringLiteral("Таблица \"%1\" не прочитана: %2").arg(kodAlt, error));
        return Outcome::Ended;
    }
    CurrentTableCode = t.kodAlt.toUpper();
    // Either code ends the whole run, not just this table, and without a box.
    if (CurrentTableCode == QStringLiteral("ИМПОРТ") || CurrentTableCode == L("ZAM"))
        return Outcome::Ended;
    book.SetSheet(1);
    if (!ReadLayout(book, &error)) {
        m_boxes << ui::errorBox(QStringLiteral("Таблица \"%1\": %2").arg(kodAlt, error));
        return Outcome::Ended;
    }

    int sheet = 0;
    // Runs downwards and keeps overwriting, so the lowest matching sheet wins. The last two sheets
    // are not searched: of 6 sheets, 4 to 1 are. The last one serves below as `service`, the
    // source of the column marks.
    for (int s = book.NumSheets() - 2; s >= 1; --s)
        if (book.TextSRC(s, 9, 3).trimmed() == p.objectCode)
            sheet = s;
    if (sheet == 0) {
        m_boxes << ui::informationBox(QStringLiteral("Отчет для объекта \"%1\" не найден").arg(p.objectCode));
        return Outcome::Ended;
    }
    book.SetSheet(sheet);
    const int service = book.NumSheets();
    const int lastHead = LastHeadRow;

    int codeCol = 0;
    // Without a break, so the rightmost marked column becomes the code column; value columns are
    // then taken only to the right of it.
    for (int c = 2; c <= book.LastCol(); ++c)
        if (book.NumberSRC(service, 1, c) > 10)
            codeCol = c;
    // Chooses between two layouts: with column codes each row becomes a record of its own, without
    // them the whole table becomes one record.
    const bool columnCodes = codeCol > 0 || book.NumberSRC(service, lastHead, 1) > 10;
    QVector<QPair<int, int>> columns;  // (column, field position)
    if (columnCodes)
        for (int c = 3; c <= book.LastColForRow(lastHead); ++c) {
            const double code = book.NumberRC(lastHead, c);
            // The number in the last head row picks the field: code 1 goes to position 6, code 12
            // to position 17. Columns with no number there or with a mark in row 1 of the service
            // sheet are left out.
            if (c > codeCol && code != 0 && book.NumberSRC(service, 1, c) == 0)
                columns.append({c, int(std::lround(code)) + 5});
        }

    bool appended = false;
    const int lastRow = book.LastRow();
    for (int r = lastHead + 1; r <= lastRow; ++r) {
        if (book.RowHidden(r))
            continue;
        // Counted from the head and not from the visible rows, so a hidden row leaves a gap and
        // does not shift the numbers after it.
        QString rowCode = QString::number(r - lastHead);
        if (codeCol > 0) {
            rowCode = book.TextRC(r, codeCol).trimmed();
            if (rowCode.isEmpty())
                continue;
            // Takes out the first comma: "1,2" becomes "12". A second comma stays and fails the
            // test for a whole number below.
            rowCode.remove(rowCode.indexOf(QLatin1Char(',')), rowCode.contains(QLatin1Char(',')) ? 1 : 0);
            bool whole = false;
            rowCode.toLongLong(&whole);
            if (!whole) {
                // Posts the record of the row before, which is complete, so that it is kept
                // although the run ends here.
                if (appended)
                    m_table.post();
                m_boxes << ui::errorBox(QStringLiteral("Таблица \"%1\": код строки \"%2\" не является целым числом")
                                            .arg(kodAlt, book.TextRC(r, codeCol).trimmed()));
                return Outcome::Ended;
            }
        }
        if (columnCodes) {
            // A record is posted when the next row begins, and the last one after the loop. A
            // record that fails halfway is thus still unposted and can be cancelled.
            if (appended)
                m_table.post();
            m_table.append();
            appended = true;
            writeKeys(p, fileObject, kodAlt, rowCode);
            for (const auto &[c, position] : columns)
                setValue(position, book.NumberRC(r, c));
        } else {
            // One record for all rows: its keys come from the first row shown, and each row fills
            // one field with its column 3. The first body row goes to position 6, the second to 7.
            if (!appended) {
                m_table.append();
                appended = true;
                writeKeys(p, fileObject, kodAlt, rowCode);
            }
            setValue(r - lastHead + 5, book.NumberRC(r, 3));
        }
    }
    if (appended)
        m_table.post();
    return Outcome::Done;
}

// ---- the control run -------------------------------------------------------

std::optional<ControlYear> ControlYearOf(const QString &typed, int currentYear)
{
    // Takes one, two or four digits; an empty text or any other length gives no year. "5" gives
    // "05" and "2005", "2013" gives "13" and "2013".
    const QString y = typed.trimmed();
    for (QChar ch : y)
        if (!ch.isDigit() || ch.unicode() > 0x7F)
            return std::nullopt;
    switch (y.size()) {
    case 1:
        return ControlYear{QLatin1Char('0') + y, L("200") + y};
    case 2: {
        // A two-digit year is this century's unless that lies ahead.
        const bool ahead = 2000 + y.toInt() > currentYear;
        return ControlYear{y, (ahead ? L("19") : L("20")) + y};
    }
    case 4:
        return ControlYear{y.mid(2, 2), y};
    default:
        return std::nullopt;
    }
}

ControlRow ReadControlRow(const DbfTable &ctrl)
{
    ControlRow row;
    // A column the table lacks reads as an empty text, not as an error.
    const auto text = [&ctrl](const QString &name) {
        return ctrl.fieldIndex(name) >= 0 ? ctrl.asString(name).trimmed() : QString();
    };
    for (int i = 0; i < 7; ++i)
        row.f[i] = text(QStringLiteral("F%1").arg(i + 1));
    row.nForm = text(L("NFORM"));
    row.nRazrez = text(L("NRAZREZ"));
    row.nBook = text(L("NBOOK"));
    row.int1 = text(L("INT1"));
    row.int2 = text(L("INT2"));
    return row;
}

QString ControlFormKey(const ControlRow &row)
{
    // Must equal what writeKeys puts in A4; an empty section becomes "0000" here too.
    return ZeroPadded(row.f[0], 3) + ZeroPadded(row.nRazrez, 4);
}

QString ControlParameterText(const ControlRow &row, const QString &object, const QString &fullYear)
{
    QStringList parts;
    for (const QString &f : row.f)
        parts << f;
    // The values go by position, so an empty one still keeps its place between two commas. The
    // object is joined as text, not added: "12" gives "10000000012". The limit of 255 includes the
    // leading blank.
    parts << L("100000000") + object << fullYear << L("0") << row.nForm << row.nRazrez << row.nBook << row.int1
          << row.int2 << L("MEDCTAT") << L("1") << L("_");
    return (QLatin1Char(' ') + parts.join(QLatin1Char(','))).left(255);
}

// Returns the message for the first key not found, or an empty text if all are there. Form, object
// and year are looked up one after another, each by itself.
QString CheckControlKeys(DbfTable &medstat, const ControlRow &row, const QString &object, const ControlYear &year)
{
    const QString prefix = QStringLiteral("В файле MEDCTAT.DBF нет данных ");
    if (!medstat.locate(L("A4"), {ControlFormKey(row)}))
        return prefix + QStringLiteral("по форме ") + row.f[0];
    if (!medstat.locate(L("A2"), {object}))
        return prefix + QStringLiteral("по объекту ") + object;
    if (!medstat.locate(L("A1"), {year.shortYear}))
        return prefix + QStringLiteral("за ") + year.fullYear + QStringLiteral(" год");
    // Starts at 1 because f[0] is the form itself, checked above. Blank, zero or non-numeric
    // entries name no further form; "5" is looked up as "0050000", that is with an empty section.
    for (int i = 1; i < 7; ++i) {
        bool number = false;
        if (row.f[i].toDouble(&number) > 0 && number
            && !medstat.locate(L("A4"), {ZeroPadded(row.f[i], 3) + L("0000")}))
            return prefix + QStringLiteral("по используемой форме ") + row.f[i];
    }
    return {};
}

// Blocks without a time limit until the program ends. True means only that it was started; the
// exit code is not looked at.
bool RunAndWait(const QString &runner, const QString &program, const QString &parameters, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    // The whole text is passed as a single argument, so the leading blank, which would become part
    // of it, is cut.
    const QString argument = parameters.startsWith(QLatin1Char(' ')) ? parameters.mid(1) : parameters;
    // The runner is taken as one executable name and is not split into words; it gets the program
    // as its first argument.
    if (runner.trimmed().isEmpty())
        process.start(program, {argument});
    else
        process.start(runner.trimmed(), {program, argument});
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return true;
}

QString ControlRunner(TDatamod &datamod)
{
    // A blank result makes RunAndWait start the program directly.
    return datamod.StatIni().ReadString(L("MEDCTAT"), L("RUNNER"), L("wine"));
}

QStringList DecodeControlFindings(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        // Lines are split before decoding, which works because a code page 866 character is one
        // byte. "a\r\nb\n" gives "a" and "b": the final line break adds no empty line, while empty
        // lines in between are kept.
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << platform::text::fromCp866(line);
        start = end + 1;
    }
    return lines;
}

// No value means that the file could not be read or is too large; an empty file gives an empty
// list. `error` may be null.
std::optional<QStringList> ReadControlFindings(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось прочитать файл ") + path;
        return std::nullopt;
    }
    if (file.size() > kMaxFindingsSize) {
        if (error)
            *error = QStringLiteral("Файл %1 слишком велик для просмотра").arg(path);
        return std::nullopt;
    }
    // As much as the file holds: a read of the limit itself would set the
    // whole limit aside first.
    return DecodeControlFindings(file.read(file.size()));
}

} // namespace reports
