// The patients' workbook import ("Импорт данных", acFromExcel_Initial): the
// conversions, the named range, the linking, and patients written under new
// keys with the refused ones reported.
#include "references/PatientImport.h"
#include "references/RegisterReferences.h"
#include "references/TFromImportFM.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/excel/testing/TestWorkbooks.h"

#include <QAction>
#include <QDate>
#include <QProgressBar>
#include <QSet>

using excel_test::Cell;
using excel_test::XlsxName;
using platform::db::ClientDataSet;
using platform::db::FieldType;
using platform::excel::CellValue;

namespace {

// The text the import ends with. Tests compare the whole message list with it, so any further
// message fails them. They follow one path: LoadSource() reads the headings of the workbook's
// named range, LinkByName() ties them to patient fields, acImportExecute() writes the rows as
// patients, and the result is read back from PATIENT. The window keeps the workbook and the links
// between these calls, so their order matters.
const QString kSuccess = QStringLiteral("Данные импортированы успешно!");

// Turns a refused conversion into the value "<fails>", so one table can hold both results and
// refusals. An exception of another type passes through and fails the test.
QVariant converted(const ImportConversion &conversion, const CellValue &value, const QVariant &def)
{
    try {
        return conversion(value, def);
    } catch (const EImportData &) {
        return QStringLiteral("<fails>");
    }
}

TEST(PatientImportConversions, GenderWholeNumberAndCodeByName)
{
    // The street list is built in memory, so this test needs no database. It is declared before
    // the conversion made from its address and so outlives it.
    ClientDataSet streets;
    streets.AddFieldDef(QStringLiteral("F_KOD"), FieldType::Integer);
    streets.AddFieldDef(QStringLiteral("F_NAME"), FieldType::String, 150);
    streets.CreateDataSet();
    streets.AppendRecord({4, QStringLiteral("Ленина")});
    streets.AppendRecord({9, QStringLiteral("Мира")});
    const ImportConversion street = CodeByNameConversion(&streets);
    const QVariant fails = QStringLiteral("<fails>");

    struct Case
    {
        const char *what;
        ImportConversion conversion;
        CellValue value;
        QVariant expected;
    };
    // Text is compared without outer blanks and without regard to case, but whole: "муж" is
    // neither "м" nor "мужской". A whole number may come as a number or as text; 12.5 has a
    // fraction, and 1e10 is beyond a 32-bit integer, whose limit is 2147483647. A date is refused
    // as a number, although Excel keeps it as a serial number such as 45000. A street yields its
    // code, so " мира " gives 9; an unknown name fails.
    const Case cases[] = {
        {"м", GenderConversion, CellValue::fromText(QStringLiteral("м")), QStringLiteral("Мужской")},
        {"МУЖСКОЙ", GenderConversion, CellValue::fromText(QStringLiteral(" МУЖСКОЙ ")), QStringLiteral("Мужской")},
        {"Ж", GenderConversion, CellValue::fromText(QStringLiteral("Ж")), QStringLiteral("Женский")},
        {"женский", GenderConversion, CellValue::fromText(QStringLiteral("женский")), QStringLiteral("Женский")},
        {"муж", GenderConversion, CellValue::fromText(QStringLiteral("муж")), fails},
        {"gender empty", GenderConversion, CellValue::empty(), fails},
        {"gender number", GenderConversion, CellValue::fromNumber(1), fails},
        {"12", WholeNumberConversion, CellValue::fromNumber(12), 12},
        {"12.5", WholeNumberConversion, CellValue::fromNumber(12.5), fails},
        {"' 7 '", WholeNumberConversion, CellValue::fromText(QStringLiteral(" 7 ")), 7},
        {"'7а'", WholeNumberConversion, CellValue::fromText(QStringLiteral("7а")), fails},
        {"1e10", WholeNumberConversion, CellValue::fromNumber(1e10), fails},
        {"number empty", WholeNumberConversion, CellValue::empty(), fails},
        {"number date", WholeNumberConversion, CellValue::fromDateSerial(45000), fails},
        {"' мира '", street, CellValue::fromText(QStringLiteral(" мира ")), 9},
        {"ЛЕНИНА", street, CellValue::fromText(QStringLiteral("ЛЕНИНА")), 4},
        {"Садовая", street, CellValue::fromText(QStringLiteral("Садовая")), fails},
        {"street empty", street, CellValue::empty(), fails},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(converted(c.conversion, c.value, QVariant()), c.expected);
    }
}

// Workbooks are real xlsx files in a temporary folder, numbered by books so that a second one in
// the same test does not overwrite the first.
class PatientImportTest : public ReferencesDbTest
{
protected:
    QString workbook(const QList<Cell> &cells, const QList<XlsxName> &names)
    {
        const QString path = dir.filePath(QStringLiteral("patients%1.xlsx").arg(++books));
        EXPECT_TRUE(excel_test::writeXlsx(path, cells, names));
        return path;
    }
    static QList<XlsxName> named(const QString &formula) { return {{QStringLiteral("Пациенты"), formula}}; }

    // Links the three fields the import requires.
    static void linkRequired(TFromImportFM &fm)
    {
        // ASSERT_TRUE leaves this helper but not the test that called it, which goes on with the
        // links missing.
        ASSERT_TRUE(fm.LinkByName(QStringLiteral("Фамилия"), QStringLiteral("Фамилия")));
        ASSERT_TRUE(fm.LinkByName(QStringLiteral("Пол"), QStringLiteral("Пол")));
        ASSERT_TRUE(fm.LinkByName(QStringLiteral("Рожд"), QStringLiteral("Дата рождения")));
    }
    static bool enabled(const TFromImportFM &fm, const char *action)
    {
        // A name no action has reads as disabled, the same as an action that is off.
        const auto *a = fm.findChild<QAction *>(QString::fromLatin1(action));
        return a && a->isEnabled();
    }

    QTemporaryDir dir;
    int books = 0;
};

TEST_F(PatientImportTest, TheWorkbookNeedsOneNamedRangeItCanOpen)
{
    // Cells are given by row and column from 0: {1, 0} is A2, within this range.
    const QString range = QStringLiteral("='Лист1'!$A$1:$B$2");
    const QList<Cell> cells = {{0, 0, QStringLiteral("Фамилия")}, {1, 0, QStringLiteral("Бойко")}};
    const QString bad = dir.filePath(QStringLiteral("bad.xls"));
    excel_test::writeFile(bad, "not a workbook at all");
    struct Case
    {
        QString path;
        QString message;
    };
    // No name, two names for one and the same range, and a file that is no workbook. The second
    // case shows that names are counted, not ranges.
    const Case cases[] = {
        {workbook(cells, {}), QStringLiteral("Область импортируемых данных не определена!")},
        {workbook(cells, {{QStringLiteral("Один"), range}, {QStringLiteral("Два"), range}}),
         QStringLiteral("Область импортируемых данных определена несколько раз.\n\r"
                        "Оставьте только одну такую область, а остальные удалите!")},
        {bad, QStringLiteral("Не удалось загрузить в Excel файл [%1]").arg(bad)},
    };
    // One window takes all the files, so a refused one must leave it fit for the good one at the
    // end.
    TFromImportFM fm;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        messages.clear();
        fm.LoadSource(c.path);
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].text, c.message);
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Окно сообщений"));
        EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Error);
        // A refused file leaves neither headings nor a file name behind, so there is nothing to
        // link.
        EXPECT_TRUE(fm.SourceNames().isEmpty());
        EXPECT_TRUE(fm.SourceFile().isEmpty());
        EXPECT_FALSE(enabled(fm, "acAddUserField"));
    }
    // The one name is taken wherever its range lies.
    messages.clear();
    // {4, 2} is C5, the range's top left cell: headings are read from the range's first row, not
    // from the sheet's.
    fm.LoadSource(workbook({{4, 2, QStringLiteral("Фамилия")}, {4, 3, QStringLiteral("Имя")}},
                           named(QStringLiteral("='Лист1'!$C$5:$D$9"))));
    EXPECT_TRUE(messages.records().empty());
    EXPECT_EQ(fm.SourceNames(), (QStringList{QStringLiteral("Фамилия"), QStringLiteral("Имя")}));
}

TEST_F(PatientImportTest, HeadingsLinksAndTheRequiredFields)
{
    TFromImportFM fm;
    // Before a load only "...", "Закрыть" and "Справка" act.
    for (const char *a : {"acLink", "acDelete", "acClear", "acAddUserField", "acImport"})
        EXPECT_FALSE(enabled(fm, a)) << a;
    EXPECT_EQ(fm.DestCaptions().size(), 25);
    EXPECT_EQ(fm.DestCaptions().first(), QStringLiteral("Код пациента"));
    EXPECT_EQ(fm.DestCaptions().last(), QStringLiteral("Группа риска"));

    // A repeated heading is one source column, the first; an empty one none.
    fm.LoadSource(workbook({{0, 0, QStringLiteral("Фамилия")},
                            {0, 1, QStringLiteral("Пол")},
                            {0, 3, QStringLiteral("Фамилия")},
                            {0, 4, QStringLiteral("Рожд")},
                            {0, 5, QStringLiteral("Прочее")},
                            {1, 0, QStringLiteral("Бойко")},
                            {1, 3, QStringLiteral("Другая")}},
                           named(QStringLiteral("='Лист1'!$A$1:$F$2"))));
    // Of six columns four remain: C1 is empty and D1 repeats A1.
    EXPECT_EQ(fm.SourceNames(), (QStringList{QStringLiteral("Фамилия"), QStringLiteral("Пол"), QStringLiteral("Рожд"),
                                             QStringLiteral("Прочее")}));
    // The range's two rows, headings included, and one more make 3; the four rows in the test of
    // refused rows make 5 the same way.
    EXPECT_EQ(fm.ProgressBar()->maximum(), 3);

    // "Импорт" waits for "Фамилия", "Пол" and "Дата рождения".
    ASSERT_TRUE(fm.LinkByName(QStringLiteral("Фамилия"), QStringLiteral("Фамилия")));
    ASSERT_TRUE(fm.LinkByName(QStringLiteral("Пол"), QStringLiteral("Пол")));
    EXPECT_FALSE(enabled(fm, "acImport"));
    ASSERT_TRUE(fm.LinkByName(QStringLiteral("Рожд"), QStringLiteral("Дата рождения")));
    EXPECT_TRUE(enabled(fm, "acImport"));
    fm.SelectLink(1);
    fm.acDeleteExecute();
    EXPECT_FALSE(enabled(fm, "acImport"));
    // Undone, both sides go back to the ends of their lists.
    EXPECT_EQ(fm.SourceNames().last(), QStringLiteral("Пол"));
    EXPECT_EQ(fm.DestCaptions().last(), QStringLiteral("Пол"));

    // No field of its own: the source links to "(создать)".
    fm.SelectSource(fm.SourceNames().indexOf(QStringLiteral("Прочее")));
    // The link takes a source heading but uses up no patient field, so after the clearing below
    // the list is back at 25 and not one longer.
    fm.acAddUserFieldExecute();
    EXPECT_EQ(fm.LinkTexts(), (QStringList{QStringLiteral("Фамилия --> Фамилия"),
                                           QStringLiteral("Рожд --> Дата рождения"),
                                           QStringLiteral("Прочее --> (создать)")}));
    fm.acClearExecute();
    EXPECT_TRUE(fm.LinkTexts().isEmpty());
    EXPECT_EQ(fm.SourceNames().size(), 4);
    EXPECT_EQ(fm.DestCaptions().size(), 25);
}

TEST_F(PatientImportTest, ARangeOfHeadingsAloneImportsNothing)
{
    TFromImportFM fm;
    // The range is row 1 alone. The text in A2 lies below it and must not become a patient.
    fm.LoadSource(workbook({{0, 0, QStringLiteral("Фамилия")}, {0, 1, QStringLiteral("Пол")},
                            {0, 2, QStringLiteral("Рожд")}, {1, 0, QStringLiteral("Вне области")}},
                           named(QStringLiteral("='Лист1'!$A$1:$C$1"))));
    linkRequired(fm);
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM PATIENT"));
    fm.acImportExecute();
    EXPECT_EQ(messages.texts(), QStringList{kSuccess});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT")), before);
    EXPECT_EQ(fm.ProgressBar()->value(), 0);
}

TEST_F(PatientImportTest, AfterAnErrorTheWorkbookMustBeLoadedAgain)
{
    TFromImportFM fm;
    const QString path = workbook({{0, 0, QStringLiteral("Фамилия")}, {0, 1, QStringLiteral("Пол")},
                                   {0, 2, QStringLiteral("Рожд")}, {1, 0, QStringLiteral("Бойко")}},
                                  named(QStringLiteral("='Лист1'!$A$1:$C$2")));
    fm.LoadSource(path);
    linkRequired(fm);
    // The error handler closes the workbook; the links stay.
    fm.HandleImportError(QStringLiteral("Сбой"));
    // The action goes by the links, which are complete, and so stays on. acImportExecute() has to
    // find out for itself that the workbook is closed.
    ASSERT_TRUE(enabled(fm, "acImport"));
    fm.acImportExecute();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Сбой"),
                                             QStringLiteral("Файл импорта закрыт после ошибки. Загрузите его снова.")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT")), 0);
    // Loaded again, it imports.
    messages.clear();
    fm.LoadSource(path);
    linkRequired(fm);
    fm.acImportExecute();
    EXPECT_EQ(messages.texts(), QStringList{kSuccess});
    // Пол and Рожд are linked but empty in this row; the patient is written all the same.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE LAST_NAME = 'Бойко'")), 1);
}

TEST_F(PatientImportTest, RowsBecomePatientsWithConvertedValuesAndDefaults)
{
    row(QStringLiteral("NPUNKT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 31).set(QStringLiteral("NAME"), QStringLiteral("Бор")).insert();
    // The locality was inserted past the dataset, which has to read it before the import can find
    // its code.
    dm->dataSet(QStringLiteral("cdsNPunkt"))->Close();
    dm->dataSet(QStringLiteral("cdsNPunkt"))->Open();
    const QDate today = QDate::currentDate();
    const QString longName = QStringLiteral("Константинопольский-Задунайский-Премилый"); // 40
    ASSERT_EQ(longName.size(), 40);
    // Columns: Фамилия | Пол | Рожд | Карта | Пункт | Дом | Прочее
    QList<Cell> cells = {{0, 0, QStringLiteral("Фамилия")}, {0, 1, QStringLiteral("Пол")},
                         {0, 2, QStringLiteral("Рожд")},    {0, 3, QStringLiteral("Карта")},
                         {0, 4, QStringLiteral("Пункт")},   {0, 5, QStringLiteral("Дом")},
                         {0, 6, QStringLiteral("Прочее")}};
    // An invalid value writes no cell at all, so the import meets a truly empty one. Row r counts
    // from 0 with the headings, which puts the first patient in row 1.
    const auto add = [&cells](int r, QList<QVariant> values) {
        for (int c = 0; c < values.size(); ++c)
            if (values[c].isValid())
                cells << Cell{r, c, values[c]};
    };
    // No surname and no gender: the defaults "(не определено)" and Женский step in. The locality
    // is found as 31 despite the blanks and small letters, and the house number is read from text.
    add(1, {QVariant(), QVariant(), QDate(1980, 5, 6), 12345.0, QStringLiteral(" бор "), QStringLiteral("12"),
            QStringLiteral("x")});
    // The surname is cut to its first 30 characters. A date of birth given as text is dropped, Лес
    // is no known locality and 7.5 is no whole number, so these three fields stay NULL.
    add(2, {longName, QStringLiteral("м"), QStringLiteral("06.05.1980"), QVariant(), QStringLiteral("Лес"), 7.5});
    // A surname of blanks counts as empty, and "муж" falls back to Женский. This date and the next
    // lie on either side of the limit: 36501 days back is dropped, 36500 is kept. The last row's
    // 36501 days ahead is dropped too, so dates are limited in both directions.
    add(3, {QStringLiteral("   "), QStringLiteral("муж"), today.addDays(-36501)});
    add(4, {QStringLiteral("Граница"), QStringLiteral("Ж"), today.addDays(-36500)});
    add(5, {QStringLiteral("Будущее"), QStringLiteral("ж"), today.addDays(36501)});

    TFromImportFM fm;
    fm.LoadSource(workbook(cells, named(QStringLiteral("='Лист1'!$A$1:$G$6"))));
    linkRequired(fm);
    ASSERT_TRUE(fm.LinkByName(QStringLiteral("Карта"), QStringLiteral("Код медицинской карты")));
    ASSERT_TRUE(fm.LinkByName(QStringLiteral("Пункт"), QStringLiteral("Населенный пункт")));
    ASSERT_TRUE(fm.LinkByName(QStringLiteral("Дом"), QStringLiteral("Номер дома")));
    fm.SelectSource(fm.SourceNames().indexOf(QStringLiteral("Прочее")));
    fm.acAddUserFieldExecute(); // passed over by the import

    fm.acImportExecute();
    EXPECT_EQ(messages.texts(), QStringList{kSuccess});
    // A finished import uses the workbook up: to run again, a file has to be loaded first.
    for (const char *a : {"acLink", "acDelete", "acClear", "acAddUserField", "acImport"})
        EXPECT_FALSE(enabled(fm, a)) << a;
    for (const char *a : {"acLoadSource", "acClose", "acHelp"})
        EXPECT_TRUE(enabled(fm, a)) << a;
    EXPECT_EQ(fm.ProgressBar()->value(), 0);
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);

    // The comparison below needs the workbook's order, and sorting by IDP gives it because the
    // keys rise from row to row.
    const auto rows = db().query(
        QStringLiteral("SELECT IDP, LAST_NAME, GENDER, BIRTHDAY, MEDCARD_KOD, NAS_PUNKT_KOD, HOUSE_NUMBER, "
                       "FIRST_NAME, IS_DEAD, IS_UPDATE, DATE_INPUT FROM PATIENT ORDER BY IDP"));
    ASSERT_EQ(rows.rows.size(), 5);
    QStringList got;
    QSet<int> keys;
    for (int i = 0; i < rows.rows.size(); ++i) {
        const auto v = [&](const char *c) { return rows.value(i, QString::fromLatin1(c)); };
        keys << v("IDP").toInt();
        EXPECT_EQ(v("IS_DEAD").toInt(), 0);
        EXPECT_EQ(v("IS_UPDATE").toInt(), 1);
        EXPECT_EQ(v("DATE_INPUT").toDate(), today);
        // Unlinked, a field takes its default: an empty text for the first name.
        EXPECT_EQ(v("FIRST_NAME").toString(), QString());
        // A NULL would pass the check above, since toString() turns it into an empty text too. In
        // Firebird the two are different values.
        EXPECT_FALSE(v("FIRST_NAME").isNull());
        // NULL shows as "-" for the date, the locality and the house number. The card number is
        // taken as it comes, so a missing one leaves nothing between the bars.
        got << QStringList{v("LAST_NAME").toString(), v("GENDER").toString(),
                           v("BIRTHDAY").isNull() ? QStringLiteral("-") : v("BIRTHDAY").toDate().toString(Qt::ISODate),
                           v("MEDCARD_KOD").toString(), v("NAS_PUNKT_KOD").isNull() ? QStringLiteral("-") : v("NAS_PUNKT_KOD").toString(),
                           v("HOUSE_NUMBER").isNull() ? QStringLiteral("-") : v("HOUSE_NUMBER").toString()}
                   .join(QLatin1Char('|'));
    }
    EXPECT_EQ(keys.size(), 5);
    EXPECT_FALSE(keys.contains(0));
    const QString border = today.addDays(-36500).toString(Qt::ISODate);
    EXPECT_EQ(got, (QStringList{
                       QStringLiteral("(не определено)|Женский|1980-05-06|12345|31|12"),
                       longName.left(30) + QStringLiteral("|Мужской|-||-|-"),
                       QStringLiteral("(не определено)|Женский|-||-|-"),
                       QStringLiteral("Граница|Женский|") + border + QStringLiteral("||-|-"),
                       QStringLiteral("Будущее|Женский|-||-|-"),
                   }));
}

// Position 99 makes the trigger run after those with a lower position, so a key filled in by one
// of them is cleared again. The insert then fails for want of a key.
TEST_F(PatientImportTest, RefusedRowsAreReportedAndTheOthersKept)
{
    // The database refuses one surname: its key cleared before the insert.
    db().execute(QStringLiteral("CREATE TRIGGER TEST_REFUSE FOR PATIENT ACTIVE BEFORE INSERT POSITION 99 AS "
                                "BEGIN IF (NEW.LAST_NAME = 'Отказ') THEN NEW.IDP = NULL; END"));
    TFromImportFM fm;
    // A name over whole columns: the blank rows below the data are nobody.
    fm.LoadSource(workbook({{0, 0, QStringLiteral("Фамилия")}, {0, 1, QStringLiteral("Пол")},
                            {0, 2, QStringLiteral("Рожд")},
                            {1, 0, QStringLiteral("Первый")}, {2, 0, QStringLiteral("Отказ")},
                            {3, 0, QStringLiteral("Третий")}},
                           named(QStringLiteral("='Лист1'!$A:$C"))));
    // The name covers whole columns, but the range is cut to the four rows in use; with one added
    // that makes 5.
    EXPECT_EQ(fm.ProgressBar()->maximum(), 5);
    linkRequired(fm);
    fm.acImportExecute();

    const QStringList texts = messages.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Ошибка при сохранении данных пациента в БД\n")));
    EXPECT_EQ(texts[1], kSuccess);
    // Третий comes after the refused row, so one failure neither stops the import nor undoes
    // Первый.
    EXPECT_EQ(db().query(QStringLiteral("SELECT LAST_NAME FROM PATIENT ORDER BY IDP")).rows.size(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE LAST_NAME IN ('Первый', 'Третий')")), 2);
    // The refused row leaves neither the log nor the list.
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
    // The refused row has to leave the dataset as well, or the list would show a patient the
    // database does not hold.
    EXPECT_FALSE(dm->cdsPatient->Locate(QStringLiteral("LAST_NAME"), QStringLiteral("Отказ")));
}

TEST_F(PatientImportTest, TheMainWindowsCommandOpensTheWindow)
{
    RegisterReferences(registry());
    bool shown = false;
    platform::ui::testkit::whenModal<TFromImportFM>([&shown](TFromImportFM *fm) {
        shown = fm->windowTitle() == QStringLiteral("Импорт данных");
        fm->reject();
    });
    EXPECT_TRUE(registry().Run(QStringLiteral("acFromExcel_Initial"), nullptr));
    EXPECT_TRUE(shown);
    // The registry is shared with other tests, and this fixture has no tear-down of its own to
    // clear it.
    registry().Clear();
}

} // namespace
