// "Лечение Covid амбулаторно" over a connected data module: the two checks
// of a save, a row with only the date and the scheme written, the next row
// after a save, the delete question, Esc while adding, and a row the
// database refuses reported and kept in the panel.
#include "visits/TfmAmbCov.h"

#include "core/Registry.h"
#include "core/testing/DatamodTest.h"
#include "references/api/ReferenceLinks.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::MessageButton;

namespace {

// Drives the outpatient Covid injection dialog against a connected test database. open() seeds
// patient 1 with visit 10, makes both current in the data module, opens the visit's injections and
// shows the window; a test then presses the dialog's actions as a user would. What a save or
// delete did is judged from three places: the texts caught in messages, the state of the dialog's
// dataset and the rows counted in STAC_COVID. The window is kept in fm, so cov() and the window
// reference work only after open().
class AmbCovDialogTest : public ConnectedDatamodTest
{
protected:
    void TearDown() override
    {
        // The window goes first, as it was built over the data module the base fixture takes down.
        // The registry is cleared because a viewer link set by a test captures that test's locals
        // by reference, and they are gone by now.
        fm.reset();
        registry().Clear();
        ConnectedDatamodTest::TearDown();
    }
    // Patient 1's visit 10 current, with the injections in `rows`.
    TfmAmbCov &open(int rows = 0)
    {
        core::testing::PatientRow(main(), 1).name(QStringLiteral("Ковидов")).insert();
        core::testing::VisitRow(main(), 10, 1).handle(10).date(QDate(2024, 3, 1)).insert();
        // One row a day from 1 March with schemes S0, S1 and so on: open(2) gives S0 on 1 March
        // and S1 on 2 March, so no two rows are alike.
        for (int i = 0; i < rows; ++i)
            main().execute(QStringLiteral("INSERT INTO STAC_COVID (IDP, IDV, DATA_INJ, CODE_SH) VALUES (1, 10, ?, ?)"),
                           {QDate(2024, 3, 1 + i), QStringLiteral("S%1").arg(i)});
        start();
        // The order matters from here on: the patient is located in a freshly read set, his visits
        // are reopened and visit 10 located, and only then are the injections opened and the
        // window built.
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        EXPECT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
        dm->ReopenVisits(1, QString());
        EXPECT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), 10));
        TfmAmbCov::OpenVisitInjections(*dm);
        fm = std::make_unique<TfmAmbCov>(*dm);
        fm->show();
        fm->activateWindow();
        QApplication::processEvents();
        // Both are called by hand so that the enabled state the tests read does not depend on when
        // activation or an idle update arrives.
        fm->FormActivate();
        fm->UpdateActions();
        return *fm;
    }
    static void type(QLineEdit *edit, const QString &text)
    {
        // setText() does not emit textEdited in Qt, so the signal is sent by hand for handlers
        // that listen to user typing only.
        edit->setText(text);
        emit edit->textEdited(text);
    }
    // Counts in the database, not in the dataset, so a row still being inserted in the panel is
    // not included.
    int stored() { return count(QStringLiteral("SELECT COUNT(*) FROM STAC_COVID WHERE IDP = 1 AND IDV = 10")); }
    ClientDataSet &cov() { return *fm->DataSet(); }

    std::unique_ptr<TfmAmbCov> fm;
};

TEST_F(AmbCovDialogTest, ARowNeedsOnlyItsDateAndScheme)
{
    TfmAmbCov &w = open();
    EXPECT_FALSE(w.acEditP->isEnabled());
    EXPECT_FALSE(w.acDelP->isEnabled());
    w.acAddP->trigger();
    EXPECT_EQ(w.EditState, QStringLiteral("edit"));
    EXPECT_TRUE(w.PanelShown());
    EXPECT_TRUE(w.edWei->isEnabled());

    // Enter goes down the panel to the save button.
    for (auto [from, to] : {std::pair<QWidget *, QWidget *>{w.edRegnum, w.edEizm}, {w.edCol, w.edMark},
                            {w.edMark, w.bSave}}) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), to) << from->objectName().toStdString();
    }
    // Nothing is entered yet, and this press yields only the date message: the date is checked
    // first and its failure ends the save.
    w.acSave->trigger();
    // Three spaces count as no scheme, so the second press passes the date and stops at the
    // scheme.
    type(w.edShem, QStringLiteral("   "));
    w.dteDateInj->setValue(QDate(2024, 3, 5));
    w.acSave->trigger();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Не введена дата инъекции"), QStringLiteral("Нет схемы")}));
    EXPECT_EQ(messages.records().front().caption, platform::ui::kErrorCaption);
    EXPECT_EQ(cov().State(), DataSetState::Insert);
    EXPECT_EQ(stored(), 0);

    type(w.edShem, QStringLiteral("SCH1"));
    w.acSave->trigger();
    // IDH and REGNUM were never filled and have to be stored as null, not as empty text.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAC_COVID WHERE IDP = 1 AND IDV = 10 AND IDH IS NULL AND "
                                   "DATA_INJ = '2024-03-05' AND CODE_SH = 'SCH1' AND REGNUM IS NULL")),
              1);
    EXPECT_FALSE(w.PanelShown());
    EXPECT_EQ(w.EditState, QStringLiteral("browse"));
    EXPECT_FALSE(w.acAddP->isChecked());

    // One press starts the next row.
    w.acAddP->trigger();
    EXPECT_TRUE(w.PanelShown());
    EXPECT_EQ(cov().State(), DataSetState::Insert);
    // Esc while adding closes the dialog, writing nothing.
    QTest::keyClick(w.dteDateInj, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(stored(), 1);
    EXPECT_NE(cov().State(), DataSetState::Insert);
}

TEST_F(AmbCovDialogTest, PickersFillTheirFieldAndAViewerClosedWithoutAPickEmptiesIt)
{
    QStringList tables;
    QString code = QStringLiteral("2.1");
    // An empty code stands for a viewer closed without a pick; the table name is noted in both
    // cases.
    registry().SetLink(links::ReferenceViewer, [&](QWidget *, const QString &table) -> std::optional<PickedRow> {
        tables << table;
        if (code.isEmpty())
            return std::nullopt;
        return PickedRow{0, code, {}};
    });
    TfmAmbCov &w = open();
    w.acAddP->trigger();
    w.edShemDblClick();
    EXPECT_EQ(w.edShem->text(), code);
    w.edRegnumDblClick();
    w.edEizmDblClick();
    w.edMetodDblClick();
    EXPECT_EQ(tables, (QStringList{"V032", "N020", "V034", "LEK_PATH"}));
    code.clear();
    w.edShemDblClick();
    EXPECT_TRUE(w.edShem->text().isEmpty());
    // The panel's row is still being added.
    EXPECT_EQ(w.EditState, QStringLiteral("edit"));
    w.dteDateInj->setValue(QDate(2024, 3, 5));
    w.acSave->trigger();
    // The date is in place, so the only message shows that the closed viewer emptied the scheme
    // for the save too, not just on screen.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Нет схемы")});
}

TEST_F(AmbCovDialogTest, NoToTheDeleteQuestionKeepsTheRow)
{
    TfmAmbCov &w = open(2);
    EXPECT_TRUE(w.acDelP->isEnabled());
    // The answer is queued before the trigger, since the question is asked and answered inside it.
    messages.queueAnswer(MessageButton::No);
    w.acDelP->trigger();
    EXPECT_EQ(messages.records().back().text, QStringLiteral("Вы действительно хотите удалить этот препарат?"));
    EXPECT_EQ(messages.records().back().defaultButton, MessageButton::No);
    EXPECT_EQ(stored(), 2);
    // The table has no key: the row goes by its values.
    messages.queueAnswer(MessageButton::Yes);
    w.acDelP->trigger();
    EXPECT_EQ(stored(), 1);
}

TEST_F(AmbCovDialogTest, ARefusedRowIsReportedAndStaysInThePanel)
{
    // The exception has to exist before the trigger that names it. The trigger refuses only scheme
    // BAD, so the same panel can be saved later with another scheme.
    main().execute(QStringLiteral("CREATE EXCEPTION E_COV_REFUSED 'Схема запрещена'"));
    main().execute(QStringLiteral("CREATE TRIGGER T_COV_REFUSE FOR STAC_COVID BEFORE INSERT AS BEGIN "
                                  "IF (NEW.CODE_SH = 'BAD') THEN EXCEPTION E_COV_REFUSED; END"));
    TfmAmbCov &w = open();
    w.acAddP->trigger();
    w.dteDateInj->setValue(QDate(2024, 3, 5));
    type(w.edShem, QStringLiteral("BAD"));
    type(w.edDose, QStringLiteral("2.5"));
    w.acSave->trigger();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("Схема запрещена"))) << messages.texts().front().toStdString();
    EXPECT_EQ(stored(), 0);
    EXPECT_TRUE(w.PanelShown());
    EXPECT_EQ(w.EditState, QStringLiteral("edit"));
    EXPECT_EQ(cov().State(), DataSetState::Insert);
    EXPECT_EQ(w.edShem->text(), QStringLiteral("BAD"));

    // Put right, it is written.
    type(w.edShem, QStringLiteral("GOOD"));
    w.acSave->trigger();
    // The dose was typed before the refusal and not again, so 2.5 in the stored row proves the
    // panel's other values survived.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAC_COVID WHERE CODE_SH = 'GOOD' AND DOSE_INJ = 2.5 AND "
                                   "DATA_INJ = '2024-03-05'")),
              1);
}

} // namespace
