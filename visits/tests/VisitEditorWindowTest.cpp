// The visit editor headless over a patient with three visits: what it opens
// on, how a visit fills its controls, the diagnoses of a visit, the
// pregnancy grades, the key that reaches the result, and the close with
// the register marks brought in line.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

using namespace visits::testing;

namespace {

// The dates ascend with the visit numbers, so visit 12 on kDay3 is both the newest and the
// highest. kDay2 also ends the closed dispensary rows further down.
const QDate kDay1(2024, 3, 1), kDay2(2024, 3, 5), kDay3(2024, 3, 10);

class VisitEditorWindowTest : public VisitEditorTest
{
protected:
    // Visits 10, 11 and 12; the last one with every coded field filled.
    void addThreeVisits()
    {
        addBooks();
        addVisit(10, 1, kDay1);
        // Purpose 0 is stored here, unlike visit 10 where the column is not set. No purpose in the
        // books has code 0, so its label must stay empty.
        addVisit(11, 1, kDay2, [](VisitRow &v) { v.set(QStringLiteral("PURPOSE"), 0); });
        // The codes match rows of addBooks, so each has a name to show. COMP 5 is the insurer's
        // KOD, whose row has ID 2, which tells a search by code from one by ID. The cause ends in
        // a point that the book's S06.0 lacks.
        addVisit(12, 2, kDay3, [](VisitRow &v) {
            v.set(QStringLiteral("PURPOSE"), 1)
                .set(QStringLiteral("WHERE_SERV_KOD"), 1)
                .set(QStringLiteral("PAYMENT"), 1)
                .set(QStringLiteral("RESULT"), 1)
                .set(QStringLiteral("TRAUMA"), 1)
                .set(QStringLiteral("COMP"), 5)
                .set(QStringLiteral("LISTVN"), 1)
                .set(QStringLiteral("MKB_TR"), QStringLiteral("S06.0."))
                .set(QStringLiteral("DATE_INPUT"), QDate(2024, 3, 11))
                .set(QStringLiteral("DATE_PLAN"), QDate(2024, 4, 1))
                .set(QStringLiteral("DATE_POL"), QDate(2020, 1, 15));
        });
    }
};

TEST_F(VisitEditorWindowTest, OpensOnTheLastVisitWithItsFieldsAndNames)
{
    addThreeVisits();
    // The rows are inserted before this call because it opens the patient and loads the visits.
    // The editor comes last, since it fills its controls from the current visit.
    openPatient();
    auto w = showEditor();
    EXPECT_EQ(VisitsFM, w.get());
    EXPECT_EQ(dm->VisitEditor, static_cast<TDatamod::VisitEditorLink *>(w.get()));
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 12);
    EXPECT_EQ(w->stbVisitData->panelText(1), QStringLiteral("12"));
    EXPECT_EQ(w->pgcFullVisit->currentIndex(), 1);
    EXPECT_FALSE(w->tvVisitInfo->isVisible());
    EXPECT_FALSE(w->gbPreg->isVisible());
    EXPECT_TRUE(w->CanEdit);

    EXPECT_EQ(w->edKodDoctor->text(), QStringLiteral("101"));
    // The Tag carries the doctor's row ID while the text shows the code: ID 1, code 101. On the
    // name label the Tag is the speciality code, 11.
    EXPECT_EQ(w->edKodDoctor->property("Tag").toInt(), 1);
    EXPECT_EQ(w->laDoctorFamily->text(), QStringLiteral("Терапевт Иванова Анна Петровна"));
    EXPECT_EQ(w->laDoctorFamily->property("Tag").toInt(), 11);
    EXPECT_EQ(w->laVisitPurpose->text(), QStringLiteral("Лечебная"));
    EXPECT_EQ(w->laPlaceService->text(), QStringLiteral("Поликлиника"));
    EXPECT_EQ(w->laPaymentKind->text(), QStringLiteral("ОМС"));
    EXPECT_EQ(w->laResult->text(), QStringLiteral("Выздоровление"));
    EXPECT_EQ(w->laTrauma->text(), QStringLiteral("Бытовая"));
    EXPECT_EQ(w->edDBInsurCompany->toolTip(), QStringLiteral("Согаз"));
    EXPECT_EQ(w->cbObr->currentIndex(), 1);
    // The trauma cause is looked up without its trailing point.
    EXPECT_EQ(w->laPrich->text(), QStringLiteral("Сотрясение головного мозга"));
    EXPECT_EQ(w->dteDBVisitDate->value().toDate(), kDay3);
    EXPECT_EQ(w->dteSave->value().toDate(), QDate(2024, 3, 11));
    EXPECT_EQ(w->dtePlandat->value().toDate(), QDate(2024, 4, 1));
    EXPECT_EQ(w->dteDatPol->value().toDate(), QDate(2020, 1, 15));
    // Showing a visit leaves it unchanged.
    EXPECT_EQ(dm->cdsVisit->State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(w->ExistingMode, 1);
}

TEST_F(VisitEditorWindowTest, MovingInTheListReloadsTheControls)
{
    addThreeVisits();
    // Dated after kDay3, so the editor opens on this visit. Doctor 99 and cause Z99.9 are in no
    // book, while insurer 0 is, which separates "code not found" from "code is zero".
    row(QStringLiteral("VISITS")).set(QStringLiteral("IDV"), 13).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("HANDLE_ID"), 3).set(QStringLiteral("DATE_VISIT"), QDate(2024, 3, 20))
        .set(QStringLiteral("DOCTOR"), 99).set(QStringLiteral("COMP"), 0).set(QStringLiteral("MKB_TR"), QStringLiteral("Z99.9")).insert();
    openPatient();
    auto w = showEditor();
    ASSERT_EQ(w->stbVisitData->panelText(1), QStringLiteral("13"));
    // A doctor missing from the book: no code, no name, both tags 0.
    EXPECT_TRUE(w->edKodDoctor->text().isEmpty());
    EXPECT_TRUE(w->laDoctorFamily->text().isEmpty());
    EXPECT_EQ(w->edKodDoctor->property("Tag").toInt(), 0);
    EXPECT_EQ(w->laDoctorFamily->property("Tag").toInt(), 0);
    // Insurer 0 is looked up like any other code.
    EXPECT_EQ(w->edDBInsurCompany->toolTip(), QStringLiteral("Без СМО"));
    EXPECT_EQ(w->laPrich->text(), QStringLiteral("НЕ НАЙДЕН В СПРАВОЧНИКЕ МКБ"));

    // Visit 13 left the doctor and the cause message in their not-found state, so this move shows
    // that both are loaded anew and not carried over.
    goToVisit(11);
    EXPECT_EQ(w->stbVisitData->panelText(1), QStringLiteral("11"));
    EXPECT_EQ(w->edKodDoctor->text(), QStringLiteral("101"));
    // Purpose 0 names nothing; an empty cause shows nothing.
    EXPECT_TRUE(w->laVisitPurpose->text().isEmpty());
    EXPECT_TRUE(w->laPrich->text().isEmpty());
    EXPECT_EQ(w->dteDBVisitDate->value().toDate(), kDay2);
    EXPECT_TRUE(w->dtePlandat->isNull());
    EXPECT_EQ(dm->cdsVisit->State(), platform::db::DataSetState::Browse);
}

TEST_F(VisitEditorWindowTest, RegisterDatabaseShowsTheStoredDoctorText)
{
    addThreeVisits();
    // Doctor 99 has no row in the doctor book, so the expected name can only come from
    // DOCTOR_INFO.
    row(QStringLiteral("VISITS")).set(QStringLiteral("IDV"), 13).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("HANDLE_ID"), 3).set(QStringLiteral("DATE_VISIT"), QDate(2024, 3, 20))
        .set(QStringLiteral("DOCTOR"), 99).set(QStringLiteral("DOCTOR_INFO"), QStringLiteral("Сидоров, кардиолог")).insert();
    openPatient();
    auto w = showEditor();
    // Visit 12 is shown first to put 101 in the code field. Straight from visit 13 the field would
    // be empty and there would be nothing to see kept.
    goToVisit(12);
    ASSERT_EQ(w->edKodDoctor->text(), QStringLiteral("101"));
    // Set between the two moves, so that visit 12 is loaded by the book and only visit 13 by its
    // stored text.
    dm->IsCombinedAgDb = true;
    goToVisit(13);
    EXPECT_EQ(w->laDoctorFamily->text(), QStringLiteral("Сидоров, кардиолог"));
    // The code field keeps what it showed.
    EXPECT_EQ(w->edKodDoctor->text(), QStringLiteral("101"));
    dm->IsCombinedAgDb = false;
}

TEST_F(VisitEditorWindowTest, DiagnosisGridShowsTheVisitsRowsMainFirstThenNewest)
{
    addThreeVisits();
    // Of these rows, 3 is the main one and leads; 5 and 1 follow by descending ID, giving 3, 5, 1.
    // Row 2 belongs to visit 11, and row 0 is not listed although it names visit 10.
    DiagnosisRow(rows(), 1, 10, 1, QStringLiteral("I10")).mainInVisit(0).insert();
    DiagnosisRow(rows(), 2, 11, 1, QStringLiteral("I10")).mainInVisit(1).insert();
    DiagnosisRow(rows(), 3, 10, 1, QStringLiteral("S06.0")).mainInVisit(1)
        .set(QStringLiteral("NEXT_D_VISIT_DATE"), QDate(2025, 3, 1)).insert();
    DiagnosisRow(rows(), 5, 10, 1, QStringLiteral("I10")).mainInVisit(0).insert();
    DiagnosisRow(rows(), 0, 10, 1, QStringLiteral("I10")).mainInVisit(0).insert();
    openPatient();
    auto w = showEditor();
    goToVisit(10);
    QList<int> shown;
    ClientDataSet *d = dm->cdsDiseases;
    for (d->First(); !d->Eof(); d->Next())
        shown << d->FieldByName(QStringLiteral("F_ID")).AsInteger();
    EXPECT_EQ(shown, (QList<int>{3, 5, 1}));
    QAbstractItemModel *grid = w->dbgVisitDiseases->model();
    EXPECT_EQ(grid->rowCount(), 3);
    QStringList titles;
    for (int c = 0; c < grid->columnCount(); ++c)
        titles << grid->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Диагноз по МКБ Х"), QStringLiteral("Диагноз"),
                                   QStringLiteral("Характер"), QStringLiteral("Диспан- серный учет"),
                                   QStringLiteral("Дата следующего Д-осмотра"), QStringLiteral("Причина снятия учета")}))
        << titles.join(QLatin1Char('|')).toStdString();
    // Grid row 0 is diagnosis 3, the only one given a next date, and column 4 is the fifth title
    // above.
    EXPECT_EQ(grid->index(0, 4).data().toString(), QStringLiteral("01.03.2025"));
    // The loop above ran the dataset to its end, so it goes back to the main row before the main
    // code is read.
    d->First();
    goToVisit(10);
    EXPECT_EQ(w->edMainMKB->text(), QStringLiteral("S06.0"));
    // An injury diagnosis opens the trauma field.
    EXPECT_TRUE(w->HasInjuryDiagnosis);
    EXPECT_TRUE(w->edDBTrauma->isEnabled());
    // Visit 12 stores trauma code 1 but has no diagnoses. The field must close all the same: it
    // depends on the diagnoses, not on the stored code.
    goToVisit(12);
    EXPECT_EQ(d->RecordCount(), 0);
    EXPECT_TRUE(w->edMainMKB->text().isEmpty());
    EXPECT_FALSE(w->edDBTrauma->isEnabled());
}

TEST_F(VisitEditorWindowTest, PregnancyGradesLoadByTheirTexts)
{
    addThreeVisits();
    // Done in SQL before openPatient, so the loaded visit already carries the flag. The
    // VISITS_PREG row below is tied to it by the same number, 12.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE VISITS SET VISIT_IS_PREG = 1 WHERE IDV = 12"));
    row(QStringLiteral("VISITS_PREG")).set(QStringLiteral("ID_VISITS_PREG"), 12).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("COMPLICATION"), 0).set(QStringLiteral("PREG_ESTIMATION"), 0)
        .set(QStringLiteral("DOPPLER_MPK"), QString())
        .set(QStringLiteral("KTG"), QStringLiteral("Средний"))
        .set(QStringLiteral("PLAC_THICK_ERROR"), QStringLiteral("Высокий"))
        .set(QStringLiteral("NEAR_FETUS_WATER"), QStringLiteral("Повышенный"))
        .set(QStringLiteral("TROMBOCIT_AMOUNT"), QStringLiteral("Высокий"))
        .set(QStringLiteral("ACTV"), QStringLiteral("Средний")).insert();
    openPatient();
    // Kind 2 brings up the pregnancy group, which stays hidden in the first test with the default
    // kind 0.
    auto w = showEditor(1, 2);
    EXPECT_TRUE(w->gbPreg->isVisible());
    // The delay column is not set and "Повышенный" is no known grade, so both select nothing. The
    // empty Doppler text gives item 1. "Высокий" is item 3 in cbPlacThickError but 2 in
    // cbTromAmount, whose list is shorter.
    const struct
    {
        const char *combo;
        int item;
    } cases[] = {{"cbFetusDevelDelay", -1}, {"cbDopplerMPK", 1}, {"cbKTG", 2},         {"cbPlacThickError", 3},
                 {"cbWater", -1},           {"cbTromAmount", 2}, {"cbACTV", 2}};
    for (const auto &c : cases)
        EXPECT_EQ(w->PregnancyCombos.value(QString::fromLatin1(c.combo))->currentIndex(), c.item) << c.combo;
    // Clearing puts every grade on "Нет данных".
    w->ClearVisitControls();
    for (const QComboBox *combo : std::as_const(w->PregnancyCombos))
        EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(w->dteDBVisitDate->isNull());
    EXPECT_EQ(w->edKodDoctor->property("Tag").toInt(), 0);
}

TEST_F(VisitEditorWindowTest, F5GoesToTheResultFromAnywhere)
{
    addThreeVisits();
    openPatient();
    auto w = showEditor();
    // Qt reports a focus widget only for the active window, so without this the last check could
    // see none.
    w->activateWindow();
    w->dbgGridDate->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    // The key goes to the grid and not to the editor, so it must be caught on its way from a child
    // control. sendEvent returns after delivery, and the focus can be checked at once.
    QApplication::sendEvent(w->dbgGridDate, &press);
    EXPECT_EQ(QApplication::focusWidget(), w->edDBResult);
}

TEST_F(VisitEditorWindowTest, RiskPageDegreeFollowsThePressures)
{
    addThreeVisits();
    openPatient();
    auto w = showEditor();
    w->edDBBPHigh->setText(QStringLiteral("165"));
    w->edDBBPLow->setText(QStringLiteral("105"));
    // Turning to page 7 works out the degree from the texts already typed: 165 is in 160–179 and
    // 105 in 100–109, hence "Умеренная".
    w->pgcFullVisit->setCurrentIndex(7);
    EXPECT_EQ(w->stAGDegree->text(), QStringLiteral("Умеренная"));
    // A pair outside the bands keeps the text.
    w->edDBBPHigh->setText(QStringLiteral("139"));
    // Called directly because page 7 is already current, and selecting it again would signal no
    // change. For 139/105 the rule returns an empty text, which must not replace the label.
    w->ShowRiskPageDegree();
    EXPECT_EQ(w->stAGDegree->text(), QStringLiteral("Умеренная"));
    // Drops the typed pressures, so that no unfinished edit of the visit is left when the test
    // ends.
    dm->cdsVisit->Cancel();
}

TEST_F(VisitEditorWindowTest, SectionTreeSelectsPagesAndBoldsTheirPanels)
{
    addThreeVisits();
    openPatient();
    auto w = showEditor();
    QTreeWidgetItem *alcohol = w->tvVisitInfo->topLevelItem(4)->child(2);
    // The handler is called directly because the tree is hidden in this mode. The top-level item's
    // number is also the page's number, here 4, and the child picks the panel on it.
    w->tvVisitInfoChange(alcohol);
    EXPECT_EQ(w->pgcFullVisit->currentIndex(), 4);
    // Stops the test here if no panel was chosen, since the next lines dereference the pointer.
    ASSERT_TRUE(w->SectionPanel);
    EXPECT_EQ(w->SectionPanel->objectName(), QStringLiteral("pnlAlcohol"));
    EXPECT_TRUE(w->SectionPanel->font().bold());
    QWidget *smoking = w->tsAnamnez->findChild<QWidget *>(QStringLiteral("pnlSmoking"));
    EXPECT_FALSE(smoking->font().bold());
    w->tvVisitInfoChange(w->tvVisitInfo->topLevelItem(7)->child(0));
    EXPECT_EQ(w->pgcFullVisit->currentIndex(), 7);
    EXPECT_EQ(w->SectionPanel->objectName(), QStringLiteral("pnlRiskDegree"));
}

// ---- Close -------------------------------------------------------------------------

class VisitEditorCloseTest : public VisitEditorTest
{
protected:
    // Only stores rows. A test adds its dispensary rows and marks first and then calls openPatient
    // itself, so that the patient is loaded with them.
    void SetUp() override
    {
        VisitEditorTest::SetUp();
        addBooks();
        addVisit(10, 1, kDay1);
    }
    // Open rows have no DATE_END; closed ones end on kDay2. One counter runs through both loops to
    // keep the IDs distinct, but it restarts at 1 on each call, so a second call needs the table
    // emptied first.
    void openDispensary(const QStringList &openCodes, const QStringList &closedCodes = {})
    {
        int id = 1;
        for (const QString &code : openCodes)
            row(QStringLiteral("DISPENSARY")).set(QStringLiteral("ID"), id++).set(QStringLiteral("IDP"), 1)
                .set(QStringLiteral("MKB"), code).set(QStringLiteral("DATE_BEGIN"), kDay1).insert();
        for (const QString &code : closedCodes)
            row(QStringLiteral("DISPENSARY")).set(QStringLiteral("ID"), id++).set(QStringLiteral("IDP"), 1)
                .set(QStringLiteral("MKB"), code).set(QStringLiteral("DATE_BEGIN"), kDay1)
                .set(QStringLiteral("DATE_END"), kDay2).insert();
    }
    // Reads the stored value by SQL, past the patient dataset, so it shows what was really
    // written. A null also comes back as 0.
    int mark(const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = 1").arg(QString::fromLatin1(column))).toInt();
    }
};

TEST_F(VisitEditorCloseTest, CloseIsRefusedUnlessBrowsing)
{
    openPatient();
    auto w = showEditor();
    // Modes 0 and 2 must hold the window open against both close() and reject(), as either one
    // could otherwise hide it.
    for (int mode : {0, 2}) {
        w->ExistingMode = mode;
        w->close();
        EXPECT_TRUE(w->isVisible()) << mode;
        w->reject();
        EXPECT_TRUE(w->isVisible()) << mode;
    }
    w->ExistingMode = 1;
    w->close();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(VisitEditorCloseTest, HypertensionMarkFollowsTheOpenDispensaryRows)
{
    // An open code within I10–I15 gives 1, even when it is not the first row. Open rows without
    // such a code give 3, and the closed I10 does not count. With no open row the mark is 0.
    const struct
    {
        QStringList open, closed;
        int isAg;
    } cases[] = {{{QStringLiteral("J45.0"), QStringLiteral("I11.9")}, {}, 1},
                 {{QStringLiteral("J45.0")}, {QStringLiteral("I10")}, 3},
                 {{}, {QStringLiteral("I10")}, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.isAg);
        platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM DISPENSARY"));
        // 2 is none of the expected marks and the input date is emptied, so whatever is found
        // afterwards was written by the close.
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET IS_AG = 2, DATE_INPUT = NULL WHERE IDP = 1"));
        openDispensary(c.open, c.closed);
        openPatient();
        // Raised by hand so that finding it false later shows that the close lowered it.
        DiagnosisOncologyMark = true;
        auto w = showEditor();
        w->close();
        EXPECT_EQ(mark("IS_AG"), c.isAg);
        // The mark is checked in the dataset as well as in the table: the two must agree after the
        // close.
        EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_AG")).AsInteger(), c.isAg);
        EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("DATE_INPUT")).AsDate(), QDate::currentDate());
        EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse);
        EXPECT_FALSE(DiagnosisOncologyMark);
        EXPECT_FALSE(dm->cdsDiseases->Active());
        EXPECT_FALSE(dm->cdsVisit->AfterScroll);
        // The editor is destroyed before the next pass builds another, and by then both pointers
        // to it must be null.
        w.reset();
        EXPECT_EQ(dm->VisitEditor, nullptr);
        EXPECT_EQ(VisitsFM, nullptr);
        // Folds the logged changes into the dataset's data, so that the next pass reopens the
        // patient with no changes pending.
        dm->cdsPatient->MergeChangeLog();
    }
}

TEST_F(VisitEditorCloseTest, PregnancyAndStrokeMarksAreWrittenLikewise)
{
    // The marks start at 0, so each value found below comes from the close. O24.4 raises IS_PREG
    // and I63.5 raises IS_MI.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET IS_AG = 0, IS_PREG = 0, IS_MI = 0 WHERE IDP = 1"));
    openDispensary({QStringLiteral("O24.4"), QStringLiteral("I63.5")});
    openPatient();
    auto w = showEditor();
    w->close();
    EXPECT_EQ(mark("IS_PREG"), 1);
    EXPECT_EQ(mark("IS_MI"), 1);
    // A stroke code is outside I10–I15, so the hypertension mark is 3.
    EXPECT_EQ(mark("IS_AG"), 3);
}

TEST_F(VisitEditorCloseTest, FailedMarkCancelsThePatientEditAndStillCloses)
{
    // Must come before the trigger, which would reject this update too if it changed the mark.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET IS_AG = 0 WHERE IDP = 1"));
    rows().execute(QStringLiteral("CREATE EXCEPTION E_NO_MARK 'no mark'"));
    // Fires only when IS_AG changes, so other updates of the patient still pass. IS DISTINCT FROM
    // also compares nulls. The open I10 calls for 1 in place of 0, which raises the exception.
    rows().execute(QStringLiteral("CREATE TRIGGER PATIENT_NO_MARK FOR PATIENT BEFORE UPDATE AS BEGIN "
                                  "IF (NEW.IS_AG IS DISTINCT FROM OLD.IS_AG) THEN EXCEPTION E_NO_MARK; END"));
    openDispensary({QStringLiteral("I10")});
    openPatient();
    auto w = showEditor();
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(mark("IS_AG"), 0);
    // The dataset must be back at 0 too: a 1 left in it would disagree with the table.
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_AG")).AsInteger(), 0);
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse);
    ASSERT_FALSE(messages.records().empty());
    EXPECT_TRUE(messages.records().back().text.startsWith(QStringLiteral("Ошибка БД при назначении гипертонического")));
}

TEST_F(VisitEditorCloseTest, AFailedDispensaryReadIsShownAndTheEditorStillCloses)
{
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET IS_AG = 2 WHERE IDP = 1"));
    openPatient();
    auto w = showEditor();
    // The dispensary rows come back without their end dates: reading the
    // open ones fails.
    ClientDataSet *dispensary = dm->dataSet(QStringLiteral("cdsDispensary"));
    // Swapped only after the editor is up, so that the close is the step that meets the altered
    // set. LoadData gets a single column, MKB, and no rows, so it is the absent DATE_END column
    // that matters and not any value.
    dispensary->Close();
    platform::db::ColumnInfo mkb;
    mkb.name = QStringLiteral("MKB");
    mkb.type = platform::db::FieldType::String;
    mkb.size = 10;
    dispensary->LoadData({mkb}, {});
    w->close();
    EXPECT_FALSE(w->isVisible());
    // Exactly one message is expected, although the close deals with several marks.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records().front().caption, QStringLiteral("Ошибка"));
    messages.clear();
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse);
    // With the open rows unreadable the mark keeps its 2. Taking the failure for "no open rows"
    // would have written 0.
    EXPECT_EQ(mark("IS_AG"), 2);
    EXPECT_FALSE(dm->cdsDiseases->Active()) << "the rest of the closing ran";
}

} // namespace
