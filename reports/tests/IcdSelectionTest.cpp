// The selection by ICD range: the dialog's fields and their checks, the
// values an "SQLM" run takes, and the "SQLN" selection of patients.
#include "reports/IcdSelection.h"
#include "reports/RegisterReports.h"
#include "reports/TTableF1FM.h"
#include "reports/TfmPeriodMKB.h"

#include "core/CurrentPatient.h"
#include "core/qelCommon.h"
#include "core/testing/DomainRows.h"
#include "platform/ui/testkit/TestKit.h"
#include "reports/tests/ReportsFixture.h"
#include "core/Registry.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace reports;
using platform::sheet::Workbook;
namespace ui = platform::ui;

// A filter's value stays out of the SQL text, which gains a named parameter for it. The table
// below gives the text expected for different filters, and the last check covers the value that
// travels beside it.
TEST(IcdSelectionRules, BoundsAndThePatientQueryWithBoundFilters)
{
    // Blanks and a closing dot left by the input mask are dropped, so a three-character code is
    // looked up as "K25", and a mask with nothing typed gives an empty bound. A dot with a digit
    // after it stays, as in "K25.1".
    EXPECT_EQ(IcdBoundCode(QStringLiteral(" K25. ")), QStringLiteral("K25"));
    EXPECT_EQ(IcdBoundCode(QStringLiteral("   .  ")), QString());
    EXPECT_EQ(IcdBoundCode(QStringLiteral("K25.1")), QStringLiteral("K25.1"));

    struct Case { const char *sql; const char *district, *place, *kind; const char *expected; };
    // The doubled blank in the first expected text is real: the query ends in a blank and the
    // added " where (" starts with one. Conditions come in a fixed order, district before work
    // kind, and an empty filter adds none, so the last query comes back unchanged.
    const Case cases[] = {
        {"select * from PATIENT ", "3", "", "2",
         "select * from PATIENT  where (DISTRICT_KOD=:P_SQLN_DISTRICT) and (WORK_KIND=:P_SQLN_WORK_KIND)"},
        {"select * from PATIENT where IDP > 0", " 3 ", "", "",
         "select * from PATIENT where IDP > 0 and (DISTRICT_KOD=:P_SQLN_DISTRICT)"},
        {"SELECT * FROM PATIENT WHERE IDP > 0", "", "7", "",
         "SELECT * FROM PATIENT WHERE IDP > 0 where (WORKING_PLACE_KOD=:P_SQLN_WORK_PLACE)"},
        {"select * from PATIENT ", "", "", "", "select * from PATIENT "},
    };
    for (const Case &c : cases) {
        SqlnFilters f;
        f.district = QString::fromLatin1(c.district);
        f.workPlace = QString::fromLatin1(c.place);
        f.workKind = QString::fromLatin1(c.kind);
        const SqlnPatientQuery q = SqlnPatientQueryFor(QString::fromLatin1(c.sql), f);
        EXPECT_EQ(q.text, QString::fromLatin1(c.expected)) << c.sql;
        // Names and values are two parallel lists matched by position, so a difference in length
        // would leave a parameter without its value. With no filter both are empty.
        EXPECT_EQ(q.names.size(), q.values.size());
    }
    SqlnFilters f;
    // The blanks around the code are trimmed before binding: " 3 " is passed as "3".
    f.district = QStringLiteral(" 3 ");
    EXPECT_EQ(SqlnPatientQueryFor(kSqlnDefaultPatientQuery, f).values, QStringList{QStringLiteral("3")});
}

namespace {

// Holds the rows and the workbook that the dialog and the selection share. The tests write layout
// cells into book, run the code over it, and read the results back from the same cells.
class IcdSelectionTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the rows below would be inserted with the base set-up unfinished.
        if (HasFatalFailure())
            return;
        InitNewTable(book);
        int id = 0;
        // K25 and K25.1 are both present so that a range ending at K25 can be told from one that
        // takes in its subcode. The ids run from 1 to 4 in the order of the list.
        for (const char *code : {"A00", "B99", "K25", "K25.1"})
            row(QStringLiteral("INDICES"))
                .set(QStringLiteral("ID_INDICES"), ++id)
                .set(QStringLiteral("REF_ID"), 0)
                .set(QStringLiteral("KOD_ALT"), QString::fromLatin1(code))
                .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Диагноз ") + QString::fromLatin1(code))
                .insert();
        // Only districts 3 and 12 exist here. A test that needs an unknown district uses another
        // number, such as 77.
        for (int kod : {3, 12})
            row(QStringLiteral("DISTRICTS"))
                .set(QStringLiteral("ID"), kod)
                .set(QStringLiteral("KOD"), kod)
                .set(QStringLiteral("NAME"), QStringLiteral("Участок %1").arg(kod))
                .insert();
    }
    void TearDown() override
    {
        // The table code is a global that dialog() sets, so it is emptied here to keep it from
        // reaching the next test.
        CurrentTableCode.clear();
        ReportsTest::TearDown();
    }
    // A dialog over the book, for the code.
    std::unique_ptr<TfmPeriodMKB> dialog(const QString &code)
    {
        // The global code is set before the dialog is built and activated, so both steps see it.
        // The dialog gets a plain pointer to the fixture's book, so it has to be gone before the
        // fixture is. The fixed date makes the proposed period independent of the day the tests
        // run.
        CurrentTableCode = code;
        auto d = std::make_unique<TfmPeriodMKB>();
        d->Book = &book;
        d->FormActivate(QDate(2024, 3, 15));
        return d;
    }
    void patient(int idp, const char *name, int district, int workKind, int workPlace = 0)
    {
        core::testing::PatientRow p(db(), idp);
        p.name(QString::fromUtf8(name)).set(QStringLiteral("DISTRICT_KOD"), district)
            .set(QStringLiteral("WORK_KIND"), workKind);
        // Zero means no work place: the column is then not set at all, rather than set to 0.
        if (workPlace)
            p.set(QStringLiteral("WORKING_PLACE_KOD"), workPlace);
        p.insert();
    }
    // The columns of the patient list: number, surname, district summed,
    // and the latest visit to profession 7.
    void patientColumns()
    {
        book.SetTextRC(31, 2, QStringLiteral("НОМЕР"));  // no such field
        book.SetTextRC(32, 2, QStringLiteral("npp"));
        book.SetTextRC(31, 3, QStringLiteral("LAST_NAME"));
        book.SetTextRC(31, 4, QStringLiteral("DISTRICT_KOD"));
        book.SetTextRC(32, 4, QStringLiteral("sum"));
        book.SetTextRC(31, 5, QStringLiteral("ВИЗИТ"));  // row 31 bounds the columns
        // Row 34 holds the profession whose visits are looked up and row 35 the field taken from
        // the visit found, so column 5 shows the visit's IDV.
        book.SetTextRC(34, 5, QStringLiteral("7"));
        book.SetTextRC(35, 5, QStringLiteral("IDV"));
    }
    bool runSqln(const SqlnFilters &filters)
    {
        // showBox is handed in as the way to put messages and questions, so a test can queue an
        // answer beforehand and read the recorded texts afterwards.
        return reports::testing::shown(RunSqlnSelection(*dm, book, filters, platform::ui::showBox));
    }
    // Counts body rows from 1: body(1) is the first row under the heading.
    int body(int k) const { return LastHeadRow + k; }
    Workbook book;
};

} // namespace

TEST_F(IcdSelectionTest, IcdBoundsAreCheckedInTheClassifierAndCompared)
{
    const auto d = dialog(QStringLiteral("SQLM"));
    struct Case { const char *lower, *upper; const char *message; const char *stored; };
    // The stored column is the text left in the lower field after the check. "K25." shows that the
    // field itself is rewritten to the tidy code "K25", not only compared as such.
    const Case cases[] = {
        {"K25.", "", nullptr, "K25"},
        {"   .  ", "   .  ", nullptr, ""},  // an empty mask is no bound
        {"A00", "B99", nullptr, "A00"},
        {"A00", "K25.1", nullptr, "A00"},
    };
    for (const Case &c : cases) {
        messages.clear();
        d->edNMKB->setText(QString::fromLatin1(c.lower));
        d->edVMKB->setText(QString::fromLatin1(c.upper));
        EXPECT_TRUE(d->CheckIcdBound(d->edNMKB)) << c.lower;
        EXPECT_TRUE(d->CheckIcdBound(d->edVMKB)) << c.upper;
        EXPECT_TRUE(messages.texts().isEmpty()) << c.lower;
        EXPECT_EQ(d->edNMKB->text(), QString::fromLatin1(c.stored));
    }
    // Both codes are in the classifier, so the lookup passes and only the comparison of the bounds
    // can refuse them.
    d->edNMKB->setText(QStringLiteral("B99"));
    d->edVMKB->setText(QStringLiteral("A00"));
    EXPECT_FALSE(d->CheckIcdBound(d->edVMKB));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Верхняя граница меньше нижней"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(messages.records()[0].icon, ui::MessageIcon::Error);

    // An unknown code: Enter keeps the focus in the field.
    messages.clear();
    d->show();
    d->activateWindow();
    // Qt reports a focus widget only for an active window, so the focus checks below would fail
    // for the wrong reason if the test did not wait here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    d->edNMKB->setFocus();
    d->edNMKB->setText(QStringLiteral("X99"));
    QTest::keyClick(d->edNMKB, Qt::Key_Return);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    EXPECT_EQ(QApplication::focusWidget(), d->edNMKB);
    // A known one moves on to the upper bound.
    d->edNMKB->setText(QStringLiteral("K25"));
    QTest::keyClick(d->edNMKB, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), d->edVMKB);
}

// Restored from the taskbar, the dialog keeps the period typed in it.
TEST_F(IcdSelectionTest, RestoringTheDialogKeepsItsPeriod)
{
    const auto d = dialog(QStringLiteral("SQLM"));
    d->show();
    // Lets the events of the first showing finish before the date is typed. Otherwise a late
    // activation could set the period after the test did, and the final check would not be about
    // restoring.
    QApplication::processEvents();
    d->DateEhStart->setDate(QDate(2021, 5, 1));
    d->showMinimized();
    QApplication::processEvents();
    d->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(d->DateEhStart->date(), QDate(2021, 5, 1));
    d->hide();
}

TEST_F(IcdSelectionTest, IcdFieldsTakeLatinKeysAndTheLatinLayout)
{
    const auto d = dialog(QStringLiteral("SQLM"));
    d->show();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    // Gives a known layout to return to. Entering the ICD field asks for the Latin one, and
    // leaving it for the district asks for this one again, written as eight digits: 419 becomes
    // "00000419".
    SwitchKeyboardLayout(419);
    d->edNMKB->clear();
    // The Cyrillic letter shares a key with K and is turned into it. The dot is not typed: the
    // mask supplies it, so four keys give the five characters "K25.1".
    platform::ui::testkit::typeText(d->edNMKB, QStringLiteral("л251"));  // the keys of K, 2, 5, 1
    EXPECT_EQ(d->edNMKB->text(), QStringLiteral("K25.1"));
    EXPECT_EQ(RequestedKeyboardLayout(), kLatinLayout);
    d->edUch->setFocus();
    EXPECT_EQ(RequestedKeyboardLayout(), QStringLiteral("00000419"));
}

TEST_F(IcdSelectionTest, SqlmStoresTheDistrictAndHandsOverItsValues)
{
    // The card's district title, as a sports clinic names it.
    currentPatient().SetTitles({QStringLiteral("Тренер"), {}, {}, {}});
    // The current patient is global. The guard resets it even when an assertion leaves the test
    // early, so the changed title cannot reach other tests.
    auto restore = qScopeGuard([] { currentPatient().Reset(); });
    auto d = dialog(QStringLiteral("SQLM"));
    EXPECT_EQ(d->lbUch->text(), QStringLiteral("Тренер"));
    EXPECT_EQ(d->laWorkP->text(), QStringLiteral("Место работы"));
    EXPECT_TRUE(d->edKodDoctor->isHidden());  // (30, 3) empty
    EXPECT_TRUE(d->pnVFD->isHidden());
    // The proposed period is the whole month before the activation date: 15 March 2024 gives 1 to
    // 29 February, 2024 being a leap year.
    EXPECT_EQ(d->DateEhStart->date(), QDate(2024, 2, 1));
    EXPECT_EQ(d->DateEhFinish->date(), QDate(2024, 2, 29));

    // Zeroed first so that the value read after the click is known to come from it. With the
    // district empty the click stores 99; further down, district 12 is stored as 12.
    CallerModeCode = 0;
    d->bnExecuteClick();
    EXPECT_EQ(CallerModeCode, 99);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(book.TextRC(21, 3), QStringLiteral("01.02.2024"));
    EXPECT_EQ(book.TextRC(21, 4), QStringLiteral("29.02.2024"));

    book.SetTextRC(30, 2, QStringLiteral("Врач-терапевт"));
    book.SetTextRC(30, 3, QStringLiteral("T2.KOD"));
    // A new dialog is built because the cells of row 30 were filled after the first one was
    // activated. A text in (30, 3) brings up the doctor field, and (30, 2) gives its label.
    d = dialog(QStringLiteral("SQLM"));
    EXPECT_FALSE(d->edKodDoctor->isHidden());
    EXPECT_EQ(d->lbDoctors->text(), QStringLiteral("Врач-терапевт"));
    d->edUch->setText(QStringLiteral("12"));
    EXPECT_TRUE(d->CheckDistrict());
    EXPECT_EQ(d->edUch->toolTip(), QStringLiteral("Участок 12"));
    d->edKodDoctor->setText(QStringLiteral("5"));
    d->edNMKB->setText(QStringLiteral("K25"));
    d->bnExecuteClick();
    EXPECT_EQ(CallerModeCode, 12);
    const PeriodMkbChoice choice = d->Choice();
    EXPECT_EQ(choice.district, QStringLiteral("12"));
    EXPECT_EQ(choice.doctorCode, QStringLiteral("5"));
    // The bounds are handed over at the full width of the mask, six characters with blanks in the
    // unused places, and not in the tidy form that the check uses.
    EXPECT_EQ(choice.mkbFrom, QStringLiteral("K25.  "));  // as the table window's run takes it
    EXPECT_EQ(choice.mkbTo, QStringLiteral("   .  "));

    d->edUch->setText(QStringLiteral("77"));
    EXPECT_FALSE(d->CheckDistrict());
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Такой код отсутствует в справочнике"));
}

TEST_F(IcdSelectionTest, SqlnSelectsThePatientsThroughBoundFilters)
{
    // Filtered by district 3 and work kind 2, patients 1 and 4 remain: patient 2 has another work
    // kind and patient 3 another district.
    patient(1, "Абрамов", 3, 2);
    patient(2, "Белов", 3, 1);
    patient(3, "Волков", 4, 2);
    patient(4, "Голубев", 3, 2);
    core::testing::DoctorRow(db(), 1).speciality(7).insert();
    core::testing::DoctorRow(db(), 2).speciality(8).insert();
    core::testing::VisitRow(db(), 10, 1).date(QDate(2024, 1, 10)).doctor(1).insert();
    core::testing::VisitRow(db(), 11, 1).date(QDate(2024, 2, 10)).doctor(1).insert();
    core::testing::VisitRow(db(), 12, 4).date(QDate(2024, 2, 10)).doctor(2).insert();  // another profession
    patientColumns();
    // Stale text below the totals row of the first run, which ends at body row 4. It must be gone
    // afterwards, so clearing has to reach beyond the rows about to be written.
    book.SetTextRC(body(6), 3, QStringLiteral("старое"));

    SqlnFilters f;
    f.start = QDate(2024, 2, 1);
    f.finish = QDate(2024, 2, 29);
    f.district = QStringLiteral("3");
    f.districtCaption = QStringLiteral("Участок");
    f.districtName = QStringLiteral("Участок 3");
    f.workKind = QStringLiteral("2");
    f.workKindCaption = QStringLiteral("Вид работы");
    f.workKindName = QStringLiteral("Служащие");
    ASSERT_TRUE(runSqln(f)) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(book.TextRC(body(1), 3), QStringLiteral("Абрамов"));
    EXPECT_EQ(book.TextRC(body(2), 3), QStringLiteral("Голубев"));
    EXPECT_EQ(book.NumberRC(body(1), 2), 1);  // a word that is no field: the number only
    EXPECT_EQ(book.NumberRC(body(2), 2), 2);
    EXPECT_EQ(book.NumberRC(body(1), 5), 11);  // the latest visit to profession 7
    EXPECT_EQ(book.TypeRC(body(2), 5), platform::sheet::kTypeEmpty);
    EXPECT_TRUE(book.TextRC(body(3), 3).isEmpty());
    // The totals stand two rows below the last patient, with an empty row between: two patients
    // put them on body row 4. The sum is over the district codes, 3 + 3 = 6.
    EXPECT_EQ(book.TextRC(body(4), 3), QStringLiteral("ИТОГО"));
    EXPECT_EQ(book.NumberRC(body(4), 4), 6);
    EXPECT_TRUE(book.TextRC(33, 4).isEmpty());
    EXPECT_TRUE(book.TextRC(body(6), 3).isEmpty());
    EXPECT_EQ(book.TextRC(21, 3), QStringLiteral("01.02.2024"));
    // Rows 36 to 38 record the filters used: 37 the work kind, 38 the district. Row 36 stays empty
    // because no work place was given.
    EXPECT_EQ(book.TextRC(37, 2), QStringLiteral("Вид работы"));
    EXPECT_EQ(book.TextRC(37, 3), QStringLiteral("Служащие"));
    EXPECT_EQ(book.TextRC(38, 3), QStringLiteral("Участок 3"));
    EXPECT_TRUE(book.TextRC(36, 2).isEmpty());

    // Three patients: the totals on body row 5, row 4 empty.
    f.workKind.clear();
    ASSERT_TRUE(runSqln(f));
    EXPECT_EQ(book.TextRC(body(3), 3), QStringLiteral("Голубев"));
    EXPECT_TRUE(book.TextRC(body(4), 3).isEmpty());
    EXPECT_EQ(book.TextRC(body(5), 3), QStringLiteral("ИТОГО"));
    EXPECT_EQ(book.NumberRC(body(5), 4), 9);
    // The caption and name of the work kind are still set in f, but its code is empty. The code
    // alone decides whether the filter is written out, and the row from the previous run is
    // cleared.
    EXPECT_TRUE(book.TextRC(37, 2).isEmpty());

    // No patient: the totals on body row 2.
    f.district = QStringLiteral("12");
    ASSERT_TRUE(runSqln(f));
    EXPECT_TRUE(book.TextRC(body(1), 3).isEmpty());
    EXPECT_EQ(book.TextRC(body(2), 3), QStringLiteral("ИТОГО"));
    EXPECT_EQ(book.NumberRC(body(2), 4), 0);

    // A quote in a code is a value, never SQL.
    f.district = QStringLiteral("3') or (1=1");
    EXPECT_FALSE(runSqln(f));
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Обработка запроса"));
}

TEST_F(IcdSelectionTest, SqlnRefusalsAndFailures)
{
    patient(1, "Абрамов", 3, 2);
    patientColumns();
    SqlnFilters f;
    // One date serves as both ends of the period. The filters are left empty on purpose, which is
    // what brings up the question below.
    f.start = f.finish = QDate(2024, 2, 1);

    // No filter: No ends the run with the table cleared.
    book.SetNumberRC(body(1), 2, 1);
    book.SetTextRC(body(1), 3, QStringLiteral("старое"));
    book.SetTextRC(body(2), 3, QStringLiteral("старое"));
    // The answer has to be queued before the run, since the question is put while runSqln is still
    // working. No is also the default button, so confirming without reading does not start an
    // unfiltered selection.
    messages.queueAnswer(ui::MessageButton::No);
    EXPECT_FALSE(runSqln(f));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Не задано условие выборки. Продолжить?"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(messages.records()[0].defaultButton, ui::MessageButton::No);
    EXPECT_TRUE(book.TextRC(body(1), 3).isEmpty());
    EXPECT_TRUE(book.TextRC(body(2), 3).isEmpty());

    // A where clause in capitals gets " where (" and fails in the database.
    messages.clear();
    // With a district set the question about the missing condition no longer appears, so the one
    // message expected below is the database's.
    f.district = QStringLiteral("3");
    // A query in (22, 2) takes the place of the default patient query. The cell is emptied
    // afterwards so that the next run uses the default again.
    book.SetTextRC(22, 2, QStringLiteral("SELECT * FROM PATIENT WHERE IDP > 0"));
    EXPECT_FALSE(runSqln(f));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Обработка запроса"));
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка в тексте SQL:  ")));
    book.SetTextRC(22, 2, QString());

    // A profession that is no number stops at the patient.
    messages.clear();
    book.SetTextRC(34, 5, QStringLiteral("терапевт"));
    EXPECT_FALSE(runSqln(f));
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Ошибка"));
}

TEST_F(IcdSelectionTest, TheFillCommandOpensTheDialogForBothCodes)
{
    RegisterReports(registry());
    EXPECT_TRUE(registry().IsRegistered(QStringLiteral("TfmPeriodMKB")));
    // SQLN from the dialog: its panel shows and the focus goes to the work place.
    const auto d = dialog(QStringLiteral("SQLN"));
    d->show();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    // dialog() already activated the form once, before it was visible. It is activated again now
    // that the window is active, because only then can the focus be observed.
    d->FormActivate(QDate(2024, 3, 15));
    EXPECT_FALSE(d->pnVFD->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), d->edWorkP);
    patient(1, "Абрамов", 3, 2);
    patientColumns();
    d->edUch->setText(QStringLiteral("3"));
    // For this code the dialog runs the selection itself: the patient is in the book as soon as
    // the click returns. For "SQLM" the values are left for the table window to use.
    d->bnExecuteClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(book.TextRC(body(1), 3), QStringLiteral("Абрамов"));
}

TEST_F(IcdSelectionTest, TheTableWindowRunsSqlmWithTheDialogsValues)
{
    RegisterReports(registry());
    addTemplate(1, QStringLiteral("SQLM"), tableBlock([](Workbook &b) {
        b.SetTextRC(22, 2, QStringLiteral("select KOD_ALT from INDICES where KOD_ALT between :P_MKB1 and :P_MKB2"));
        // The query continues from row 22 into row 23. The casts are needed because two parameters
        // compared with each other have no column from which the database could take their type.
        b.SetTextRC(23, 2, QStringLiteral("and cast(:P_N as date) <= cast(:P_V as date) order by KOD_ALT"));
        b.SetTextRC(31, 3, QStringLiteral("KOD_ALT"));
    }));
    openTemplate(1);
    TTableF1FM window;
    window.FormShow();
    CallerModeCode = 0;
    // Arranged before the click, since sbQueryClick does not return until the modal dialog is
    // closed. The callback fills in the fields and presses the button while that call is waiting.
    reports::testing::whenModal([](QWidget *w) {
        auto *d = qobject_cast<TfmPeriodMKB *>(w);
        ASSERT_NE(d, nullptr);
        d->edNMKB->setText(QStringLiteral("A00"));
        d->edVMKB->setText(QStringLiteral("K25"));
        d->bnExecute->click();
    });
    window.sbQueryClick();
    EXPECT_EQ(CallerModeCode, 99);
    Workbook &b = window.book();
    EXPECT_EQ(b.TextRC(LastHeadRow + 1, 3), QStringLiteral("A00"));
    EXPECT_EQ(b.TextRC(LastHeadRow + 2, 3), QStringLiteral("B99"));
    EXPECT_EQ(b.TextRC(LastHeadRow + 3, 3), QStringLiteral("K25"));
    EXPECT_TRUE(b.TextRC(LastHeadRow + 4, 3).isEmpty());  // K25.1 is above "K25.", the mask's upper bound
}
