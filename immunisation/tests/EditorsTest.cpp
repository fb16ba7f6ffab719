// The reference-book editors headless over fresh databases: the simple
// books' editor with its held transaction, the infection window with its
// complex links, the interval window, and the data module's datasets.
#include "ImunFixture.h"
#include "platform/db/testing/ByHand.h"

#include "immunisation/ImageColumn.h"
#include "immunisation/TImun_data.h"
#include "immunisation/TfrmEasyGuide.h"
#include "immunisation/TfrmInfection.h"
#include "immunisation/TfrmInputForm.h"
#include "immunisation/TfrmPeriodSetting.h"
#include "platform/ui/data/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

using platform::db::ClientDataSet;

// Call this before the click that opens the prompt: the answer is set up in advance, because the
// click handler does not go on until the prompt is closed. The lambda holds its own copy of the
// text, since it runs after this function has returned.
void answerPrompt(const QString &text)
{
    whenModal<TfrmInputForm>([text](TfrmInputForm *form) {
        form->edtInput->setText(text);
        form->accept();
    });
}

// A double click on the current row's first cell, as the mouse sends it.
void doubleClickCurrentRow(platform::ui::DataGrid *grid, ClientDataSet &ds)
{
    // RecNo counts from one and model rows from zero, so record 1 is row 0. The point is in
    // viewport coordinates, which is why the event goes to the viewport and not to the grid
    // itself.
    const QPoint at = grid->visualRect(grid->model()->index(ds.RecNo() - 1, 0)).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the click before it returns, so a caller can check its effect on the next
    // line.
    QApplication::sendEvent(grid->viewport(), &click);
}

// Takes the text straight from the column's MeaningOf, so no tooltip has to appear. modelColumn is
// a position in the grid's model, and the row is the dataset's current one.
QString tooltipOfRow(ImageColumn *column, platform::ui::DataGrid *grid, ClientDataSet &ds, int modelColumn)
{
    return column->MeaningOf(grid->model()->index(ds.RecNo() - 1, modelColumn)).text;
}

class Editors : public ImunDbTest
{
};

// The quotes in the name show that typed text reaches the table as a value: an apostrophe pasted
// into SQL text would end the literal early.
TEST_F(Editors, AddedNameIsStoredAsTypedAndBecomesCurrent)
{
    const QString name = QStringLiteral("Вид 'А'");
    {
        TfrmEasyGuide guide(nullptr, 0);
        EXPECT_EQ(guide.windowTitle(), QStringLiteral("Справочник видов"));
        answerPrompt(name);
        guide.AddClick();
        EXPECT_EQ(guide.cdsGuide.FieldByName(QStringLiteral("NAME_VID")).AsString(), name);
        guide.ConfirmClick();
    }
    EXPECT_EQ(column(QStringLiteral("SELECT NAME_VID FROM IMUN_VID")), QStringList{name});
    // A zero difference means the new kind's code equals its own id.
    EXPECT_EQ(scalar(QStringLiteral("SELECT KOD_VID - IDV FROM IMUN_VID")).toInt(), 0);
    EXPECT_FALSE(db().inTransaction());
}

// Cancel has to take back an added row and a changed one together, leaving the table as it was
// when the window opened.
TEST_F(Editors, CancelUndoesRowsAddedAndEditsMadeSinceOpening)
{
    row(QStringLiteral("IMUN_IST")).set("ID_IST", 1).set("NAME_IST", "Россия").insert();
    // The row above was inserted with a fixed id, so the generator is moved up to 1; otherwise the
    // next id drawn from it could repeat that key.
    db().setGenerator(QStringLiteral("GEN_IMUN_IST_ID"), 1);
    {
        TfrmEasyGuide guide(nullptr, 3);
        answerPrompt(QStringLiteral("Индия"));
        guide.AddClick();
        // Adding makes the new row current, so the edit must first go back to record 1.
        ASSERT_TRUE(guide.cdsGuide.Locate(QStringLiteral("ID_IST"), 1));
        guide.cdsGuide.Edit();
        guide.cdsGuide.FieldByName(QStringLiteral("NAME_IST")).SetValue(QStringLiteral("РФ"));
        guide.cdsGuide.Post();
        // Leaving the prompt with "Отмена" adds nothing.
        whenModal<TfrmInputForm>([](TfrmInputForm *form) { form->reject(); });
        guide.AddClick();
        // Two rows: the renamed first one and "Индия". The rejected prompt added no third.
        EXPECT_EQ(guide.cdsGuide.RecordCount(), 2);
        guide.CancelClick();
    }
    EXPECT_EQ(column(QStringLiteral("SELECT NAME_IST FROM IMUN_IST")), QStringList{QStringLiteral("Россия")});
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(Editors, ComplexesBookShowsPlanningAndLeavesAComplexInUse)
{
    kind(1, QStringLiteral("V1"));
    complex(10, QStringLiteral("Корь"));
    complex(20, QStringLiteral("Свинка"));
    complex(30, QStringLiteral("Краснуха"));
    // This step is what puts complex 10 in use, and so what makes the database refuse its deletion
    // later on.
    step(101, 10, 1);
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE IMUN SET ISPLAN = 0 WHERE IDI = 20"));
    {
        TfrmEasyGuide guide(nullptr, 1);
        auto *model = guide.grdGuide->gridModel();
        const int plan = model->modelColumn(QStringLiteral("ISPLAN"));
        ASSERT_GE(plan, 0);
        ASSERT_TRUE(guide.cdsGuide.Locate(QStringLiteral("IDI"), 10));
        EXPECT_EQ(tooltipOfRow(guide.PlanColumn, guide.grdGuide, guide.cdsGuide, plan), QStringLiteral("Начальное планирование"));
        ASSERT_TRUE(guide.cdsGuide.Locate(QStringLiteral("IDI"), 20));
        EXPECT_EQ(tooltipOfRow(guide.PlanColumn, guide.grdGuide, guide.cdsGuide, plan), QStringLiteral("Простой комплекс"));
        // The value is chosen by its meaning.
        ASSERT_TRUE(guide.cdsGuide.Locate(QStringLiteral("IDI"), 30));
        const QModelIndex cell = guide.grdGuide->model()->index(guide.cdsGuide.RecNo() - 1, plan);
        // The editor is made by hand, outside the grid's own editing, so the unique_ptr frees it.
        // Being declared after the window, it is destroyed before the viewport that is its parent.
        std::unique_ptr<QWidget> editor(guide.PlanColumn->createEditor(guide.grdGuide->viewport(), {}, cell));
        auto *box = qobject_cast<QComboBox *>(editor.get());
        ASSERT_TRUE(box);
        box->setCurrentIndex(box->findText(QStringLiteral("Простой комплекс")));
        // Writes the chosen meaning back as the stored value: picking "Простой комплекс" for
        // complex 30 ends as ISPLAN = 0 in the table.
        guide.PlanColumn->setModelData(editor.get(), guide.grdGuide->model(), cell);
        ASSERT_TRUE(guide.cdsGuide.Locate(QStringLiteral("IDI"), 20));
        // Both deleted; the database refuses the complex with steps, quietly.
        guide.DeleteClick();
        ASSERT_TRUE(guide.cdsGuide.Locate(QStringLiteral("IDI"), 10));
        guide.DeleteClick();
        guide.ConfirmClick();
    }
    // Complex 20 is gone, 10 survives its refused deletion with ISPLAN still 1, and 30 keeps the
    // edit. One refusal therefore does not undo the other changes confirmed with it.
    EXPECT_EQ(column(QStringLiteral("SELECT IDI || ':' || ISPLAN FROM IMUN ORDER BY IDI")),
              (QStringList{QStringLiteral("10:1"), QStringLiteral("30:0")}));
}

TEST_F(Editors, PreparationsShowAndChooseTheirSource)
{
    row(QStringLiteral("IMUN_IST")).set("ID_IST", 1).set("NAME_IST", "Россия").insert();
    row(QStringLiteral("IMUN_IST")).set("ID_IST", 2).set("NAME_IST", "Индия").insert();
    row(QStringLiteral("IMUN_PREP")).set("IDPR", 1).set("NAME_PREP", "БЦЖ").set("ID_IST", 1).insert();
    {
        TfrmEasyGuide guide(nullptr, 2);
        EXPECT_EQ(guide.width(), 750);
        EXPECT_EQ(guide.cdsGuide.FieldByName(QStringLiteral("NAME_IST")).AsString(), QStringLiteral("Россия"));
        const int source = guide.grdGuide->gridModel()->modelColumn(QStringLiteral("NAME_IST"));
        const QModelIndex cell = guide.grdGuide->model()->index(0, source);
        // Here the delegate is fetched from the view by column, while the planning column is
        // reached through the window's own member.
        auto *delegate = guide.grdGuide->itemDelegateForColumn(source);
        std::unique_ptr<QWidget> editor(delegate->createEditor(guide.grdGuide->viewport(), {}, cell));
        auto *box = qobject_cast<QComboBox *>(editor.get());
        ASSERT_TRUE(box);
        box->setCurrentIndex(box->findText(QStringLiteral("Индия")));
        delegate->setModelData(editor.get(), guide.grdGuide->model(), cell);
        EXPECT_EQ(guide.cdsGuide.FieldByName(QStringLiteral("NAME_IST")).AsString(), QStringLiteral("Индия"));
        guide.ConfirmClick();
    }
    // The user picks a name, but the id goes into the preparation: "Индия" is stored as ID_IST =
    // 2.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ID_IST FROM IMUN_PREP")).toInt(), 2);
}

// Two infections and three complexes, of which only complex 30 is linked, and that to infection 2.
// On opening, infection 1 is current.
class InfectionWindow : public ImunDbTest
{
protected:
    void SetUp() override
    {
        ImunDbTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // inserts would run on a fixture that had failed to start.
        if (HasFatalFailure())
            return;
        infection(1, 1, QStringLiteral("Корь"));
        infection(2, 2, QStringLiteral("Паротит"));
        complex(10, QStringLiteral("АДС"));
        complex(20, QStringLiteral("Вакцина кори"));
        complex(30, QStringLiteral("Прочее"));
        row(QStringLiteral("IMUN_INF_IMN")).set("KOD_INF", 2).set("IDI", 30).insert();
        db().setGenerator(QStringLiteral("GEN_IMUN_INFECTION_ID"), 2);
    }
    // Gives the ids in the order the window lists them, reading by zero-based row instead of
    // stepping the current record.
    QStringList listed(TfrmInfection &w)
    {
        QStringList out;
        const int n = w.cdsComplex.RecordCount();
        const int idi = w.cdsComplex.FieldByName(QStringLiteral("IDI")).Index();
        for (int r = 0; r < n; ++r)
            out << w.cdsComplex.ValueAt(r, idi).toString();
        return out;
    }
};

TEST_F(InfectionWindow, DoubleClickLinksAndUnlinksAComplex)
{
    TfrmInfection w;
    // The window is shown so that the grid has laid out its cells: the double click is aimed at a
    // cell's rectangle.
    w.show();
    ASSERT_EQ(w.cdsInfection.FieldByName(QStringLiteral("NAME_INF")).AsString(), QStringLiteral("Корь"));
    // The complex linked to "Паротит" only is not listed.
    EXPECT_EQ(listed(w), (QStringList{QStringLiteral("10"), QStringLiteral("20")}));

    ASSERT_TRUE(w.cdsComplex.Locate(QStringLiteral("IDI"), 10));
    EXPECT_EQ(tooltipOfRow(w.LinkColumn, w.grdComplex, w.cdsComplex, 0), QStringLiteral("Не принадлежит"));
    doubleClickCurrentRow(w.grdComplex, w.cdsComplex);
    EXPECT_EQ(column(QStringLiteral("SELECT KOD_INF FROM IMUN_INF_IMN WHERE IDI = 10")), QStringList{QStringLiteral("1")});
    // The link must leave the same complex current, because both the tooltip check and the next
    // double click work on the current record.
    ASSERT_EQ(w.cdsComplex.FieldByName(QStringLiteral("IDI")).AsInteger(), 10);
    EXPECT_EQ(tooltipOfRow(w.LinkColumn, w.grdComplex, w.cdsComplex, 0), QStringLiteral("Принадлежит"));

    doubleClickCurrentRow(w.grdComplex, w.cdsComplex);
    EXPECT_TRUE(column(QStringLiteral("SELECT KOD_INF FROM IMUN_INF_IMN WHERE IDI = 10")).isEmpty());

    // On "Паротит" its own complex is listed as linked.
    ASSERT_TRUE(w.cdsInfection.Locate(QStringLiteral("ID_INF"), 2));
    // The list holds the infection's own complexes and those linked to none. Complex 10 is back
    // among the free ones after the second double click, and 30 now appears as its infection is
    // current.
    EXPECT_EQ(listed(w), (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
}

TEST_F(InfectionWindow, RefusedEditIsReportedAndDiscarded)
{
    TfrmInfection w;
    EXPECT_FALSE(w.acApply->isEnabled());
    w.cdsInfection.Edit();
    // Code 2 already belongs to "Паротит". Post only keeps the change in the dataset, which
    // enables acApply; the database refuses it when ApplyClick sends it.
    w.cdsInfection.FieldByName(QStringLiteral("KOD")).SetValue(2);   // the other infection's code
    w.cdsInfection.Post();
    EXPECT_TRUE(w.acApply->isEnabled());
    w.ApplyClick();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Произошла ошибка обновления данных. Возможно неверно указан код инфекции.")});
    // After the refusal no pending change is left and the row shows its old code 1 again, so the
    // apply action is disabled once more.
    EXPECT_EQ(w.cdsInfection.ChangeCount(), 0);
    EXPECT_EQ(w.cdsInfection.FieldByName(QStringLiteral("KOD")).AsInteger(), 1);
    EXPECT_FALSE(w.acApply->isEnabled());
    EXPECT_EQ(column(QStringLiteral("SELECT KOD FROM IMUN_INFECTION ORDER BY ID_INF")).join(','), QStringLiteral("1,2"));
}

TEST_F(InfectionWindow, AddedInfectionIsFoundByNameAndDeleteAsksFirst)
{
    TfrmInfection w;
    answerPrompt(QStringLiteral("Гепатит 'B'"));
    w.AddClick();
    EXPECT_EQ(w.cdsInfection.FieldByName(QStringLiteral("NAME_INF")).AsString(), QStringLiteral("Гепатит 'B'"));
    // SetUp has used codes 1 and 2, so the new infection gets 3.
    EXPECT_EQ(w.cdsInfection.FieldByName(QStringLiteral("KOD")).AsInteger(), 3);

    // The answer is queued before the click, as the question is asked inside DeleteClick. "No"
    // leaves all three rows, "Yes" leaves two.
    messages.queueAnswer(platform::ui::MessageButton::No);
    w.DeleteClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_INFECTION")), 3);
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    w.DeleteClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_INFECTION")), 2);
    // Two messages, one for each delete, so adding the infection reported nothing.
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(messages.records()[0].defaultButton, platform::ui::MessageButton::No);
}

TEST_F(Editors, IntervalsAreAddedOnlyWhereMissingAndKeptOnConfirm)
{
    for (int p = 1; p <= 3; ++p)
        row(QStringLiteral("IMUN_PREP")).set("IDPR", p).set("NAME_PREP", QStringLiteral("Препарат %1").arg(p)).insert();
    // Three preparations make 3 * 2 = 6 ordered pairs, and their interval rows exist without being
    // inserted here. Removing 1-3 leaves five, with only 1-2 for preparation 1.
    platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM IMUN_PERIOD WHERE IDP = 1 AND IDP2 = 3"));
    {
        TfrmPeriodSetting w;
        ASSERT_EQ(w.cdsPrep.FieldByName(QStringLiteral("IDPR")).AsInteger(), 1);
        EXPECT_EQ(w.cdsPeriod.RecordCount(), 1);
        w.AddPrepClick();
        EXPECT_EQ(w.cdsPeriod.RecordCount(), 2);
        // Nothing more once every pair exists.
        w.AddPrepClick();
        // The sixth row is counted while the window's transaction is still open; cancelling takes
        // it back to five below.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PERIOD")), 6);
        w.cdsPeriod.Edit();
        w.cdsPeriod.FieldByName(QStringLiteral("PERIOD")).SetValue(45);
        w.cdsPeriod.Post();
        w.cdsPrep.Next();   // moving on sends the edit inside the window's transaction
        w.CancelClick();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PERIOD")), 5);
    // No interval differs from 30, so the 45 already sent by moving to the next preparation was
    // rolled back too.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PERIOD WHERE PERIOD <> 30")), 0);
    {
        TfrmPeriodSetting w;
        w.cdsPeriod.Edit();
        w.cdsPeriod.FieldByName(QStringLiteral("PERIOD")).SetValue(45);
        w.cdsPeriod.Post();
        // No move to another record comes first this time: confirming must itself send the posted
        // edit before it commits.
        w.ConfirmClick();
    }
    EXPECT_EQ(column(QStringLiteral("SELECT IDP2 FROM IMUN_PERIOD WHERE PERIOD = 45 AND IDP = 1")), QStringList{QStringLiteral("2")});
    EXPECT_FALSE(db().inTransaction());
}

// Both client datasets draw on rsAll, and each takes the query text set at the moment it is
// opened. clVid keeps its two rows after the text is changed for clEi, which gets only the row
// with IDV = 2.
TEST_F(Editors, DataModuleDatasetsTakeTheQueryText)
{
    kind(1, QStringLiteral("V1"));
    kind(2, QStringLiteral("V2"));
    TImun_data data(*dm);
    // Constructing the module sets the global pointer to it.
    EXPECT_EQ(Imun_data, &data);
    data.rsAll.SetCommandText(QStringLiteral("select * from IMUN_VID order by IDV"));
    data.clVid.Open();
    data.rsAll.SetCommandText(QStringLiteral("select * from IMUN_VID where IDV = 2"));
    data.clEi.Open();
    EXPECT_EQ(data.clVid.RecordCount(), 2);
    EXPECT_EQ(data.clEi.RecordCount(), 1);
    EXPECT_EQ(data.dsVid.DataSet(), &data.clVid);
}

} // namespace
