// The statistical forms and registry prints as seeded: each filler runs on
// its template, read from the report-tables database as the table window
// reads it, over a main database holding a few patients, visits with
// diagnoses, a sick leave, an injury and a stay; a few cells of each filled
// table are checked against what those rows must give.
#include "app/tests/SeededTemplates.h"
#include "platform/db/testing/ByHand.h"

#include "core/testing/DomainRows.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/ui/Messages.h"
#include "platform/dbf/DbfTable.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetLayout.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/IcdSelection.h"
#include "reports/MinistryFile.h"
#include "reports/MorbidityForms.h"
#include "statforms/PassportFills.h"
#include "statforms/VisitRegisterForms.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

using namespace templates_testing;
using platform::sheet::Workbook;

namespace {

class StatTemplatesTest : public SeededReportsTest
{
protected:
    void SetUp() override
    {
        SeededReportsTest::SetUp();
        if (HasFatalFailure())
            return;
        // A man of 44 and a girl of 9 at the end of 2024.
        core::testing::PatientRow(rows(), 1).name(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Петрович"))
            .birthday(QDate(1980, 5, 1)).set(QStringLiteral("GENDER"), QStringLiteral("Мужской")).insert();
        core::testing::PatientRow(rows(), 2).name(QStringLiteral("Петрова"), QStringLiteral("Анна"), QStringLiteral("Сергеевна"))
            .birthday(QDate(2015, 3, 1)).set(QStringLiteral("GENDER"), QStringLiteral("Женский")).insert();
        // His visit: a cold with a sick leave of ten days and an injury of kind 2.
        core::testing::VisitRow(rows(), 10, 1).date(QDate(2024, 3, 5)).doctor(1)
            .set(QStringLiteral("HOSPITAL_KOD"), 7).set(QStringLiteral("RESULT"), 1).set(QStringLiteral("TRAUMA"), 2)
            .set(QStringLiteral("DATEOP"), QDate(2024, 3, 1)).set(QStringLiteral("DATEVN"), QDate(2024, 3, 10))
            .set(QStringLiteral("CAUSE"), 0).set(QStringLiteral("WHERE_SERV_KOD"), 1).set(QStringLiteral("PURPOSE"), 1)
            .insert();
        core::testing::DiagnosisRow(rows(), 100, 10, 1, QStringLiteral("J06.9")).mainInVisit(1)
            .set(QStringLiteral("DISP_TYPE"), 1).insert();
        core::testing::DiagnosisRow(rows(), 101, 10, 1, QStringLiteral("S52.5")).mainInVisit(0).insert();
        // Hers: a pharyngitis seen at home.
        core::testing::VisitRow(rows(), 11, 2).date(QDate(2024, 3, 12)).doctor(1)
            .set(QStringLiteral("RESULT"), 1).set(QStringLiteral("WHERE_SERV_KOD"), 2).set(QStringLiteral("PURPOSE"), 1)
            .insert();
        core::testing::DiagnosisRow(rows(), 102, 11, 2, QStringLiteral("J02.0")).mainInVisit(1).insert();
        // His stay on a bed of profile 3 across the new year.
        row(QStringLiteral("STACIONAR")).set(QStringLiteral("IDH"), 1).set(QStringLiteral("IDP"), 1)
            .set(QStringLiteral("BED_TYPE"), 3).set(QStringLiteral("DATE_ENTER"), QDate(2023, 12, 20))
            .set(QStringLiteral("DATE_LEAVE_OUT"), QDate(2024, 1, 10)).set(QStringLiteral("HELPKIND"), 1)
            .set(QStringLiteral("OTDEL"), 4).set(QStringLiteral("COST"), 1500.5).set(QStringLiteral("RESULT"), 1)
            .insert();
    }

    // The seeded template of `code` as the table window opens it: its
    // layout read from A1.
    // (`name`: the one of a code the seed holds several times.)
    void open(Workbook &b, const QString &code, const QString &name = {})
    {
        const QByteArray blob =
            name.isEmpty()
                ? dm->SQLConnectF1Tables.scalar(QStringLiteral("select TABF1 from CAT where KODALT = ?"),
                                                platform::db::Params{code}).toByteArray()
                : dm->SQLConnectF1Tables.scalar(QStringLiteral("select TABF1 from CAT where KODALT = ? and NAMEFOLDER = ?"),
                                                platform::db::Params{code, name}).toByteArray();
        EXPECT_TRUE(b.ReadFromBlob(blob)) << code.toStdString();
        b.SetSheet(1);
        QString error;
        EXPECT_TRUE(reports::ReadLayout(b, &error)) << error.toStdString();
    }
    // The body row whose column B reads `name`; 0 when none does.
    static int rowNamed(const Workbook &b, const QString &name)
    {
        for (int r = reports::LastHeadRow + 1; r <= b.LastRow(); ++r)
            if (b.TextRC(r, 2).trimmed() == name)
                return r;
        return 0;
    }
};

} // namespace

TEST_F(StatTemplatesTest, TheMorbidityFormsCountTheFixturesRowsInTheirSeededTemplates)
{
    struct Case
    {
        const char *code, *row;
        int column;
        double expected;
        QDate start = QDate(2024, 1, 1), finish = QDate(2024, 12, 31);
    };
    const Case cases[] = {
        // Patients with an acute infection of the upper airways: both, the girl
        // of 0 to 14, the man of 18 and over, the man by sex.
        {"ZBL1", "из них: острые респираторные инфекции верхних дыхательных путей", 5, 2},
        {"ZBL1", "из них: острые респираторные инфекции верхних дыхательных путей", 6, 1},
        {"ZBL1", "из них: острые респираторные инфекции верхних дыхательных путей", 8, 1},
        {"ZBL1", "из них: острые респираторные инфекции верхних дыхательных путей", 9, 1},
        {"ZBL1", "Травмы и отравления", 7, 0},
        {"ZBL1", "Всего заболеваний", 5, 2},
        // Cases: the two diagnoses of J00-J06, the child's, the one taken
        // under observation; his two diagnoses and her one by sex.
        {"ZBLN", "из них: острые респираторные инфекции верхних дыхательных путей", 6, 2},
        {"ZBLN", "из них: острые респираторные инфекции верхних дыхательных путей", 7, 1},
        {"ZBLN", "из них: острые респираторные инфекции верхних дыхательных путей", 10, 1},
        {"ZBLN", "Всего заболеваний: мужчины", 6, 2},
        {"ZBLN", "Всего заболеваний: женщины", 6, 1},
        {"ZBLM", "из них: острые респираторные инфекции верхних дыхательных путей", 6, 2},
        // His sick leave: ten days, one case, in the band of 40 to 49.
        {"VN1", "Болезни органов дыхания: мужчины", 6, 10},
        {"VN1", "Болезни органов дыхания: мужчины", 7, 1},
        {"VN1", "Болезни органов дыхания: мужчины", 11, 1},
        {"VN1", "ВСЕГО по заболеваниям: мужчины", 6, 10},
        // His injury of kind 2: an adult's, in the kind-2 column only.
        {"F57", "Травмы плечевого пояса и верхней конечности: мужчины", 7, 1},
        {"F57", "Травмы плечевого пояса и верхней конечности: мужчины", 8, 0},
        {"F57", "Травмы плечевого пояса и верхней конечности: мужчины", 9, 1},
        {"F57", "Травмы плечевого пояса и верхней конечности: мужчины", 6, 0},
        // His stay in January: discharged, 9 bed days, its cost; not admitted then.
        {"ПРОФИЛИ30", "Койки профиля с кодом 3", 5, 0, QDate(2024, 1, 1), QDate(2024, 1, 31)},
        {"ПРОФИЛИ30", "Койки профиля с кодом 3", 6, 1, QDate(2024, 1, 1), QDate(2024, 1, 31)},
        {"ПРОФИЛИ30", "Койки профиля с кодом 3", 9, 9, QDate(2024, 1, 1), QDate(2024, 1, 31)},
        {"ПРОФИЛИ30", "Койки профиля с кодом 3", 10, 1500.5, QDate(2024, 1, 1), QDate(2024, 1, 31)},
        {"ПРОФИЛИ30", "Всего коек", 9, 9, QDate(2024, 1, 1), QDate(2024, 1, 31)},
        {"ПРОФИЛИ30", "Койки профиля с кодом 2", 9, 0, QDate(2024, 1, 1), QDate(2024, 1, 31)},
    };
    for (const Case &c : cases) {
        const QString code = QString::fromUtf8(c.code);
        SCOPED_TRACE(std::string(c.code) + " / " + c.row + " / " + std::to_string(c.column));
        Workbook book;
        open(book, code);
        const int r = rowNamed(book, QString::fromUtf8(c.row));
        ASSERT_GT(r, 0);
        reports::MorbidityRun run;
        run.tell = platform::ui::showBox;
        run.code = code;
        run.start = c.start;
        run.finish = c.finish;
        ASSERT_EQ(reports::RunMorbidityFill(book, db(), run), reports::MorbidityOutcome::Done)
            << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_DOUBLE_EQ(book.NumberRC(r, c.column), c.expected);
        messages.clear();
    }
}

TEST_F(StatTemplatesTest, ZBL2CountsOnASheetWithItsObjectCodeBySexMark)
{
    Workbook book;
    open(book, QStringLiteral("ZBL2"));
    book.SetNumberRC(9, 3, 7);
    reports::MorbidityRun run;
    run.tell = platform::ui::showBox;
    run.code = QStringLiteral("ZBL2");
    run.start = QDate(2024, 1, 1);
    run.finish = QDate(2024, 12, 31);
    ASSERT_EQ(reports::RunMorbidityFill(book, db(), run), reports::MorbidityOutcome::Done);
    const int men = rowNamed(book, QStringLiteral("Болезни органов дыхания (мужчины)"));
    const int women = rowNamed(book, QStringLiteral("Болезни органов дыхания (женщины)"));
    ASSERT_GT(men, 0);
    ASSERT_EQ(women, men + 1);
    EXPECT_EQ(book.NumberRC(men, 6), 1);
    EXPECT_EQ(book.NumberRC(men, 9), 1);   // 18 and over
    EXPECT_EQ(book.NumberRC(women, 6), 1);
    EXPECT_EQ(book.NumberRC(women, 7), 1); // 0 to 14
    EXPECT_EQ(book.NumberRC(women, 9), 0);
}

TEST_F(StatTemplatesTest, TheVisitRegistersAndTheBedMovementFillTheirSeededTemplates)
{
    row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника")).insert();
    row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 10).set(QStringLiteral("KOD"), 10)
        .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 0).insert();
    core::testing::DoctorRow(rows(), 1).name(QStringLiteral("Врачева"), QStringLiteral("Анна"), QStringLiteral("Сергеевна"))
        .speciality(10).department(1).insert();
    row(QStringLiteral("PROFILK")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
        .set(QStringLiteral("NAME"), QStringLiteral("Терапевтический")).insert();
    for (const char *name : {"cdsDoctor", "cdsProfession", "cdsOtdel"})
        if (platform::db::ClientDataSet *ds = dm->dataSet(QString::fromLatin1(name)))
            ds->Close();
    platform::db::ClientDataSet *doctors = dm->dataSet(QStringLiteral("cdsDoctor"));
    doctors->Open();
    ASSERT_TRUE(doctors->Locate(QStringLiteral("F_ID"), 1));

    statforms::F39Run f39;
    f39.start = QDate(2024, 3, 1);
    f39.finish = QDate(2024, 3, 31);
    f39.today = QDate(2024, 6, 1);
    {
        SCOPED_TRACE("39/У");
        Workbook book;
        open(book, QStringLiteral("39/У"));
        f39.lastHeadRow = reports::LastHeadRow;
        ASSERT_TRUE(statforms::VisitRegister(*dm, book).BuildOneDoctor(f39));
        const int day = reports::LastHeadRow + 1;
        EXPECT_EQ(book.TextRC(99, 3), QStringLiteral("Врачева Анна Сергеевна"));
        EXPECT_EQ(book.TextRC(99, 14), QStringLiteral("Терапевт"));
        EXPECT_EQ(book.TextRC(day, 2), QStringLiteral("05.03.2024"));
        EXPECT_EQ(book.NumberRC(day, 3), 1);       // in the polyclinic
        EXPECT_EQ(book.NumberRC(day, 7), 1);       // for a disease
        EXPECT_EQ(book.NumberRC(day + 1, 11), 1);  // her home visit
        EXPECT_EQ(book.NumberRC(day + 1, 13), 1);  // a child's
        EXPECT_EQ(book.TextRC(day + 2, 2), QStringLiteral("ВСЕГО:"));
        EXPECT_EQ(book.NumberRC(day + 2, 22), 2);
    }
    {
        SCOPED_TRACE("39/У+");
        Workbook book;
        open(book, QStringLiteral("39/У+"));
        f39.lastHeadRow = reports::LastHeadRow;
        ASSERT_TRUE(statforms::VisitRegister(*dm, book).BuildSeveralDoctors(f39, {}));
        const int first = reports::LastHeadRow + 1;
        EXPECT_EQ(book.TextRC(98, 9), QStringLiteral("01.03.2024 - 31.03.2024"));
        EXPECT_EQ(book.TextRC(first, 2), QStringLiteral("Врачева А. С."));
        EXPECT_EQ(book.NumberRC(first, 4), 1);
        EXPECT_EQ(book.NumberRC(first, 12), 1);
        EXPECT_EQ(book.NumberRC(first, 23), 2);
    }

    statforms::F007Run f007;
    f007.start = QDate(2024, 1, 1);
    f007.finish = QDate(2024, 1, 31);
    {
        SCOPED_TRACE("007У");
        Workbook book;
        open(book, QStringLiteral("007У"));
        f007.lastHeadRow = reports::LastHeadRow;
        statforms::VisitRegister(*dm, book).Build007U(f007);
        const int total = reports::LastHeadRow + 1, profile = reports::LastHeadRow + 3;
        EXPECT_EQ(book.TextRC(total, 2), QStringLiteral("ВСЕГО"));
        EXPECT_EQ(book.TextRC(profile, 2), QStringLiteral("Терапевтический"));
        EXPECT_EQ(book.NumberRC(profile, 6), 1);   // there on the first day
        EXPECT_EQ(book.NumberRC(profile, 7), 0);   // admitted earlier
        EXPECT_EQ(book.NumberRC(profile, 9), 1);   // discharged
        EXPECT_EQ(book.NumberRC(profile, 11), 9);  // bed days in January
        EXPECT_EQ(book.NumberRC(total, 9), 1);
        EXPECT_FALSE(book.RowHidden(profile));
        // Row 38's average stay, copied onto the row: bed days per discharge.
        book.Recalc();
        EXPECT_EQ(book.FormulaRC(profile, 12), QStringLiteral("IF(I%1=0,0,K%1/I%1)").arg(profile));
        EXPECT_EQ(book.NumberRC(profile, 12), 9);
    }
    {
        SCOPED_TRACE("007П");
        Workbook book;
        open(book, QStringLiteral("007П"));
        f007.lastHeadRow = reports::LastHeadRow;
        statforms::VisitRegister(*dm, book).Build007P(f007);
        const int first = reports::LastHeadRow + 1;
        EXPECT_EQ(book.TextRC(first, 3), QStringLiteral("Иванов И.П"));  // discharged
        EXPECT_TRUE(book.TextRC(first, 2).isEmpty());                     // nobody admitted
    }
}

TEST_F(StatTemplatesTest, FormTwelveFillsItsSectionsAndTheMinistryFileTakesTheirCodes)
{
    // Two elderly patients with a cold in June: a man of 74 and a woman of 64.
    core::testing::PatientRow(rows(), 3).name(QStringLiteral("Сидоров")).birthday(QDate(1950, 1, 10))
        .set(QStringLiteral("GENDER"), QStringLiteral("Мужской")).insert();
    core::testing::PatientRow(rows(), 4).name(QStringLiteral("Кузнецова")).birthday(QDate(1960, 6, 1))
        .set(QStringLiteral("GENDER"), QStringLiteral("Женский")).insert();
    for (int p : {3, 4}) {
        core::testing::VisitRow(rows(), 20 + p, p).date(QDate(2024, 6, 3)).doctor(2).insert();
        core::testing::DiagnosisRow(rows(), 200 + p, 20 + p, p, QStringLiteral("J06.9")).mainInVisit(1).insert();
    }
    // The girl stays under observation for her pharyngitis.
    row(QStringLiteral("DISPENSARY")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 2)
        .set(QStringLiteral("MKB"), QStringLiteral("J02.0")).set(QStringLiteral("DATE_BEGIN"), QDate(2024, 3, 12)).insert();

    const QString respiratory = QStringLiteral("из них: острые респираторные инфекции верхних дыхательных путей");
    reports::MorbidityRun run;
    run.tell = platform::ui::showBox;
    run.code = QStringLiteral("FORMA12");
    run.start = QDate(2024, 1, 1);
    run.finish = QDate(2024, 12, 31);

    Workbook children;
    open(children, run.code, QStringLiteral("Форма 12, таблица 1000: дети 0-14 лет"));
    const int r = rowNamed(children, respiratory);
    ASSERT_GT(r, 0);
    ASSERT_EQ(reports::RunMorbidityFill(children, db(), run), reports::MorbidityOutcome::Done)
        << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(children.NumberRC(r, 16), 1);  // the girl
    EXPECT_EQ(children.NumberRC(r, 19), 1);  // for the first time
    EXPECT_EQ(children.NumberRC(r, 25), 1);  // still under observation
    EXPECT_EQ(children.NumberRC(r, 24), 0);

    Workbook elderly;
    open(elderly, run.code, QStringLiteral("Форма 12, таблица 4000: старше трудоспособного возраста"));
    ASSERT_EQ(reports::RunMorbidityFill(elderly, db(), run), reports::MorbidityOutcome::Done);
    const int e = rowNamed(elderly, respiratory);
    EXPECT_EQ(elderly.NumberRC(e, 13), 1);  // the man
    EXPECT_EQ(elderly.NumberRC(e, 21), 1);  // the woman
    EXPECT_EQ(elderly.NumberRC(e, 15), 1);
    // The other sections run their queries without a message.
    for (const char *name : {"Форма 12, таблица 1500: дети до 3 лет", "Форма 12, таблица 2000: дети 15-17 лет",
                             "Форма 12, таблица 3000: взрослые 18 лет и старше"}) {
        SCOPED_TRACE(name);
        messages.clear();
        Workbook section;
        open(section, run.code, QString::fromUtf8(name));
        EXPECT_EQ(reports::RunMorbidityFill(section, db(), run), reports::MorbidityOutcome::Done);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(section.NumberRC(rowNamed(section, respiratory), 16),
                  QString::fromUtf8(name).contains(QStringLiteral("3000")) ? 3 : 0);
    }
    messages.clear();

    // The filled section 1000 for object 123 into a Ministry file.
    children.SetTextRC(9, 3, QStringLiteral("123"));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("MEDCTAT")));
    const QString file = home.path() + QStringLiteral("/MEDCTAT/MEDCTAT.DBF");
    platform::dbf::DbfCreator creator;
    creator.addFields({"A1;C;2;0", "A2;C;9;0", "A4;C;7;0", "A5;C;6;0", "A6;C;3;0"});
    for (int i = 1; i <= 30; ++i)
        creator.addField(QStringLiteral("G%1;N;12;2").arg(i));
    ASSERT_TRUE(creator.create(file));
    {
        platform::dbf::DbfTable table;
        reports::MinistryWriter writer(*dm, table);
        writer.ReadBlob = [&](int) { return children.WriteToBlob(); };
        ASSERT_TRUE(writer.Open());
        reports::MinistryParameters p;
        p.formCode = QStringLiteral("012");
        p.section = QStringLiteral("0001");
        p.objectCode = QStringLiteral("123");
        p.year = QStringLiteral("24");
        p.dialogResult = QStringLiteral("OK");
        EXPECT_TRUE(writer.Write({{1, QStringLiteral("FORMA12")}}, p, {}));
        for (const platform::ui::Message &box : writer.TakeBoxes())
            ADD_FAILURE() << box.text.toStdString();
    }
    platform::dbf::DbfTable t;
    t.open(file, platform::dbf::DbfTable::Access::ReadOnly);
    int records = 0;
    bool found = false;
    const QString code = children.TextRC(r, 3).trimmed();
    for (t.first(); !t.eof(); t.next()) {
        ++records;
        EXPECT_EQ(t.asString(2).trimmed(), QStringLiteral("0120001"));
        if (t.asString(4).trimmed() != code.rightJustified(3, QLatin1Char('0')))
            continue;
        found = true;
        // Column 16 carries code 15: field 20; column 19 code 18: field 23.
        EXPECT_EQ(children.NumberRC(100 + 1, 16), 15);
        EXPECT_EQ(t.asFloat(20 - 1), 1);
        EXPECT_EQ(t.asFloat(23 - 1), 1);
        EXPECT_EQ(t.asFloat(8 - 1), 0);  // the intervals' column is not exported
    }
    EXPECT_TRUE(found) << code.toStdString();
    EXPECT_EQ(records, children.LastRow() - 101);
}

TEST_F(StatTemplatesTest, TheDistrictListWritesAPatientRowAndTheTotal)
{
    platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set DISTRICT_KOD = 5, FULL_ADDRESS = 'ул. Мира, 3' where IDP = 2"));
    platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set DISTRICT_KOD = 6 where IDP = 1"));
    Workbook book;
    open(book, QStringLiteral("SQLN"));
    reports::SqlnFilters filters;
    filters.start = QDate(2024, 3, 1);
    filters.finish = QDate(2024, 3, 31);
    filters.district = QStringLiteral("5");
    filters.districtCaption = QStringLiteral("Участок");
    filters.districtName = QStringLiteral("Пятый");
    const reports::CommandOutcome outcome = reports::RunSqlnSelection(*dm, book, filters, platform::ui::showBox);
    for (const platform::ui::Message &box : outcome.boxes)
        platform::ui::showBox(box);
    ASSERT_TRUE(outcome.done) << messages.texts().join(QLatin1Char('\n')).toStdString();
    const int first = reports::LastHeadRow + 1;
    EXPECT_EQ(book.NumberRC(first, 2), 1);
    EXPECT_EQ(book.TextRC(first, 3), QStringLiteral("Петрова"));
    EXPECT_EQ(book.TextRC(first, 7), QStringLiteral("ул. Мира, 3"));
    EXPECT_TRUE(book.TextRC(first + 1, 3).isEmpty());
    EXPECT_EQ(book.TextRC(first + 2, 3), QStringLiteral("ИТОГО"));
    EXPECT_EQ(book.NumberRC(first + 2, 9), 1);
    EXPECT_EQ(book.TextRC(98, 2), QStringLiteral("Участок Пятый"));
}

TEST_F(StatTemplatesTest, ThePassportListsShowAPrivilegedPatientsRows)
{
    platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set PRIVILEGE_KOD = 20, DISTRICT_KOD = 5, SNILS_KOD = '123-456-789 00' where IDP = 1"));
    platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set PRIVILEGE_KOD = 900 where IDP = 2"));
    row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), 1).set(QStringLiteral("REF_ID"), 0)
        .set(QStringLiteral("KOD_ALT"), QStringLiteral("J06.9")).set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("ОРВИ"))
        .insert();
    row(QStringLiteral("DRUGS")).set(QStringLiteral("ID_DRUGS"), 1).set(QStringLiteral("KOD_MINISTRY"), 77)
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Аспирин")).set(QStringLiteral("DOSE_NAME_RUSSIAN"), QStringLiteral("100 мг"))
        .set(QStringLiteral("FLAG_BK"), 0).insert();
    row(QStringLiteral("RECEPTS")).set(QStringLiteral("ID_RECEPTS"), 1).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("RECEPT_DATE"), QDate(2024, 3, 5)).set(QStringLiteral("INPUTDATE"), QDate(2024, 3, 5))
        .set(QStringLiteral("MKB_KOD"), QStringLiteral("J06.9")).set(QStringLiteral("RECEPT_NUMBER"), 123)
        .set(QStringLiteral("RECEPT_SERIA"), QStringLiteral("АБ")).set(QStringLiteral("KODLG"), 20)
        .set(QStringLiteral("DRUG_KOD"), 77).insert();
    for (const char *name : {"cdsIndices", "cdsDrugs", "cdsDistricts"})
        if (platform::db::ClientDataSet *ds = dm->dataSet(QString::fromLatin1(name)))
            ds->Close();
    const auto run = [&](Workbook &book, const QString &code, bool visitedOnly) {
        open(book, code);
        statforms::PassportRun r;
        r.code = code;
        r.lastHeadRow = reports::LastHeadRow;
        r.start = QDate(2024, 3, 1);
        r.finish = QDate(2024, 3, 31);
        r.visitedOnly = visitedOnly;
        r.tell = platform::ui::showBox;
        return statforms::PassportFill(*dm, book).Run(r);
    };
    const int first = 101;
    {
        SCOPED_TRACE("LR2");
        Workbook book;
        ASSERT_EQ(run(book, QStringLiteral("LR2"), true), statforms::FillOutcome::Done);
        ASSERT_EQ(reports::LastHeadRow, 100);
        EXPECT_EQ(book.TextRC(first, 3), QStringLiteral("Иванов И.П."));
        EXPECT_EQ(book.TextRC(first, 7), QStringLiteral("123-456-789 00"));
        EXPECT_EQ(book.TextRC(first, 9), QStringLiteral("ОРВИ"));
        EXPECT_EQ(book.TextRC(first, 10), QStringLiteral("J06.9"));
        EXPECT_EQ(book.NumberRC(first, 14), 1);
        EXPECT_TRUE(book.TextRC(first + 1, 3).isEmpty());  // the girl has no privilege
    }
    {
        SCOPED_TRACE("LR3");
        Workbook book;
        ASSERT_EQ(run(book, QStringLiteral("LR3"), false), statforms::FillOutcome::Done);
        EXPECT_EQ(book.TextRC(first, 3), QStringLiteral("Иванов И.П."));
        EXPECT_EQ(book.TextRC(first, 5), QStringLiteral("Аспирин"));
        EXPECT_EQ(book.TextRC(first, 7), QStringLiteral("АБ"));
        EXPECT_EQ(book.TextRC(first, 8), QStringLiteral("000123"));
    }
    {
        SCOPED_TRACE("LR4");
        Workbook book;
        ASSERT_EQ(run(book, QStringLiteral("LR4"), false), statforms::FillOutcome::Done);
        EXPECT_EQ(book.NumberRC(first, 2), 1);
        EXPECT_EQ(book.TextRC(first, 3), QStringLiteral("Иванов Иван Петрович"));
        EXPECT_EQ(book.TextRC(first, 9), QStringLiteral("J06.9"));
        EXPECT_EQ(book.TextRC(first, 13), QStringLiteral("Аспирин"));
        EXPECT_EQ(book.TextRC(first, 14), QStringLiteral("АБ 0000123"));
        EXPECT_TRUE(book.TextRC(first + 1, 3).isEmpty());
    }
}

TEST_F(StatTemplatesTest, TheBatchCouponsPrintOneVisitAPageWithTheNameAndTheMainDiagnosisOnce)
{
    row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника")).insert();
    row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 10).set(QStringLiteral("KOD"), 10)
        .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 0).insert();
    core::testing::DoctorRow(rows(), 1).name(QStringLiteral("Врачева"), QStringLiteral("Анна"), QStringLiteral("Сергеевна"))
        .speciality(10).department(1).insert();
    row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), 1).set(QStringLiteral("REF_ID"), 0)
        .set(QStringLiteral("KOD_ALT"), QStringLiteral("J06.9")).set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Назофарингит"))
        .insert();
    for (const char *name : {"cdsIndices", "cdsDoctor"})
        if (platform::db::ClientDataSet *ds = dm->dataSet(QString::fromLatin1(name)))
            ds->Close();

    Workbook book;
    open(book, QStringLiteral("ТАЛОНЫ"));
    platform::sheet::SheetView view(&book);
    QStringList pages;  // each coupon's text, pdftotext -layout
    statforms::CouponRun run;
    run.lastHeadRow = reports::LastHeadRow;
    run.start = QDate(2024, 3, 1);
    run.finish = QDate(2024, 3, 31);
    run.doctorCode = QStringLiteral("1");
    run.confirmEach = false;
    run.tell = platform::ui::showBox;
    run.print = [&]() -> std::optional<statforms::PrintFailure> {
        const QString pdf = home.path() + QStringLiteral("/coupon%1.pdf").arg(pages.size() + 1);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(pdf);
        if (!view.PrintTo(printer))
            return statforms::PrintFailure{QStringLiteral("EPrinter"), QStringLiteral("PDF")};
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        text.waitForFinished(60000);
        pages << QString::fromUtf8(text.readAllStandardOutput());
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished(60000);
        EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
            << "coupon " << pages.size();
        return std::nullopt;
    };
    ASSERT_EQ(statforms::PassportFill(*dm, book).RunCoupons(run), statforms::FillOutcome::Done)
        << messages.texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(pages.size(), 2);  // his visit and hers
    const QString his = pages[0].contains(QStringLiteral("Иванов")) ? pages[0] : pages[1];
    const QString hers = pages[0].contains(QStringLiteral("Иванов")) ? pages[1] : pages[0];
    EXPECT_EQ(his.count(QStringLiteral("Иванов Иван Петрович")), 1) << his.toStdString();
    EXPECT_EQ(his.count(QStringLiteral("J06.9")), 1);
    EXPECT_EQ(his.count(QStringLiteral("Назофарингит")), 1);
    EXPECT_EQ(his.count(QStringLiteral("S52.5")), 1);  // his second diagnosis
    EXPECT_EQ(his.count(QStringLiteral("05.03.2024")), 1);
    EXPECT_EQ(his.count(QStringLiteral("10.03.2024")), 1);  // the certificate's closing day
    EXPECT_TRUE(his.contains(QStringLiteral("заболевание")));
    EXPECT_EQ(hers.count(QStringLiteral("Петрова Анна Сергеевна")), 1) << hers.toStdString();
    EXPECT_EQ(hers.count(QStringLiteral("J02.0")), 1);
    EXPECT_FALSE(hers.contains(QStringLiteral("Иванов")));
    EXPECT_FALSE(hers.contains(QStringLiteral("J06.9")));  // nothing of the coupon before
    for (const QString &page : pages) {
        EXPECT_FALSE(page.contains(QStringLiteral("Скрытые")));
        EXPECT_FALSE(page.contains(QStringLiteral("select"), Qt::CaseInsensitive));
    }
}

// Each head of form 12's tables shows whole in its cell: every word fits the
// column and the wrapped lines fit the row.
TEST(FormTwelveTemplates, ColumnHeadsAreNotCut)
{
    int heads = 0;
    for (const QString &file : {QStringLiteral("80-forma12-1000.vts"), QStringLiteral("81-forma12-1500.vts"),
                                QStringLiteral("82-forma12-2000.vts"), QStringLiteral("83-forma12-3000.vts"),
                                QStringLiteral("84-forma12-4000.vts")}) {
        Workbook b;
        ASSERT_TRUE(b.ReadFromBlob(builtTemplate(file))) << file.toStdString();
        const int sheet = b.Sheet();
        const platform::sheet::SheetLayout layout(b, sheet);
        for (int c = 2; c <= b.LastCol(); ++c) {
            const QString text = b.TextRC(100, c);
            if (text.isEmpty() || layout.colWidth(c) <= 0)
                continue;
            ++heads;
            const QFontMetricsF fm(platform::sheet::SheetLayout::cellFont(b, b.CellFormatSRC(sheet, 100, c)));
            const QRectF cell = layout.cellRect(100, c);
            const QRectF inner = cell.adjusted(2, 0, -2, 0);
            const QRectF used = fm.boundingRect(inner, Qt::AlignCenter | Qt::TextWordWrap, text);
            EXPECT_LE(used.width(), inner.width() + 0.5) << file.toStdString() << " " << text.toStdString();
            EXPECT_LE(used.height(), cell.height() + 0.5) << file.toStdString() << " " << text.toStdString();
        }
    }
    EXPECT_GT(heads, 0);
}
