// A patient's results of "ОАК", shown offscreen: the new result with the
// user's defaults, the read-only view, the norms, the save's checks, the
// value lists, the navigation through the data module's scroll handler,
// the chart, the fixation with the patient list's Enter, and the print into
// a fixture template.
#include "dispensary/tests/AnalysesFixture.h"
#include "platform/db/testing/ByHand.h"

#include "dispensary/TfmAnalSelf.h"
#include "dispensary/TfmAnalys.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "reports/RegisterReports.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

using platform::ui::MessageButton;
using platform::ui::testkit::whenModal;

namespace {

// Drives one results window over a seeded database: a test stores results, opens the window for a
// patient, types or scrolls, then reads back the sheet, the recorded messages or the ANALSELF
// table. The window and the tests work on the same datasets of the data module, above all
// cdsAself. So open() sets the right, chooses the patient and opens the datasets before it builds
// the window, and closeWindow() destroys the window before it closes them. The defaults of a new
// result have to be stored with defaults() before open().
class AnalysisResultsTest : public AnalysesFixture
{
protected:
    // The window and its datasets go first, while the base fixture still stands. A test may have
    // closed the window already, and closeWindow() copes with that.
    void TearDown() override
    {
        closeWindow();
        // The hook is static, and the print test's lambda holds a local list by reference. Left
        // set, it would write into a dead list when a later test prints.
        TTableF1FM::PrintHook = nullptr;
        AnalysesFixture::TearDown();
    }
    // The user's defaults for a new result.
    void defaults(const QVariant &date, int payment, int researcher)
    {
        // The UPDATE below needs a row of this user to act on, so INITIAL_INS is run when the
        // count is 0. A second call for the same user only updates.
        if (count(QStringLiteral("SELECT COUNT(*) FROM INITIAL WHERE USER_ID = ?"), {CurrentUser.ID}) == 0)
            db().execute(QStringLiteral("EXECUTE PROCEDURE INITIAL_INS(?)"), {CurrentUser.ID});
        platform::db::testing::byHand(db(), QStringLiteral("UPDATE INITIAL SET DATE_AN = ?, PAY_AN = ?, LABOR_AN = ? WHERE USER_ID = ?"),
                     {date, payment, researcher, CurrentUser.ID});
        // The dataset keeps what it fetched at its last opening. It is closed and opened again for
        // this user, so that the window sees the values just written.
        platform::db::ClientDataSet &initial = ds("cdsInitialValues");
        initial.Close();
        initial.Params().ParamByName(QStringLiteral("P_USER_ID")).SetAsInteger(CurrentUser.ID);
        initial.Open();
    }
    // With the right, the window starts on a new, unsaved result (state Insert), even when the
    // patient has stored ones. Without it, the window starts on the last stored result, in Browse.
    // Tests that need the stored result after open(idp) step back with bPriorClick().
    TfmAnalSelf &open(int idp, bool right = true)
    {
        CurrentUser.LAB_ANAL_EDIT = right;
        choosePatient(idp);
        TfmAnalSelf::OpenDataSets(kOak, idp);
        window = std::make_unique<TfmAnalSelf>(kOak);
        window->show();
        return *window;
    }
    void closeWindow()
    {
        // The change flags are dropped before hiding, so that values a test typed and never saved
        // no longer count as pending changes.
        if (window) {
            window->HeaderChanged = window->SheetChanged = false;
            window->hide();
        }
        // The window is destroyed before its datasets close. Both calls also run when no window is
        // open, which lets TearDown() follow a test that closed it itself.
        window.reset();
        TfmAnalSelf::CloseDataSets();
    }
    platform::sheet::Workbook &sheet() { return window->book(); }
    // Row 10 holds the headings and the parameters start at row 11. Column 19 is the field name,
    // 20 the parameter, 21 the unit, 22 the result and 23 the norm.
    QString cell(int row, int col) { return sheet().TextRC(row, col); }
    // A value typed into a result cell, as the end of an in-cell edit leaves it.
    void type(int row, double value)
    {
        // Writing to the cell from code runs no editor, so the change flag and the refresh of the
        // buttons, which normally follow an edit, are done by hand here.
        sheet().SetNumberRC(row, TfmAnalSelf::ColResult, value);
        window->SheetChanged = true;
        window->UpdateActions();
    }
    void setDate(const QDate &date)
    {
        // The date goes into both the editor and the record's DATEA, so the two agree whichever of
        // them the save reads.
        window->dteDate->setValue(date);
        ds("cdsAself").FieldByName(QStringLiteral("DATEA")).SetAsDate(date);
    }
    int stored(const QString &where = {})
    {
        // The condition is glued to the end of the WHERE clause, so it has to begin with " AND ".
        // Without one, the results of every patient for this analysis are counted.
        return count(QStringLiteral("SELECT COUNT(*) FROM ANALSELF WHERE KOD_AN = 10") + where);
    }

    // Owned here, while the data module keeps a bare pointer to it in AnalysisResults as long as
    // it lives.
    std::unique_ptr<TfmAnalSelf> window;
};

// The patient has no stored result, so everything shown comes from the defaults and the reference
// tables: payment 4 is shown as "ОМС" and researcher 7 as "Петрова А.И.".
TEST_F(AnalysisResultsTest, ANewResultStartsWithTheUsersDefaultsAndTheTariff)
{
    defaults(QDate(2024, 5, 6), 4, 7);
    TfmAnalSelf &w = open(kIvan);
    platform::db::ClientDataSet &r = ds("cdsAself");
    ASSERT_EQ(r.State(), platform::db::DataSetState::Insert);
    EXPECT_EQ(r.FieldByName(QStringLiteral("DATEA")).AsDate(), QDate(2024, 5, 6));
    EXPECT_EQ(r.FieldByName(QStringLiteral("INPUTDATE")).AsDate(), QDate::currentDate());
    EXPECT_EQ(r.FieldByName(QStringLiteral("PAYMENT")).AsInteger(), 4);
    EXPECT_EQ(r.FieldByName(QStringLiteral("SPEC")).AsInteger(), 7);
    // The cost is not among the defaults set above. It is compared as text, so that 120.55 is
    // checked exactly and not as a rounded double.
    EXPECT_EQ(r.FieldByName(QStringLiteral("COST")).AsNumeric().toString(), QStringLiteral("120.55"));
    EXPECT_EQ(r.FieldByName(QStringLiteral("IDP")).AsInteger(), kIvan);
    EXPECT_EQ(r.FieldByName(QStringLiteral("KOD_AN")).AsInteger(), kOak);
    EXPECT_EQ(w.laPayment->text(), QStringLiteral("ОМС"));
    EXPECT_EQ(w.laSpec->text(), QStringLiteral("Петрова А.И."));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Иванов Иван Петрович"));
    // Nothing has been typed yet, so there is nothing to save, although the record is already in
    // Insert.
    EXPECT_FALSE(w.bSave->isEnabled());
    EXPECT_TRUE(w.Book->AllowInCellEditing());
    // The sheet: headings, the parameters with units and norms.
    EXPECT_EQ(cell(10, 20), QStringLiteral("Исследуемый компонент"));
    EXPECT_EQ(cell(11, 20), QStringLiteral("Гемоглобин"));
    // Column 19 names the result field behind each row: N1 for the numeric haemoglobin, C1 for the
    // textual colour. It is service data, which is why the column is hidden below.
    EXPECT_EQ(cell(11, 19), QStringLiteral("N1"));
    EXPECT_EQ(cell(12, 19), QStringLiteral("C1"));
    EXPECT_EQ(cell(11, 21), QStringLiteral("г/л"));
    EXPECT_EQ(cell(11, 23), QStringLiteral("120 - 160"));
    EXPECT_TRUE(sheet().RowHidden(5));
    EXPECT_TRUE(sheet().ColHidden(19));
    EXPECT_EQ(sheet().ColWidth(20), 10240);
    EXPECT_EQ(sheet().RowHeight(10), 566);
    // Columns up to 21 stay in place, so the names and units remain in view beside the result
    // column 22.
    EXPECT_EQ(sheet().FixedCols(), 21);
}

// Of the two results, that of 5 March opens: 142 is shown, not 130. Without the right every
// editing control is off, while moving back and the chart still work.
TEST_F(AnalysisResultsTest, WithoutTheRightTheLastResultIsOnlyShown)
{
    // A woman without a female norm sees the male one.
    result(1, kAnna, QDate(2024, 3, 1), 130);
    result(2, kAnna, QDate(2024, 3, 5), 142, QStringLiteral("светлый"));
    TfmAnalSelf &w = open(kAnna, false);
    EXPECT_EQ(ds("cdsAself").State(), platform::db::DataSetState::Browse);
    EXPECT_EQ(sheet().NumberRC(11, 22), 142);
    EXPECT_EQ(cell(12, 22), QStringLiteral("светлый"));
    EXPECT_EQ(cell(11, 23), QStringLiteral("120 - 160"));
    EXPECT_FALSE(w.Book->AllowInCellEditing());
    EXPECT_FALSE(w.bAdd->isEnabled());
    EXPECT_FALSE(w.bDelete->isEnabled());
    EXPECT_FALSE(w.cbFix->isEnabled());
    EXPECT_TRUE(w.bPrior->isEnabled());
    EXPECT_TRUE(w.cbChart->isEnabled());
    EXPECT_EQ(w.laSpec->text(), QStringLiteral("Петрова А.И."));
    closeWindow();

    // With no results and no right there is no record to show, but the sheet still lists the
    // parameters. Moving and the chart have nothing to work on and are disabled.
    TfmAnalSelf &none = open(kIvan, false);
    EXPECT_EQ(cell(11, 20), QStringLiteral("Гемоглобин"));
    EXPECT_FALSE(none.bPrior->isEnabled());
    EXPECT_FALSE(none.bNext->isEnabled());
    EXPECT_FALSE(none.cbChart->isEnabled());
}

// Going back one result shows 130. Going forward is done on the dataset itself, without touching
// the window, so only the data module's scroll handler can bring 142 to the sheet.
TEST_F(AnalysisResultsTest, MovingThroughTheResultsRefreshesTheSheetThroughTheDataModule)
{
    result(1, kIvan, QDate(2024, 3, 1), 130);
    result(2, kIvan, QDate(2024, 3, 5), 142);
    TfmAnalSelf &w = open(kIvan, false);
    w.bPriorClick();
    EXPECT_EQ(sheet().NumberRC(11, 22), 130);
    ds("cdsAself").Last();
    EXPECT_EQ(sheet().NumberRC(11, 22), 142);
    EXPECT_EQ(dm->AnalysisResults, &w);
    closeWindow();
    // The pointer has to be cleared with the window, or the next scroll of the dataset would reach
    // a destroyed object.
    EXPECT_EQ(dm->AnalysisResults, nullptr);
}

TEST_F(AnalysisResultsTest, SaveChecksInTheirOrder)
{
    defaults(QDate(2000, 1, 1), 4, 7);
    TfmAnalSelf &w = open(kIvan);
    // Every value empty or 0 at first, the date refused before that.
    type(11, 0);
    EXPECT_FALSE(w.bSaveClick());
    setDate(QDate(2000, 1, 2));
    EXPECT_FALSE(w.bSaveClick());
    type(11, 141.5);
    // The trailing dot is dropped on saving: "I10." is typed, and the query below looks for "I10".
    w.edMKB->setText(QStringLiteral("I10."));
    EXPECT_TRUE(w.bSaveClick());
    // Two messages for three attempts: the first attempt stops at the date and says nothing of the
    // zero, and the last one is silent.
    EXPECT_EQ(messages.texts(), (QStringList{"Не верная дата!", "Не введены данные!"}));
    EXPECT_EQ(stored(QStringLiteral(" AND IDP = 1 AND DATEA = '2000-01-02' AND N1 = 141.5 AND MKB = 'I10' "
                                    "AND INPUTDATE = CURRENT_DATE AND PAYMENT = 4 AND SPEC = 7")),
              1);
}

// Refusing the second result leaves the new record and its typed 150 in place, so the same Save
// can be repeated and confirmed without typing again.
TEST_F(AnalysisResultsTest, ASecondResultOnADateAsksWithNoAsDefault)
{
    result(1, kIvan, QDate(2024, 3, 1), 130);
    defaults(QDate(2024, 3, 1), 4, 7);
    TfmAnalSelf &w = open(kIvan);
    type(11, 150);
    // The answer is queued before the call, because the question is asked and answered inside
    // bSaveClick().
    messages.queueAnswer(MessageButton::No);
    EXPECT_FALSE(w.bSaveClick());
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Анализ на эту дату уже есть!\rСохранить еще один?"));
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    EXPECT_EQ(stored(), 1);
    messages.queueAnswer(MessageButton::Yes);
    // On failure the recorded messages are printed, since they tell which check refused the save.
    EXPECT_TRUE(w.bSaveClick()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored(QStringLiteral(" AND DATEA = '2024-03-01'")), 2);
}

// The stored row carries yesterday's day as its last argument, which makes it a past result.
// Changing its value is refused, while deleting it is allowed.
TEST_F(AnalysisResultsTest, AnEarlierDaysResultCannotBeChangedButCanBeDeleted)
{
    result(1, kIvan, QDate(2024, 3, 1), 130, {}, QDate::currentDate().addDays(-1));
    TfmAnalSelf &w = open(kIvan);
    // From the new result back to the stored one.
    w.bPriorClick();
    EXPECT_EQ(sheet().NumberRC(11, 22), 130);
    type(11, 131);
    EXPECT_FALSE(w.bSaveClick());
    EXPECT_EQ(messages.texts(), QStringList{"Изменять прошлые анализы запрещено!"});
    // The refused 131 is still pending, so the change is cancelled before the record is deleted.
    w.bCancelClick();
    w.bDeleteClick();
    EXPECT_EQ(stored(), 0);
}

// The list ' a ; b ;c' is split at the semicolons and each part is trimmed, giving a, b and c.
// Parameter 202 is the one shown in row 12.
TEST_F(AnalysisResultsTest, AValueListOffersEveryTrimmedItem)
{
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE ANALYSPAR SET SELECTY = 1, SELECTV = ' a ; b ;c' WHERE IDPAN = 202"));
    TfmAnalSelf &w = open(kIvan);
    sheet().SetActiveCell(12, 22);
    sheet().SetSelection(12, 22, 12, 22);
    // The cell is selected from code, so the window's selection handler is called by hand to make
    // it take row 12 as the current one.
    w.SelChange();
    QString edit;
    bool cancel = false;
    // Starting an edit is the moment the list replaces typing: the handler sets cancel, which
    // keeps the in-cell editor from opening.
    emit w.Book->StartEdit(edit, cancel);
    EXPECT_TRUE(cancel);
    // The list is looked at only after pending events have run, so that a showing put off until
    // the edit attempt is over has taken place.
    QApplication::processEvents();
    ASSERT_TRUE(w.lbChoices->isVisible());
    QStringList items;
    for (int i = 0; i < w.lbChoices->count(); ++i)
        items << w.lbChoices->item(i)->text();
    EXPECT_EQ(items, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(w.lbChoices->height(), 80);
    // Rows count from 0, so row 1 is the second item, "b".
    w.lbChoices->setCurrentRow(1);
    w.ChooseValue();
    EXPECT_EQ(cell(12, 22), QStringLiteral("b"));
    EXPECT_FALSE(w.lbChoices->isVisible());
    EXPECT_TRUE(w.bSave->isEnabled());
}

// The selected row decides which parameter is drawn. Seven results store 10 to 70 in row 11, and
// the chart takes the first five by date, 10 to 50, although the window stands on the seventh.
TEST_F(AnalysisResultsTest, TheChartShowsTheFiveEarliestReadableResults)
{
    // The text of the first result is a word and the others are the digits 2 to 7, so row 12 has
    // an unreadable value exactly where the chart begins.
    for (int i = 1; i <= 7; ++i)
        result(i, kIvan, QDate(2024, 1, i), i * 10, i == 1 ? QStringLiteral("мутный") : QStringLiteral("%1").arg(i));
    TfmAnalSelf &w = open(kIvan, false);
    w.cbChart->setChecked(true);
    sheet().SetActiveCell(11, 22);
    w.SelChange();
    EXPECT_EQ(w.chartData.values, (QList<double>{10, 20, 30, 40, 50}));
    EXPECT_EQ(w.chartData.categories.first(), QStringLiteral("01.01.2024"));
    EXPECT_EQ(w.chartData.title, QStringLiteral("Гемоглобин"));
    EXPECT_TRUE(w.chartView->isVisible());
    // The chart module drew those five values under their days.
    auto *drawn = w.chartView->findChild<QChartView *>(QStringLiteral("chart"));
    ASSERT_NE(drawn, nullptr);
    ASSERT_EQ(drawn->chart()->series().size(), 1);
    auto *series = qobject_cast<QBarSeries *>(drawn->chart()->series().first());
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->barSets().size(), 1);
    // The bars are read from the chart object itself, so the check covers what was handed to the
    // drawing and not just the window's own chartData.
    QList<double> bars;
    for (int i = 0; i < series->barSets().first()->count(); ++i)
        bars << series->barSets().first()->at(i);
    EXPECT_EQ(bars, (QList<double>{10, 20, 30, 40, 50}));
    EXPECT_EQ(drawn->chart()->title(), QStringLiteral("Гемоглобин"));
    // Collecting the values walks over other records, and the dataset has to end on the seventh,
    // the one the window shows.
    EXPECT_EQ(ds("cdsAself").RecNo(), 7);
    // A text first value draws nothing, and the chart goes.
    sheet().SetActiveCell(12, 22);
    w.SelChange();
    EXPECT_TRUE(w.chartData.values.isEmpty());
    EXPECT_FALSE(w.chartView->isVisible());
    // Unticked, bars or not, it stays hidden.
    w.cbChart->setChecked(false);
    sheet().SetActiveCell(11, 22);
    w.SelChange();
    EXPECT_FALSE(w.chartView->isVisible());

    // Esc outside the sheet takes a shown chart away and keeps the window.
    w.cbChart->setChecked(true);
    w.SelChange();
    ASSERT_TRUE(w.chartView->isVisible());
    // The focus is moved to a field outside the sheet first, because the key press goes through
    // the focused control.
    w.edPayment->setFocus();
    QTest::keyClick(w.edPayment, Qt::Key_Escape);
    EXPECT_FALSE(w.chartView->isVisible());
    EXPECT_FALSE(w.cbChart->isChecked());
    EXPECT_TRUE(w.isVisible());
}

// The box works as a switch on the global CallerModeCode: the first click stores the analysis
// code, the second puts it back to 0. That code then decides, together with the kept list window,
// what Enter in the patient list opens.
TEST_F(AnalysisResultsTest, FixationSetsTheCodeAndTheListOpensTheFixedResults)
{
    TfmAnalSelf &w = open(kIvan);
    w.cbFix->click();
    EXPECT_EQ(CallerModeCode, kOak);
    w.cbFix->click();
    EXPECT_EQ(CallerModeCode, 0);
    closeWindow();

    // No list window opened yet: Enter opens the list.
    CallerModeCode = kOak;
    QWidget main;
    ASSERT_EQ(KeptAnalysesWindow(), nullptr);
    bool listShown = false;
    // The handler is set up before the call, because OpenAnalysesFromPatientList() does not return
    // until the modal window is closed.
    whenModal<TfmAnalys>([&](TfmAnalys *list) {
        listShown = !list->OpenedFromMenu;
        list->reject();
    });
    OpenAnalysesFromPatientList(&main);
    EXPECT_TRUE(listShown);
    // Rejecting the list closes it but keeps the window object. From here on, Enter with a fixed
    // code goes straight to the results.
    ASSERT_NE(KeptAnalysesWindow(), nullptr);

    // Then the fixed analysis's results for the chosen patient, whatever the list's row.
    analysis(104, 40, QStringLiteral("Глюкоза"), 3, 2);
    choosePatient(kAnna);
    QString shownFor;
    whenModal<TfmAnalSelf>([&](TfmAnalSelf *results) {
        shownFor = results->windowTitle() + QLatin1Char('|') + results->book().TextRC(11, 20);
        results->reject();
    });
    OpenAnalysesFromPatientList(&main);
    EXPECT_EQ(shownFor, QStringLiteral("Сидорова Анна|Гемоглобин"));
}

// The hook takes the place of the real output and copies columns 2 to 6 of fourteen rows. For the
// first thirteen, printed[i] is sheet row 11 + i, so printed[10] is row 21, the first parameter;
// printed[13] is row 30.
TEST_F(AnalysisResultsTest, PrintFillsTheTemplateFromRowEleven)
{
    RegisterReports(registry());
    ShowPrintSetup = false;
    QStringList printed;
    TTableF1FM::PrintHook = [&printed](platform::sheet::SheetView &view, bool) {
        const platform::sheet::Workbook &b = *view.book();
        for (int r : {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 30}) {
            QStringList cells;
            for (int c = 2; c <= 6; ++c)
                cells << b.FormattedTextRC(r, c);
            printed << cells.join(QLatin1Char('|'));
        }
        return true;
    };
    platform::sheet::Workbook t;
    reports::InitNewTable(t);
    t.SetTextSRC(1, 1, 1, reports::LayoutText(1, 1));
    // Leftover text far below the two parameters. The last check expects this row empty, so
    // printing has to clear what the template held under the table.
    t.SetTextRC(30, 2, QStringLiteral("старое"));
    // The template is looked up in CAT by its code, and the sheet is stored there as a blob.
    platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
        .set(QStringLiteral("NPP"), 1).set(QStringLiteral("KODFOLDER"), 0).set(QStringLiteral("KODELMT"), 1)
        .set(QStringLiteral("KODALT"), QStringLiteral("АН1")).set(QStringLiteral("NAMEFOLDER"), QStringLiteral("Анализ"))
        .set(QStringLiteral("TABF1"), t.WriteToBlob()).insert();
    result(1, kIvan, QDate(2024, 3, 1), 130, QStringLiteral("светлый"));
    TfmAnalSelf &w = open(kIvan, false);
    // Both values are set only in the window's controls, not in the stored result, so seeing them
    // in row 19 shows that the print reads the window.
    w.edMKB->setText(QStringLiteral("I10"));
    w.laMKB->setText(QStringLiteral("Эссенциальная гипертензия"));
    w.Print();
    ASSERT_EQ(printed.size(), 14);
    EXPECT_EQ(printed[0].section(QLatin1Char('|'), 0, 0), QStringLiteral("Дата анализа"));
    EXPECT_EQ(printed[0].section(QLatin1Char('|'), 3, 3), QStringLiteral("Дата рождения"));
    EXPECT_EQ(printed[1], QStringLiteral("Фамилия|Иванов|||"));
    // The first name and its initial stand in neighbouring cells, "Иван" and "И."; the surname's
    // row above has no initial.
    EXPECT_EQ(printed[2].section(QLatin1Char('|'), 0, 3), QStringLiteral("Имя|Иван|И.|Участок"));
    EXPECT_EQ(printed[3], QStringLiteral("Отчество|Петрович|П.||"));
    EXPECT_EQ(printed[6].section(QLatin1Char('|'), 0, 2), QStringLiteral("Вид оплаты|ОМС|Стоимость"));
    EXPECT_EQ(printed[7], QStringLiteral("Врач|Петрова А.И.|||"));
    EXPECT_EQ(printed[8], QStringLiteral("Код врача|7|I10|Эссенциальная гипертензия|"));
    EXPECT_EQ(printed[9], QStringLiteral("Исследуемый компонент|Единица измерения|Результат|Норма|"));
    EXPECT_EQ(printed[10].section(QLatin1Char('|'), 0, 1), QStringLiteral("Гемоглобин|г/л"));
    EXPECT_EQ(printed[10].section(QLatin1Char('|'), 3, 3), QStringLiteral("120 - 160"));
    EXPECT_EQ(printed[11], QStringLiteral("Цвет|г/л|светлый||"));
    EXPECT_EQ(printed[12], QStringLiteral("||||"));
    EXPECT_EQ(printed[13], QStringLiteral("||||"));

    // Without its template nothing is printed, and nothing said.
    printed.clear();
    // The list was emptied first, so it stays empty only if the hook is not reached again.
    platform::db::testing::byHand(dm->SQLConnectF1Tables, QStringLiteral("DELETE FROM CAT"));
    w.Print();
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());
}

} // namespace
