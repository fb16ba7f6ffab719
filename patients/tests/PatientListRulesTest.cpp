// The patient list's rules without the window: quick search, filter text,
// row look and the full-list file lookup.
#include "patients/PatientQuickSearch.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/IndexDef.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace platform::db;

namespace {

// The size stays 0 for the integer and date columns below; string columns pass their width, as in
// col("FIO", FieldType::String, 60).
ColumnInfo col(const char *name, FieldType type, int size = 0) { return makeColumn(name, type, size); }

// IDP, FIO, KOD_PATIENT in list order.
void loadList(ClientDataSet &ds, const QVector<Row> &rows)
{
    // Values in a Row are matched to columns by position, so every row given to this helper must
    // be id, name, code in that order.
    ds.LoadData({col("IDP", FieldType::Integer), col("FIO", FieldType::String, 60),
                 col("KOD_PATIENT", FieldType::String, 15)},
                rows);
}

// Reads the record the cursor stands on. The search tests use it to see where a search left the
// list, since the search itself returns just true or false.
int currentIdp(const ClientDataSet &ds) { return ds.FieldByName(QStringLiteral("IDP")).AsInteger(); }

// No index is set in this test, so "first" means first in the order the rows were loaded. A hit
// moves the cursor to the row found and a miss must not move it.
TEST(PatientQuickSearch, NameSearchFindsTheFirstFioBeginningWithTheTextInAnyCase)
{
    ClientDataSet ds;
    // ИВАНОВА is placed before Иванов on purpose: both begin with "ива", in different letter case,
    // so the expected row shows that list order decides and not the closer spelling.
    loadList(ds, {{1, QStringLiteral("Абрамов А.А."), QStringLiteral("5")},
                  {2, QStringLiteral("ИВАНОВА М.П."), QStringLiteral("6")},
                  {3, QStringLiteral("Иванов И.И."), QStringLiteral("7")},
                  {4, QStringLiteral("Петров П.П."), QStringLiteral("8")}});
    // The blanks around the text are trimmed first, leaving "ива". Rows 2 and 3 both match without
    // regard to case, and row 2 comes first.
    EXPECT_TRUE(LocatePatientByName(ds, QStringLiteral("  ива ")));
    EXPECT_EQ(currentIdp(ds), 2);
    // A space inside the text is kept and has to match the one between the surname and the
    // initials.
    EXPECT_TRUE(LocatePatientByName(ds, QStringLiteral("петров п")));
    EXPECT_EQ(currentIdp(ds), 4);
    // No match and a blank text leave the cursor where it was.
    EXPECT_FALSE(LocatePatientByName(ds, QStringLiteral("Яковлев")));
    // Three blanks trim to an empty text. Every name begins with an empty text, so this case has
    // to be turned away explicitly or the cursor would jump to the first row.
    EXPECT_FALSE(LocatePatientByName(ds, QStringLiteral("   ")));
    EXPECT_EQ(currentIdp(ds), 4);
}

// Two rules in order: a row whose whole code equals the text wins wherever it stands, and the
// first code beginning with the text is taken when no whole code matches.
TEST(PatientQuickSearch, CodeSearchPrefersTheExactCodeThenTheFirstBeginningWithIt)
{
    ClientDataSet ds;
    // Code 120 stands before 12, so a plain search by beginning would stop at patient 1 when "12"
    // is typed; the expected answer is patient 2.
    loadList(ds, {{1, QStringLiteral("А"), QStringLiteral("120")},
                  {2, QStringLiteral("Б"), QStringLiteral("12")},
                  {3, QStringLiteral("В"), QStringLiteral("a7")},
                  {4, QStringLiteral("Г"), QStringLiteral("130")}});
    EXPECT_TRUE(LocatePatientByCode(ds, QStringLiteral("12")));
    EXPECT_EQ(currentIdp(ds), 2);
    // Codes are compared without regard to case as well: "A7" finds the stored "a7".
    EXPECT_TRUE(LocatePatientByCode(ds, QStringLiteral("A7")));
    EXPECT_EQ(currentIdp(ds), 3);
    // No code equals "13", so the second rule applies and 130 is the first code that begins with
    // it.
    EXPECT_TRUE(LocatePatientByCode(ds, QStringLiteral("13")));
    EXPECT_EQ(currentIdp(ds), 4);
    // As with names, a miss returns false and the cursor stays on patient 4.
    EXPECT_FALSE(LocatePatientByCode(ds, QStringLiteral("99")));
    EXPECT_EQ(currentIdp(ds), 4);

    // A second list without the exact code. Both 125 and 120 begin with "12", and 125 is expected
    // because it stands earlier, though 120 is the smaller code.
    ClientDataSet noExact;
    loadList(noExact, {{1, QStringLiteral("А"), QStringLiteral("5")},
                       {2, QStringLiteral("Б"), QStringLiteral("125")},
                       {3, QStringLiteral("В"), QStringLiteral("120")}});
    EXPECT_TRUE(LocatePatientByCode(noExact, QStringLiteral("12")));
    EXPECT_EQ(currentIdp(noExact), 2);
}

// The list as the main window holds it (ordered by the surname index, FIO
// made from the names): the search by bisection finds the patient the
// former scan of the rows found, for every kind of text typed.
TEST(PatientQuickSearch, OnTheSurnameIndexFindsThePatientTheScanFound)
{
    // The surnames are picked to strain a search by bisection: the same name in two letter cases,
    // one name that begins another (Ван and Ван Дер Берг), hyphens, Ё beside Е, an empty surname
    // and one too long for the FIO column.
    const QStringList surnames{"Иванов", "Иванова", "иванов", "Ван Дер Берг", "Ван", "Петров-Водкин", "Ёжиков",
                               "Ежов", "Константинопольский-Старорусский-Длинный", "", "Жуков"};
    const QStringList firsts{"Иван", "Игорь", "мария", "", "Анна"};
    const QStringList middles{"Петрович", "", "Ильич"};
    QVector<Row> rows;
    // The three lists advance at different speeds: the surname changes on each row, the first name
    // every 3 rows, the middle name every 7. That mixes full, partly empty and repeated names over
    // 240 rows.
    for (int i = 0; i < 240; ++i) {
        const QString last = surnames[i % surnames.size()];
        const QString first = firsts[(i / 3) % firsts.size()];
        const QString middle = middles[(i / 7) % middles.size()];
        // FIO is the surname, one space and two initials with dots, cut to 35 characters. The long
        // surname has 40, so its FIO ends in "-Дл" and holds no initials. An empty first name
        // gives a form such as "Иванов .П.".
        const QString fio = (last + QLatin1Char(' ') + first.left(1) + QLatin1Char('.') + middle.left(1) + QLatin1Char('.')).left(35);
        rows.push_back({i + 1, fio, QString::number(i % 50), last, first, middle});
    }
    ClientDataSet ds;
    ds.LoadData({col("IDP", FieldType::Integer), col("FIO", FieldType::String, 35), col("KOD_PATIENT", FieldType::String, 15),
                 col("LAST_NAME", FieldType::String, 40), col("FIRST_NAME", FieldType::String, 40),
                 col("MIDDLE_NAME", FieldType::String, 40)},
                rows);
    // The index orders by the full names, while the search text is compared with FIO, which holds
    // just initials. The two orders need not agree inside one surname, and that is what the
    // comparison with the scan puts to the test.
    ds.AddIndex(QStringLiteral("PATIENT_IND"), QStringLiteral("LAST_NAME;FIRST_NAME;MIDDLE_NAME"), IxCaseInsensitive);
    ds.SetIndexName(QStringLiteral("PATIENT_IND"));

    // The former search: the first row in the list's order whose FIO begins with the text.
    const auto scanned = [&ds](const QString &text) {
        // Rows are read by number instead of by stepping the cursor, so the expected answer is
        // worked out apart from the position the search will change. Column 0 is IDP.
        const int fio = ds.FieldByName(QStringLiteral("FIO")).Index();
        for (int row = 0; row < ds.RecordCount(); ++row)
            if (ds.ValueAt(row, fio).toString().startsWith(text.trimmed(), Qt::CaseInsensitive))
                return ds.ValueAt(row, 0).toInt();
        // The ids run from 1 to 240, so -1 cannot be mistaken for a patient.
        return -1;
    };
    // Some of these must find nothing: "иванов  и" has two spaces where FIO has one, and the whole
    // 40-character surname cannot be the beginning of a FIO cut to 35, though the same text ending
    // in "-Д" is. In "ван д" the space belongs to the surname, in "ван и" it stands before the
    // initial.
    const QStringList texts{"и", "ИВ", "иванов", "Иванова", "иванов и", "Иванов И.", "иванов и.п", "ИВАНОВ М",
                            "иванов  и", "ван", "Ван ", "ван д", "Ван Дер Берг и", "ван и", "петров-", "Петров-Водкин А",
                            "ё", "ёж", "е", "ежов", "Константинопольский-Старорусский-Д",
                            "Константинопольский-Старорусский-Длинный", ".", "ж", "я", "иванов я"};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Each text starts from the first row, so the result of one search cannot influence the
        // next.
        ds.First();
        const int expected = scanned(text);
        // The return value is compared for every text; the row is compared just when the scan
        // found one, because after a miss there is no expected patient.
        EXPECT_EQ(LocatePatientByName(ds, text), expected >= 0);
        if (expected >= 0) {
            EXPECT_EQ(currentIdp(ds), expected);
        }
    }
}

// The user's text counts when it is switched on and not empty. The clinic condition and the IS_AG
// pair are then added with AND, and nothing switched on gives an empty filter.
TEST(PatientFilterText, BuildsTheExpressionFromItsParts)
{
    struct Case {
        const char *user;
        bool userOn, clinicOn;
        int clinic;
        bool ag;
        const char *expected;
    };
    // The clinic condition is bracketed when it follows the user's text and bare when it stands
    // alone. The IS_AG pair has its brackets in both cases; for whole numbers it lets through 1
    // and 2.
    const Case cases[] = {
        {"A", true, true, 5, false, "A AND (MY_HOSPITAL_KOD = 5)"},
        {"", true, true, 5, false, "MY_HOSPITAL_KOD = 5"},
        {"", false, true, 5, false, "MY_HOSPITAL_KOD = 5"},
        {"A", true, false, 5, false, "A"},
        {"A", false, false, 5, false, ""},
        {"", true, false, 5, false, ""},
        {"A", true, true, 5, true, "A AND (MY_HOSPITAL_KOD = 5) AND (IS_AG > 0) AND (IS_AG < 3)"},
        {"", false, false, 5, true, "(IS_AG > 0) AND (IS_AG < 3)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildPatientFilterText(QString::fromUtf8(c.user), c.userOn, c.clinicOn, c.clinic, c.ag),
                  QString::fromUtf8(c.expected))
            << c.user << ' ' << c.userOn << c.clinicOn << c.ag;
}

TEST(PatientFilterText, TheUpdatersSeededFiltersWorkOnTheList)
{
    ClientDataSet ds;
    // The rows sit on both sides of each limit: 30 June and 1 July for the date, 90 and 91, 113
    // and 114 for the code. Row 4 has no date, to show how a null compares.
    ds.LoadData({col("IDP", FieldType::Integer), col("UPDATE_DATE", FieldType::Date),
                 col("SNILS_BAD", FieldType::String, 14), col("PRIVILEGE_KOD", FieldType::Integer)},
                {{1, QDate(2007, 6, 30), QVariant(), 90},
                 {2, QDate(2007, 7, 1), QStringLiteral("1"), 91},
                 {3, QDate(2010, 1, 1), QVariant(), 113},
                 {4, QVariant(), QVariant(), 114}});
    struct Case {
        const char *filter;
        QVector<int> rows;
    };
    // The date literal is day first, so '01.07.2007' is 1 July: row 2 passes by equality, row 1 is
    // a day short, and the null date of row 4 does not pass. Both ends of 91 to 113 are included.
    const Case cases[] = {
        {"(UPDATE_DATE>='01.07.2007')", {2, 3}},
        {"(SNILS_BAD IS NOT NULL)", {2}},
        {"(PRIVILEGE_KOD>=91 and PRIVILEGE_KOD<=113)", {2, 3}},
        {"(UPDATE_DATE>='01.07.2007') and (PRIVILEGE_KOD>=91 and PRIVILEGE_KOD<=113)", {2, 3}},
    };
    for (const Case &c : cases) {
        // The filter is switched off before its text is replaced and on again afterwards, so each
        // expression is applied to the whole list.
        ds.SetFiltered(false);
        ds.SetFilter(QString::fromLatin1(c.filter));
        ds.SetFiltered(true);
        QVector<int> seen;
        // Stepping with First and Next meets just the rows that pass the filter, in list order, so
        // the vector checks both the choice and the sequence.
        for (ds.First(); !ds.Eof(); ds.Next())
            seen << currentIdp(ds);
        EXPECT_EQ(seen, c.rows) << c.filter;
    }
}

TEST(PatientFilterText, JoinsTheUsersFiltersThatAreOn)
{
    ClientDataSet ds;
    // One row for each state of the switch: on, off and null. Null counts as off, so the third
    // filter is left out along with the second.
    ds.LoadData({col("ONOFF", FieldType::Integer), col("TEXT_F", FieldType::String, 200)},
                {{1, QStringLiteral("(IS_AG = 1)")}, {0, QStringLiteral("(IS_MI = 1)")},
                 {QVariant(), QStringLiteral("(X = 1)")}, {1, QStringLiteral("(SNILS_BAD IS NOT NULL)")}});
    EXPECT_EQ(JoinUserFilters(ds), QStringLiteral("(IS_AG = 1) and (SNILS_BAD IS NOT NULL)"));
}

TEST(PatientRowLook, ItalicForTheDeadAndHighlightForPatientsNotFoundInTheLastRefresh)
{
    ClientDataSet ds;
    const QDate lastRefresh(2024, 3, 1);
    // The rows differ from the first, unremarkable one in one respect each, apart from the
    // in-patient mark on row 1, which matters just for the hospital case at the end.
    ds.LoadData({col("DATE_DELETE", FieldType::Date), col("UPDATE_DATE", FieldType::Date),
                 col("MY_HOSPITAL_KOD", FieldType::Integer), col("GIN_HOSP_KOD", FieldType::Integer),
                 col("IS_STAC", FieldType::Integer)},
                {
                    {QVariant(), lastRefresh, 5, 0, 0},                 // 0 ours, current
                    {QDate(2024, 1, 2), lastRefresh, 5, 0, 1},          // 1 died
                    {QVariant(), QVariant(), 5, 0, 0},                  // 2 never found
                    {QVariant(), lastRefresh, 7, 5, 0},                 // 3 ours through the women's consultation
                    {QVariant(), lastRefresh, 7, QVariant(), 0},        // 4 another clinic
                    {QVariant(), QDate(2024, 2, 29), 5, 0, 0},          // 5 older than the last refresh
                });
    struct Case {
        int row;
        bool italic, highlighted;
    };
    // Row 3 has another clinic in MY_HOSPITAL_KOD but 5 in GIN_HOSP_KOD, and either one is enough
    // to count as ours. Row 4 has neither. Row 5 was updated on 29 February, a day before the
    // refresh of 1 March.
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true},
                          {3, false, false}, {4, false, true}, {5, false, true}};
    for (const Case &c : cases) {
        // The arguments after the row are the hospital flag, our clinic's code and the date of the
        // last refresh.
        const PatientRowLook look = PatientRowLookAt(ds, c.row, false, 5, lastRefresh);
        EXPECT_EQ(look.italic, c.italic) << c.row;
        EXPECT_EQ(look.highlighted, c.highlighted) << c.row;
        // The colour is compared just for highlighted rows; what background holds otherwise is not
        // part of the rule.
        if (look.highlighted) {
            EXPECT_EQ(look.background, QColor(255, 255, 179)) << c.row;
        }
    }
    // A hospital workstation marks its in-patients only.
    EXPECT_FALSE(PatientRowLookAt(ds, 2, true, 5, lastRefresh).highlighted);
    // With the hospital flag on, IS_STAC decides: row 2, highlighted a moment ago, is plain and
    // row 1 is marked, in another yellow. Italic for the dead does not depend on the flag.
    const PatientRowLook stac = PatientRowLookAt(ds, 1, true, 5, lastRefresh);
    EXPECT_TRUE(stac.highlighted);
    EXPECT_TRUE(stac.italic);
    EXPECT_EQ(stac.background, QColor(255, 255, 128));
}

TEST(FullListFile, IsLookedForInTheFolderOfTheBackupPathBlindToCase)
{
    // The folder and what is put in it are removed when this object goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This backup file is never created: the lookup needs just the folder part of the path.
    const QString backup = QDir(dir.path()).filePath(QStringLiteral("STAT_TAB.gbk"));
    QString tried;
    // A miss returns an empty path, yet the path looked for, with the lower-case name, is still
    // handed back through the pointer so that the message can name it.
    EXPECT_TRUE(FindFullListFile(backup, &tried).isEmpty());
    EXPECT_EQ(tried, dir.path() + QStringLiteral("/full.dbf"));
    EXPECT_EQ(FullListMissingMessage(tried), QStringLiteral("Файл \"") + tried + QStringLiteral("\" отсутствует!"));

    // The file on disk is in capitals while the lookup's own name is lower case. The answer must
    // be the real name, since on a case-sensitive file system the lower-case one would not open.
    QFile file(QDir(dir.path()).filePath(QStringLiteral("FULL.DBF")));
    // Opening for writing creates the file; an empty one will do, as its contents are not looked
    // at here.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(FindFullListFile(backup), file.fileName());
    // The setting may still carry the old separators.
    QString windowsStyle = backup;
    // Off Windows a backslash is an ordinary character in a file name, so the lookup has to turn
    // the separators itself before it can split off the folder.
    windowsStyle.replace(QLatin1Char('/'), QLatin1Char('\\'));
    EXPECT_EQ(FindFullListFile(windowsStyle), file.fileName());
    // The folder itself, with or without its trailing separator.
    EXPECT_EQ(FindFullListFile(dir.path()), file.fileName());
    EXPECT_EQ(FindFullListFile(dir.path() + QLatin1Char('/')), file.fileName());
}

} // namespace
