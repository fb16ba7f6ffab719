// The list dialog, the insurer's XML lists, the duplicate removal and the
// DBF load of the report table's "DBF" button.
#include "reports/DispensaryListXml.h"
#include "platform/db/testing/ByHand.h"

#include "platform/dbf/DbfCreator.h"
#include "platform/sheet/NumberFormat.h"
#include "platform/xml/XmlLineFile.h"
#include "reports/TTableF1FM.h"
#include "reports/TfmSpisDD.h"
#include "reports/tests/ReportsFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace reports;
using reports::testing::shown;
using platform::sheet::Workbook;

namespace {

// Each test fills this workbook by hand and passes it on as the report table. Rows are counted
// from LastHeadRow, so body(1) is the first row under the head, and cells with lower row numbers,
// such as B40 or D50, hold settings.
class DispensaryListTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        InitNewTable(book);
        CurrentLpuCode = 26;
        // With no name for the current user, the CONTACT element of the XML falls back to a fixed
        // text, which the SP test looks for.
        CurrentUser.FIO.clear();
        // The mode is a global, and the scheme test sets it to 4 itself, so every test has to
        // start again from 0.
        DialogUseMode = 0;
    }
    int body(int n) const { return LastHeadRow + n; }
    // Fills one body row in the column order that the XML lists read. The birthday goes in through
    // SetEntryRC, day first: 04.05.1980 is expected as 1980-05-04 in the file. The last argument
    // lands in column 9 and comes out as SPOLIC.
    void person(int n, const QString &surname, const QString &series)
    {
        book.SetTextRC(body(n), 3, surname);
        book.SetTextRC(body(n), 4, QStringLiteral("Анна"));
        book.SetTextRC(body(n), 6, QStringLiteral("2"));
        book.SetEntryRC(body(n), 7, QStringLiteral("04.05.1980"));
        book.SetTextRC(body(n), 8, QStringLiteral("7001"));
        book.SetTextRC(body(n), 9, series);
    }
    // Gives an empty array when the file cannot be opened, so callers that need the file check for
    // emptiness first.
    QByteArray written(const QString &name) const
    {
        QFile f(QDir(home.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    Workbook book;
};

} // namespace

TEST(DispensaryListName, KindClinicInsurerYearQuarterAndNumber)
{
    // The name is built from fixed-width parts: SP gives SPDD, clinic 26 gives 0026, insurer 5
    // gives 05, then after the underscore come year 25, quarter 2 and file number 03.
    XmlListParams p;
    p.insurer = QStringLiteral("5");
    p.quarter = QStringLiteral("2");
    p.fileNumber = QStringLiteral("3");
    EXPECT_EQ(DispensaryListFileName(QStringLiteral("SP"), 26, p, QDate(2025, 6, 1)),
              QStringLiteral("SPDD002605_25203.xml"));
    // An empty insurer becomes 00 and an empty quarter comes out as 1, which is also the quarter
    // of the January date. Clinic 1234 and number 12 already fill their widths, so they get no
    // padding.
    p.insurer.clear();
    p.quarter.clear();
    p.fileNumber = QStringLiteral("12");
    EXPECT_EQ(DispensaryListFileName(QStringLiteral("DN1"), 1234, p, QDate(2026, 1, 1)),
              QStringLiteral("SPDN123400_26112.xml"));
}

TEST_F(DispensaryListTest, SpListWritesEveryRowInCp1251WithCrLf)
{
    // B50 selects which list is written: SP here, DN in the next test.
    book.SetTextRC(50, 2, QStringLiteral("SP"));
    // This surname covers escaping and encoding in one go. The "0" in column 9 stands for no
    // value, so this row must produce no SPOLIC element.
    person(1, QStringLiteral("Смит & Вессон"), QStringLiteral("0"));
    person(2, QStringLiteral("Петрова"), QStringLiteral("123"));
    book.SetTextRC(body(2), 12, QStringLiteral("ДВ4"));
    XmlListParams p{QStringLiteral("5"), QStringLiteral("2025"), QStringLiteral("2"), QStringLiteral("3"),
                    QDate(2025, 4, 1), 2};
    QString name;
    ASSERT_TRUE(shown(WriteDispensaryListXml(book, p, home.path(), &name)));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Файл XML создан")});
    messages.clear();
    // The writer picks the file name itself and hands it back through its last argument, so the
    // test reads whatever name it got.
    const QByteArray bytes = written(name);
    ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<OPLIST>\r\n<ZGLV>\r\n"));
    // Equal counts mean that each line feed belongs to a CR LF pair; a single bare line feed would
    // make the second count larger.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count("\n"));
    EXPECT_TRUE(bytes.contains("<SMOCOD>5</SMOCOD>"));
    // FILENAME carries the name without its extension, hence the four characters of ".xml" cut off
    // here.
    EXPECT_TRUE(bytes.contains("<FILENAME>" + name.left(name.size() - 4).toLatin1() + "</FILENAME>"));
    EXPECT_TRUE(bytes.contains("<FILE_DATE>2025-04-01</FILE_DATE>"));
    EXPECT_TRUE(bytes.contains("<S_VID>2</S_VID>\r\n<NRECORDS>2</NRECORDS>"));
    EXPECT_TRUE(bytes.contains("<DR>1980-05-04</DR>"));
    // Two rows but one SPOLIC: the "0" of the first row is left out, while "123" of the second is
    // padded to six digits, 000123.
    EXPECT_EQ(bytes.count("<SPOLIC>"), 1);
    EXPECT_TRUE(bytes.contains("<SPOLIC>000123</SPOLIC>"));
    EXPECT_TRUE(bytes.contains("<PLAN_YEAR>2025</PLAN_YEAR>"));
    // "Смит & Вессон" in code page 1251 with the ampersand escaped.
    EXPECT_TRUE(bytes.contains("\xD1\xEC\xE8\xF2 &amp; \xC2\xE5\xF1\xF1\xEE\xED"));
    // The expected text is encoded to code page 1251 before the comparison because the bytes read
    // back are in that encoding, not in UTF-8.
    EXPECT_TRUE(bytes.contains(platform::xml::EncodeXmlLine1251(QStringLiteral("<CONTACT>Исполнитель неизвестен</CONTACT>"))));
    EXPECT_EQ(book.TextRC(40, 2).isEmpty(), false);  // the cut-off set
}

TEST_F(DispensaryListTest, DnListSkipsRowsBeforeTheCutOffAndStopsOnBadRows)
{
    book.SetTextRC(50, 2, QStringLiteral("DN"));
    book.SetEntryRC(40, 2, QStringLiteral("01.01.2025"));
    // Both rows get the same data apart from the surname, so the date in column 17 alone decides
    // which of them reaches the file.
    for (int n : {1, 2}) {
        person(n, QStringLiteral("Иванов%1").arg(n), QString());
        book.SetTextRC(body(n), 12, QStringLiteral("I10"));
        book.SetEntryRC(body(n), 15, QStringLiteral("10.02.2020"));
    }
    book.SetEntryRC(body(1), 17, QStringLiteral("15.08.2025"));
    book.SetEntryRC(body(2), 17, QStringLiteral("31.12.2024"));  // before B40
    XmlListParams p{QStringLiteral("12"), QStringLiteral("2025"), {}, {}, QDate(2025, 4, 1), 1};
    QString name;
    ASSERT_TRUE(shown(WriteDispensaryListXml(book, p, home.path(), &name)));
    messages.clear();
    const QByteArray bytes = written(name);
    // The cut-off in B40 is 01.01.2025: 15.08.2025 passes, 31.12.2024 does not, and the record
    // count covers only what was written.
    EXPECT_TRUE(bytes.contains("<NRECORDS>1</NRECORDS>"));
    EXPECT_TRUE(bytes.contains("<DN_DAT_POS>2020-02-10</DN_DAT_POS>"));
    // The date in column 17 is split into parts: 15.08.2025 gives year 2025, month 08 with its
    // leading zero and quarter 3 without one.
    EXPECT_TRUE(bytes.contains("<DN_YEAR>2025</DN_YEAR>\r\n<DN_MONTH>08</DN_MONTH>\r\n<DN_KVARTAL>3</DN_KVARTAL>\r\n"
                               "<DN_MEST>1</DN_MEST>"));

    // The file of the successful run has to go first, otherwise the check at the end could not
    // tell whether the failing run had written one.
    QFile::remove(QDir(home.path()).filePath(name));
    // This is the row that was quietly skipped before. Text that is not a date is treated
    // differently from an early date: it stops the whole list, the message names the sheet row,
    // not the body row, and no file is left.
    book.SetTextRC(body(2), 17, QStringLiteral("не дата"));
    EXPECT_FALSE(shown(WriteDispensaryListXml(book, p, home.path(), &name)));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Ошибка в данных, строка=") + QString::number(body(2))});
    messages.clear();
    EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath(name)));
}

TEST_F(DispensaryListTest, SchemeStatementSelectsByYearAndBirthYear)
{
    // Inserts a patient who by default would fit the list of 2025, then sets the remaining columns
    // with a direct update. The calls vary only birth year, IS_PREG and COMPANY_KOD.
    const auto patient = [&](int idp, int born, int preg, int company) {
        core::testing::PatientRow(main(), idp).name(QStringLiteral("П%1").arg(idp)).birthday(QDate(born, 6, 1)).insert();
        platform::db::testing::byHand(main(), QStringLiteral("update PATIENT set IS_PREG=?, WORK_CONDITION6='2025', COMPANY_KOD=?, "
                                      "GENDER='Женский', TEL='+7 (912) 345-67-89' where IDP=?"),
                       {preg, company, idp});
    };
    // Patient 1 alone meets the first selection: 2 fails on the birth year, 3 on IS_PREG and 4 on
    // COMPANY_KOD.
    patient(1, 1986, 3, 5);
    patient(2, 1985, 3, 5);
    patient(3, 1990, 4, 5);
    patient(4, 1990, 3, 7);
    // Row 31 names the field that fills each column, and "npp" in row 32 asks for a running number
    // in that column.
    book.SetTextRC(31, 3, QStringLiteral("LAST_NAME"));
    book.SetTextRC(31, 6, QStringLiteral("GENDER"));
    book.SetTextRC(31, 7, QStringLiteral("BIRTHDAY"));
    book.SetTextRC(31, 11, QStringLiteral("TEL"));
    book.SetTextRC(31, 12, QStringLiteral("IS_MI"));
    book.SetTextRC(31, 2, QStringLiteral("N"));
    book.SetTextRC(32, 2, QStringLiteral("npp"));
    // D50 keeps the number of the list, which has two digits in the file name, so 99 is the last
    // value before it wraps.
    book.SetNumberRC(50, 4, 99);
    // Only one patient will be found, so this text two rows further down shows whether the old
    // body is cleared before the new one is written.
    book.SetTextRC(body(3), 3, QStringLiteral("старая строка"));

    TfmSpisDD dialog(*dm, book);
    DialogUseMode = 4;
    dialog.edYear->setText(QStringLiteral("2025"));
    // Without an insurer, OK stops at a message. The same dialog then succeeds once edSMO is
    // filled.
    dialog.bOKClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задана СМО!")});
    messages.clear();

    dialog.edSMO->setText(QStringLiteral("5"));
    dialog.bOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(book.TextRC(body(1), 3), QStringLiteral("П1"));
    EXPECT_EQ(book.NumberRC(body(1), 2), 1);
    // Values are converted on their way to the sheet: the gender word becomes a code, the birthday
    // a date serial, and the telephone loses its spaces, brackets and hyphens.
    EXPECT_EQ(book.TextRC(body(1), 6), QStringLiteral("2"));
    EXPECT_EQ(platform::sheet::dateFromSerial(book.NumberRC(body(1), 7)), QDate(1986, 6, 1));
    EXPECT_EQ(book.TextRC(body(1), 11), QStringLiteral("+79123456789"));
    EXPECT_EQ(book.TextRC(body(1), 12), QStringLiteral("2"));
    EXPECT_EQ(book.TextRC(body(2), 3), QString());  // one person only
    EXPECT_EQ(book.TextRC(body(3), 3), QString());
    EXPECT_EQ(book.NumberRC(50, 4), 1);  // 100 starts again at 1

    // "Схема 1 год": born in 1985 or before.
    dialog.rgShema[1]->setChecked(true);
    // A second OK replaces the first result. The limit for 2025 lies between 1985 and 1986, that
    // is 2025 - 40 = 1985, so patient 2 now takes the row and IS_MI changes from 2 to 3.
    dialog.bOKClick();
    EXPECT_EQ(book.TextRC(body(1), 3), QStringLiteral("П2"));
    EXPECT_EQ(book.TextRC(body(1), 12), QStringLiteral("3"));

    QVariantMap params;
    // The quarter condition is checked with this panel switched on.
    dialog.pnDN->show();
    dialog.edKvartal->setText(QStringLiteral("4"));
    EXPECT_TRUE(dialog.ListStatement(&params).endsWith(QStringLiteral(" and (T1.DATE_BEGIN< :P_KVEND) and (COMPANY_KOD= :P_SMO)")));
    // The bound is the first day after the quarter and is compared with "<", so quarter 4 of 2025
    // ends before 2026-01-01 and 31 December still counts.
    EXPECT_EQ(params.value(QStringLiteral("P_KVEND")).toDate(), QDate(2026, 1, 1));
}

TEST_F(DispensaryListTest, TelephonesKeepDigitsAndTheLeadingPlus)
{
    EXPECT_EQ(TfmSpisDD::ListTelephone(QStringLiteral("+7 (912) 345-67-89")), QStringLiteral("+79123456789"));
    // Digits after the semicolon are not kept: the result has the 11 digits of the first number,
    // not 15.
    EXPECT_EQ(TfmSpisDD::ListTelephone(QStringLiteral("8 (912) 345-67-89; 22-33")), QStringLiteral("89123456789"));
}

TEST_F(DispensaryListTest, TheButtonWritesTheFileAndLeavesTheDialogModeAtZero)
{
    // The cells are set in the stored template, since the window works on its own workbook and not
    // on the fixture's.
    addTemplate(30, QStringLiteral("SQLM"), tableBlock([](Workbook &b) {
        b.SetTextRC(50, 2, QStringLiteral("SP"));
        b.SetTextRC(50, 4, QStringLiteral("7"));
        b.SetTextRC(LastHeadRow + 1, 3, QStringLiteral("Иванова"));
    }));
    openTemplate(30);
    TTableF1FM window;
    window.FormShow();
    EXPECT_TRUE(window.button(QStringLiteral("sbDBF"))->isEnabled());
    // Stays at -1 if the dialog never opens, which no expected mode can be mistaken for.
    int modeInside = -1;
    // This has to be registered before the click, because sbDBFClick does not return until the
    // modal dialog is closed, and the handler closes it by pressing OK.
    reports::testing::whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TfmSpisDD *>(w);
        ASSERT_NE(dialog, nullptr);
        modeInside = DialogUseMode;
        EXPECT_EQ(dialog->edNfile->text(), QStringLiteral("7"));
        EXPECT_FALSE(dialog->pn4xml->isHidden());
        dialog->edSMO->setText(QStringLiteral("5"));
        dialog->bOK->click();
    });
    window.sbDBFClick();
    EXPECT_EQ(modeInside, 3);
    EXPECT_EQ(DialogUseMode, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Файл XML создан")});
    messages.clear();
    // Year and quarter are left open in the pattern because the test does not set them; the 07 at
    // the end is the 7 from D50.
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("SPDD002605_*07.xml")}).size(), 1);
}

TEST_F(DispensaryListTest, AFailingButtonSaysWhyAndLeavesTheDialogModeAtZero)
{
    // Clinic 26 removes duplicates; the database has gone meanwhile.
    addTemplate(31, QStringLiteral("SQLM"), tableBlock());
    openTemplate(31);
    TTableF1FM window;
    window.FormShow();
    // Without this right RemoveDuplicatePatients returns -1, so the right is granted to let the
    // removal get as far as the database.
    CurrentUser.PAT_EDIT = true;
    // The connection is cut only after FormShow, so that the window opens normally and the button
    // is what fails.
    dm->SQLConnection1.disconnect();
    window.sbDBFClick();
    EXPECT_EQ(DialogUseMode, 0);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records().front().caption, QStringLiteral("Ошибка"));
    messages.clear();
}

TEST_F(DispensaryListTest, DuplicatesWithoutRecordsGo)
{
    CurrentUser.PAT_EDIT = true;
    // Five identical patients; the apostrophe in the name also checks that it does not break the
    // SQL.
    for (int idp : {1, 2, 3, 4, 5})
        core::testing::PatientRow(main(), idp).name(QStringLiteral("Сидоров"), QStringLiteral("Иван"), QStringLiteral("О'Нил"))
            .birthday(QDate(1970, 1, 2)).insert();
    // Patient 4 gets a stay and patient 5 constant parameters. Either one protects a duplicate, so
    // only 2 and 3 can be deleted.
    row(QStringLiteral("STACIONAR")).set(QStringLiteral("IDH"), 1).set(QStringLiteral("IDP"), 4).insert();
    row(QStringLiteral("PATIENT_CONST_PARAMS")).set(QStringLiteral("IDP"), 5).insert();
    // Here the name starts in column 2 and the birthday is in column 5 as a date serial, unlike
    // the layout that person() fills.
    book.SetTextRC(body(1), 2, QStringLiteral("Сидоров"));
    book.SetTextRC(body(1), 3, QStringLiteral("Иван"));
    book.SetTextRC(body(1), 4, QStringLiteral("О'Нил"));
    book.SetNumberRC(body(1), 5, platform::sheet::serialFromDate(QDate(1970, 1, 2)));
    EXPECT_EQ(RemoveDuplicatePatients(*dm, book).deleted, 2);
    // The inner select sorts the rows first, so that the joined string can be compared with a
    // fixed text.
    EXPECT_EQ(scalar(QStringLiteral("select list(IDP) from (select IDP from PATIENT order by IDP)")).toString(),
              QStringLiteral("1,4,5"));  // the first, the one with a stay, the one with constant parameters
    EXPECT_EQ(count(QStringLiteral("select count(*) from PATIENT_CONST_PARAMS")), 1);

    CurrentUser.PAT_EDIT = false;
    // -1 means that the removal was refused, which keeps it apart from 0, a run that found nothing
    // to delete.
    EXPECT_EQ(RemoveDuplicatePatients(*dm, book).deleted, -1);
}

TEST_F(DispensaryListTest, DbfLoadReportsAMissingField)
{
    const QString path = QDir(home.path()).filePath(QStringLiteral("apteka.dbf"));
    {
        // The inner block ends the lives of the creator and the table before the load opens the
        // same file.
        platform::dbf::DbfCreator creator;
        creator.addFields({QStringLiteral("FAM;C;20"), QStringLiteral("KOL;N;5;0")});
        ASSERT_TRUE(creator.create(path));
        platform::dbf::DbfTable t;
        t.open(path);
        for (const auto &[fam, kol] : {std::pair{"Иванов", 3}, std::pair{"Петров", 5}}) {
            t.append();
            t.setString(QStringLiteral("FAM"), QString::fromUtf8(fam));
            t.setInteger(QStringLiteral("KOL"), kol);
            t.post();
        }
        t.close();
    }
    // Row 21 is the head for the DBF load: "npp" numbers the rows and the other cells name DBF
    // fields. The unknown NO_FIELD only causes a message; the load still succeeds with the
    // remaining columns.
    book.SetTextRC(21, 2, QStringLiteral("npp"));
    book.SetTextRC(21, 3, QStringLiteral("FAM"));
    book.SetTextRC(21, 4, QStringLiteral("NO_FIELD"));
    // With two records to load, row 5 lies beyond the new data and must be emptied all the same.
    book.SetTextRC(body(5), 3, QStringLiteral("старое"));
    reports::testing::ProgressLog bar;
    ASSERT_TRUE(shown(LoadDbfIntoBody(book, path, bar.callback())));
    EXPECT_EQ(bar.maximum(), 2);  // one step per record
    EXPECT_EQ(bar.reached(), 2);
    EXPECT_TRUE(bar.hidden());
    EXPECT_EQ(messages.texts().first(), QStringLiteral("Поле NO_FIELD не найдено!"));
    messages.clear();
    EXPECT_EQ(book.NumberRC(body(2), 2), 2);
    EXPECT_EQ(book.TextRC(body(2), 3), QStringLiteral("Петров"));
    EXPECT_EQ(book.TextRC(body(5), 3), QString());

    // A DBF header with two fields needs at least 32 + 2 * 32 + 1 = 97 bytes, so 40 bytes end
    // inside the first field description and the table cannot be opened.
    QFile(path).resize(40);  // damaged
    EXPECT_FALSE(shown(LoadDbfIntoBody(book, path)));
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Не удалось открыть таблицу данных.")));
    messages.clear();
}
