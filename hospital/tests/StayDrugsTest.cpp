// The stay card's drug lists driven headless: the patient's intolerances
// with the stay's save and cancel, the COVID injections written at once,
// and the save's question about an empty COVID block.
#include "hospital/TStacionarFM.h"
#include "hospital/tests/StayFixture.h"

#include "core/Registry.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace hospital;
using namespace hospital::testing;
using platform::ui::MessageButton;

namespace {

// Drives a live TStacionarFM through its actions, editors and grid, then compares the client data
// sets, the database tables and the recorded message boxes. The helpers open the card and enter
// rows the way a user would, by moving the focus and emitting edit signals. The message list is
// shared through a whole test and usually compared whole, so it is cleared between steps, and an
// answer is queued before the action that asks for it.
class StayDrugsTest : public StayTest
{
protected:
    // A patient with two stays and one stored intolerance; the card open
    // on the newest stay.
    std::unique_ptr<TStacionarFM> card()
    {
        addPatient(1);
        addStay(1, 1, d(1, 2, 2024), d(5, 2, 2024));
        addStay(2, 1, d(1, 3, 2024));
        row(QStringLiteral("DRUG_INTOLERANCE"))
            .set(QStringLiteral("ID_DRUG_INTOLERANCE"), 1)
            .set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("DRUG_NAME"), QStringLiteral("Анальгин"))
            .set(QStringLiteral("SIDE_EFFECT"), QStringLiteral("Отёк"))
            .insert();
        openPatient(1);
        auto fm = std::make_unique<TStacionarFM>();
        fm->show();
        fm->activateWindow();
        // typeCell and the focus checks read QApplication::focusWidget(), which is null unless a
        // window of the application is active. EXPECT is used because a fatal ASSERT cannot stand
        // in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(fm.get()));
        // QAction::trigger() does nothing on a disabled action, so the tests refresh the action
        // states by hand before relying on them.
        fm->updateActions();
        return fm;
    }
    ClientDataSet &intolerance() { return routines().Intolerance(); }
    ClientDataSet &cov() { return routines().Covid(); }
    // Counts the rows of the whole table, whichever patient or stay they belong to.
    int stored(const char *table) { return count(QStringLiteral("select count(*) from ") + QLatin1String(table)); }
    // Types into the grid's cell and leaves the grid for `next`.
    void typeCell(TStacionarFM &fm, int column, const QString &text, QWidget *next)
    {
        auto *grid = fm.dbgDrugIntolerance;
        // RecNo counts from 1 and model rows from 0: the second record is row 1.
        const QModelIndex cell = grid->model()->index(intolerance().RecNo() - 1, column);
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        // Opening the editor moves the focus into it, which is how it is found. A failed ASSERT
        // here leaves only this helper, and the calling test goes on.
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        editor->insert(text);
        // Losing the focus commits the editor's text and also counts as leaving the grid, which is
        // when the form decides whether a new row stays.
        next->setFocus();
    }
    void addCov(TStacionarFM &fm, const QDate &date, const QString &scheme, const QString &mark = {})
    {
        fm.updateActions();
        fm.acAddCov->trigger();
        fm.dteDateInj->setValue(date);
        fm.edShem->setText(scheme);
        // setText() emits textChanged but not textEdited, so the signal of real typing is sent by
        // hand.
        emit fm.edShem->textEdited(scheme);
        fm.edMark->setText(mark);
        emit fm.edMark->textEdited(mark);
        fm.bSaveCov->click();
    }
};

TEST_F(StayDrugsTest, IntolerancesFollowThePatientAndTheStaysSaveAndCancel)
{
    auto fm = card();
    EXPECT_EQ(intolerance().RecordCount(), 1);
    stays().Last();
    // The list belongs to the patient, so moving to the other stay must leave the same single row.
    EXPECT_EQ(intolerance().RecordCount(), 1);
    stays().First();
    EXPECT_FALSE(fm->acAddIntolerance->isEnabled());

    // A new row with only a side effect goes when the grid is left.
    fm->acEdit->trigger();
    fm->updateActions();
    ASSERT_TRUE(fm->acAddIntolerance->isEnabled());
    fm->acAddIntolerance->trigger();
    EXPECT_EQ(fm->IntoleranceGridState, 1);
    // Column 1 is the side effect and column 0 the drug name, so this row is left without a drug.
    typeCell(*fm, 1, QStringLiteral("Сыпь"), fm->edHospNumber);
    EXPECT_EQ(intolerance().RecordCount(), 1);
    EXPECT_EQ(fm->IntoleranceGridState, 0);
    EXPECT_TRUE(messages.texts().isEmpty());

    // A picked drug's name is cut to the column.
    const QString longName = QString(75, QLatin1Char('x'));
    // The name has 75 characters, five more than the 70 expected in the stored row.
    row(QStringLiteral("DRUGS"))
        .set(QStringLiteral("ID_DRUGS"), 5)
        .set(QStringLiteral("KOD_MINISTRY"), 500)
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Препарат"))
        .set(QStringLiteral("MNN_NAME_RUSSIAN"), longName)
        .set(QStringLiteral("FLAG_BK"), 0)
        .insert();
    // Stands in for the drug picker and leaves cdsDrugs filtered to the picked row. The returned
    // text differs from MNN_NAME_RUSSIAN, so the check of the stored name shows which of the two
    // the form took.
    registry().RegisterPicker(QStringLiteral("DRUG_KOD"), [this](QWidget *) {
        ClientDataSet *drugs = dm->dataSet(QStringLiteral("cdsDrugs"));
        drugs->Close();
        drugs->Open();
        drugs->SetFilter(QStringLiteral("KOD_MINISTRY = 500"));
        drugs->SetFiltered(true);
        return std::optional<PickedRow>(PickedRow{5, QStringLiteral("500"), QStringLiteral("Препарат")});
    });
    fm->updateActions();
    fm->acAddIntolerance->trigger();
    QTest::keyClick(fm->dbgDrugIntolerance, Qt::Key_F3);
    // The form has to lift the filter that the picker left on the shared data set.
    EXPECT_FALSE(dm->dataSet(QStringLiteral("cdsDrugs"))->Filtered());
    // The picker captured this fixture, so an empty function replaces it once it has been used.
    registry().RegisterPicker(QStringLiteral("DRUG_KOD"), {});
    typeCell(*fm, 1, QStringLiteral("Шок"), fm->edHospNumber);
    // With a drug name the row survives leaving the grid, but so far only in the client data set:
    // two records there, one in the table.
    EXPECT_EQ(intolerance().RecordCount(), 2);
    EXPECT_EQ(stored("DRUG_INTOLERANCE"), 1);

    // The stay's cancel stores the new row; a delete is stored at once.
    fm->acCancel->trigger();
    // Leaving out id 1, the row card() inserted, makes the query return the new one.
    EXPECT_EQ(scalar(QStringLiteral("select DRUG_NAME from DRUG_INTOLERANCE where ID_DRUG_INTOLERANCE <> 1")),
              QVariant(longName.left(70)));
    fm->acEdit->trigger();
    fm->updateActions();
    // The delete acts on the current record, so the cursor is placed first. The row with the long
    // name is the one that remains.
    ASSERT_TRUE(intolerance().Locate(QStringLiteral("DRUG_NAME"), QStringLiteral("Анальгин")));
    fm->acDelIntolerance->trigger();
    EXPECT_EQ(stored("DRUG_INTOLERANCE"), 1);
    // Cancelling the stay does not bring the deleted row back.
    fm->acCancel->trigger();
    EXPECT_EQ(stored("DRUG_INTOLERANCE"), 1);
    EXPECT_TRUE(messages.texts().isEmpty());

    // The stay's save stores an added row.
    fm->acEdit->trigger();
    fm->updateActions();
    fm->acAddIntolerance->trigger();
    typeCell(*fm, 0, QStringLiteral("Пенициллин"), fm->edHospNumber);
    fillStay(d(1, 3, 2024));
    fm->acSave->trigger();
    EXPECT_EQ(fm->result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("select count(*) from DRUG_INTOLERANCE where DRUG_NAME = 'Пенициллин' and "
                                   "PATIENT_ID = 1")),
              1);
}

TEST_F(StayDrugsTest, CovidRowsAreCheckedAndWrittenAtOnce)
{
    auto fm = card();
    fm->acEdit->trigger();
    fm->updateActions();
    // Starting on another tab makes the later tsCov check show that the form switched there
    // itself.
    fm->pgcStac->setCurrentWidget(fm->tsRegData);

    fm->acAddCov->trigger();
    ASSERT_TRUE(!fm->pnlEdit->isHidden());
    EXPECT_TRUE(fm->acAddCov->isChecked());
    // Date and scheme are both missing, yet only the date is reported: the checks stop at the
    // first failure.
    fm->bSaveCov->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не введена дата инъекции")});
    EXPECT_EQ(fm->pgcStac->currentWidget(), fm->tsCov);
    // An editor with a focus proxy hands the focus on, so the proxy is compared when there is one.
    EXPECT_EQ(QApplication::focusWidget(), fm->dteDateInj->focusProxy() ? fm->dteDateInj->focusProxy()
                                                                         : static_cast<QWidget *>(fm->dteDateInj));
    messages.clear();
    fm->dteDateInj->setValue(d(2, 3, 2024));
    // A scheme of spaces alone counts as missing.
    fm->edShem->setText(QStringLiteral("   "));
    fm->bSaveCov->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Нет схемы")});
    EXPECT_EQ(QApplication::focusWidget(), fm->edShem);
    messages.clear();
    EXPECT_EQ(stored("STAC_COVID"), 0);
    fm->bCancelCov->click();
    EXPECT_TRUE(cov().IsEmpty());
    EXPECT_FALSE(!fm->pnlEdit->isHidden());
    EXPECT_FALSE(fm->acAddCov->isChecked());

    // Two equal rows: stored at once, the panel closed; one of them deleted.
    addCov(*fm, d(2, 3, 2024), QStringLiteral("sh1"));
    EXPECT_FALSE(!fm->pnlEdit->isHidden());
    addCov(*fm, d(2, 3, 2024), QStringLiteral("sh1"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from STAC_COVID where IDH = 2 and IDP = 1 and CODE_SH = 'sh1'")), 2);
    fm->updateActions();
    messages.queueAnswer(MessageButton::No);
    fm->acDelCov->trigger();
    // Only one of two rows with equal date and scheme may go, so the delete cannot pick its row by
    // those values.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Вы действительно хотите удалить этот препарат?"));
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    EXPECT_EQ(stored("STAC_COVID"), 2);
    messages.queueAnswer(MessageButton::Yes);
    fm->acDelCov->trigger();
    EXPECT_EQ(stored("STAC_COVID"), 1);
    EXPECT_EQ(cov().RecordCount(), 1);
    messages.clear();

    // A write the database refuses: the box, the panel still open with the entries.
    db().execute(QStringLiteral("create exception E_TEST_COVID 'refused'"));
    // Only the mark BAD is refused, so the trigger can stay in place for the corrected retry.
    db().execute(QStringLiteral("create trigger TEST_COVID_BI for STAC_COVID active before insert position 0 as "
                                "begin if (new.COD_MARK = 'BAD') then exception E_TEST_COVID; end"));
    addCov(*fm, d(3, 3, 2024), QStringLiteral("sh2"), QStringLiteral("BAD"));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Error);
    messages.clear();
    EXPECT_TRUE(!fm->pnlEdit->isHidden());
    EXPECT_TRUE(fm->acAddCov->isChecked());
    EXPECT_EQ(fm->edShem->text(), QStringLiteral("sh2"));
    EXPECT_EQ(stored("STAC_COVID"), 1);
    // Only the mark changes before the retry. Ending at two rows, in the table and in the data
    // set, shows that the refused attempt left no extra record.
    fm->edMark->setText(QStringLiteral("OK"));
    emit fm->edMark->textEdited(QStringLiteral("OK"));
    fm->bSaveCov->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(stored("STAC_COVID"), 2);
    EXPECT_EQ(cov().RecordCount(), 2);
}

TEST_F(StayDrugsTest, TheSaveAsksForAnAdultsEmptyCovidBlock)
{
    addPatient(1);
    openPatient(1);
    const QString question = QStringLiteral("Блок Ковид не заполнен. Будете заполнять?");
    // The main diagnosis is U07.1 in both passes; with Z34.0 as the accompanying one the save goes
    // through without the question.
    for (const auto &[accompanying, asked] : {std::pair{"", true}, {"Z34.0", false}}) {
        SCOPED_TRACE(accompanying);
        auto fm = std::make_unique<TStacionarFM>();
        fm->show();
        fm->updateActions();
        fm->acAdd->trigger();
        fillStay(d(1, 3, 2024));
        set("MKB_MAIN", QStringLiteral("U07.1"));
        set("MKB_ACC1", QString::fromLatin1(accompanying));
        if (asked)
            messages.queueAnswer(MessageButton::Yes);
        fm->acSave->trigger();
        if (asked) {
            EXPECT_EQ(messages.texts(), QStringList{question});
            EXPECT_EQ(fm->pgcStac->currentWidget(), fm->tsCov);
            EXPECT_TRUE(!fm->pnlEdit->isHidden());
            // Yes halts the save: a COVID row already tied to the stay's IDH waits in the panel,
            // while STACIONAR is still empty.
            EXPECT_EQ(cov().State(), platform::db::DataSetState::Insert);
            EXPECT_EQ(cov().FieldByName(QStringLiteral("IDH")).Value(), get("IDH"));
            EXPECT_EQ(stored("STACIONAR"), 0);
            // The COVID entry is dropped before the stay it belongs to. Nothing is stored in this
            // pass, which the next one needs to count exactly one stay.
            fm->bCancelCov->click();
            fm->acCancel->trigger();
        } else {
            EXPECT_TRUE(messages.texts().isEmpty());
            EXPECT_EQ(stored("STACIONAR"), 1);
        }
        messages.clear();
    }
}

} // namespace
