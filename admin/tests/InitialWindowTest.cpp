// The initial-values window over a connected data module.
#include "core/testing/DatamodTest.h"
#include "platform/db/testing/ByHand.h"
#include "core/PasswordHash.h"

#include <QLineEdit>
#include <QPushButton>

#include "admin/TfmInitial.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

using platform::ui::MessageButton;

namespace {

// Drives the initial-values window through its widgets and actions, then checks three places: the
// widgets, the INITIAL row of user 0 and the options in the INI file. A test prepares stored data
// first, calls start(), and only then builds the window, so that the window loads what was
// prepared. The fixture offers two views of the row: the dataset of the data module, which
// includes unsaved edits, and a direct query of the table. Closing with unsaved bound edits raises
// a question, so such tests queue an answer before calling close().
class InitialWindowTest : public ConnectedDatamodTest
{
protected:
    // Holds pending edits too, so a value found here need not be in the table yet; use stored() to
    // check what was saved.
    platform::db::ClientDataSet *initial() { return dm->dataSet(QStringLiteral("cdsInitialValues")); }
    // Queries the table itself, past the dataset. The column name is pasted into the SQL text, so
    // pass a plain literal column name.
    QVariant stored(const QString &column)
    {
        return main().scalar(QStringLiteral("SELECT ") + column
                             + QStringLiteral(" FROM INITIAL WHERE USER_ID = 0"));
    }
    // Makes the row, then fills the columns that the window would otherwise set to 0 by itself.
    // With them stored, a newly opened window has no pending change: acExit is enabled and close()
    // asks nothing. Call it before start().
    void storeChecksAndWorkplace()
    {
        main().execute(QStringLiteral("EXECUTE PROCEDURE INITIAL_INS(0)"));
        platform::db::testing::byHand(main(), QStringLiteral(
            "UPDATE INITIAL SET CHECK_MEDCARD = 0, STAC_WORK_PLACE = 0, CH18 = 0 WHERE USER_ID = 0"));
    }
};

TEST_F(InitialWindowTest, FreshRowShowsEveryFieldEmpty)
{
    start();
    TfmInitial w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Начальные значения"));
    // findChildren() searches recursively, so it also returns the inner editors of date edits and
    // combo boxes. The parent checks skip those; the two loops below test such widgets by index
    // and by null date.
    for (QLineEdit *e : w.findChildren<QLineEdit *>()) {
        // OUR_STAC_HOSP_KOD has the column default 0.
        if (e != w.edOurStacHosp && !qobject_cast<QDateEdit *>(e->parentWidget())
            && !qobject_cast<QComboBox *>(e->parentWidget())) {
            EXPECT_TRUE(e->text().isEmpty()) << e->text().toStdString();
        }
    }
    for (QComboBox *c : {w.cbGender, w.cbDocument, w.cbLocality, w.cbCase, w.cbObr, w.cbDirectS,
                         w.cbStacHelpType})
        EXPECT_EQ(c->currentIndex(), -1);
    for (auto *d : {w.deDateVisit, w.deDateN, w.deDateK, w.deVisitsSel, w.deSmpSel, w.deDateAn})
        EXPECT_TRUE(d->isNull());
    EXPECT_FALSE(w.chAutoKod->isChecked());
    EXPECT_EQ(initial()->FieldByName(QStringLiteral("CHECK_MEDCARD")).Value(), QVariant(0));
    EXPECT_EQ(initial()->FieldByName(QStringLiteral("STAC_WORK_PLACE")).Value(), QVariant(0));
    // Setting those two counts as a change: the action waits for a save,
    // the page's own button still closes.
    EXPECT_FALSE(w.acExit->isEnabled());
    EXPECT_TRUE(w.bnExitPatient->isEnabled());
    EXPECT_FALSE(w.pcInitial->isTabVisible(w.pcInitial->indexOf(w.tsService)));
    // ADMIN (type 0, no rights row) has every right.
    EXPECT_TRUE(w.gbAnalyses->isEnabled());
    // Without the sections: the list, "ФИО", no port.
    EXPECT_TRUE(w.chListPatients->isChecked());
    EXPECT_FALSE(w.cbCurrentFind->isEnabled());
    EXPECT_EQ(w.cbCurrentFind->currentText(), QStringLiteral("ФИО"));
    EXPECT_EQ(w.lbComPort->text(), QStringLiteral("COM-порт: Не задан"));
    // The two zeros set on opening are still unsaved, so close() asks although the test edited
    // nothing.
    messages.queueAnswer(MessageButton::No);
    w.close();
}

TEST_F(InitialWindowTest, SaveWritesPlainValuesAndOptions)
{
    start();
    {
        TfmInitial w;
        w.cbGender->setCurrentText(QStringLiteral("Мужской"));
        w.cbObr->setCurrentIndex(1);
        // Qt emits activated() only for a user's choice, not for setCurrentIndex(), so the signal
        // is sent by hand to run whatever is connected to it.
        emit w.cbObr->activated(1);
        w.chAutoKod->setChecked(true);
        w.chCh18->setChecked(true);
        w.deDateVisit->setValue(QDate(2024, 3, 5));
        w.chListPatients->setChecked(false);
        w.cbCurrentFind->setCurrentIndex(2);
        w.chUseMicros->setChecked(true);
        w.acSave->trigger();
        EXPECT_TRUE(messages.records().empty());
    }
    EXPECT_EQ(stored(QStringLiteral("GENDER")).toString(), QStringLiteral("Мужской"));
    EXPECT_EQ(stored(QStringLiteral("OBR")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("AUTO_KOD")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("CH18")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("CHFULL")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("DATE_VISIT")).toDate(), QDate(2024, 3, 5));
    // A date left empty is saved as NULL, not as some default day.
    EXPECT_TRUE(stored(QStringLiteral("SMP_SEL_DATE")).isNull());
    auto ini = stat();
    // In these four reads the fallback differs from the expected value, so a key that was not
    // written fails the check. For example, COM_PortNumber falls back to -1 while 0 is expected.
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("VELLOR_START"), QStringLiteral("LIST_PATIENTS"), true));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("VELLOR_START"), QStringLiteral("CURRENT_FIND"), 0), 2);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MICROS"), QStringLiteral("COM_PortNumber"), -1), 0);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("MICROS"), QStringLiteral("USE_MICROS"), false));

    // Loading shows them again.
    TfmInitial again;
    EXPECT_EQ(again.cbGender->currentText(), QStringLiteral("Мужской"));
    EXPECT_EQ(again.cbObr->currentText(), QStringLiteral("Повторное"));
    EXPECT_TRUE(again.chAutoKod->isChecked());
    EXPECT_FALSE(again.chListPatients->isChecked());
    EXPECT_EQ(again.cbCurrentFind->currentIndex(), 2);
    EXPECT_TRUE(again.acExit->isEnabled()); // both columns are stored now
    again.acExit->trigger();
}

TEST_F(InitialWindowTest, FailedSaveStillWritesOptionsAndCloses)
{
    start();
    TfmInitial w;
    // Without show() the later isVisible() check would pass even if the save had not closed the
    // window.
    w.show();
    // The row disappears after the window has loaded it, so the save finds nothing to update and
    // reports an error.
    platform::db::testing::byHand(main(), QStringLiteral("DELETE FROM INITIAL WHERE USER_ID = 0"));
    w.cbCurrentFind->setCurrentIndex(3);
    w.acSave->trigger();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(stat().ReadInteger(QStringLiteral("VELLOR_START"), QStringLiteral("CURRENT_FIND"), 0), 3);
}

TEST_F(InitialWindowTest, CloseQuestionOnlyForBoundChanges)
{
    storeChecksAndWorkplace();
    start();
    {
        // A plain box alone asks nothing and keeps the stored value.
        TfmInitial w;
        w.chCh18->setChecked(true);
        w.close();
        EXPECT_TRUE(messages.records().empty());
        EXPECT_EQ(stored(QStringLiteral("CH18")).toInt(), 0);
    }
    struct Case { MessageButton answer; QString stored; };
    // The order matters: No must leave the column NULL, which toString() turns into an empty
    // string. If Yes ran first, the second round would start with "Сельская" already stored and
    // the selection would change nothing.
    for (const Case &c : {Case{MessageButton::No, QString()},
                          Case{MessageButton::Yes, QStringLiteral("Сельская")}}) {
        TfmInitial w;
        w.cbLocality->setCurrentText(QStringLiteral("Сельская"));
        EXPECT_FALSE(w.acExit->isEnabled());
        messages.queueAnswer(c.answer);
        w.close();
        // Records pile up over both rounds, so back() is the latest question; the assertion keeps
        // back() from being called on an empty list.
        ASSERT_FALSE(messages.records().empty());
        EXPECT_EQ(messages.records().back().text, QStringLiteral("Сохранить изменения ?"));
        EXPECT_EQ(messages.records().back().caption, QStringLiteral("Подтверждение"));
        EXPECT_EQ(stored(QStringLiteral("LOCALITY_NAME")).toString(), c.stored);
        // Either answer must end the edit, because the next window works on the same dataset.
        EXPECT_EQ(initial()->State(), platform::db::DataSetState::Browse);
    }
}

TEST_F(InitialWindowTest, CancelRestoresTheLoadedValues)
{
    storeChecksAndWorkplace();
    start();
    TfmInitial w;
    w.cbGender->setCurrentText(QStringLiteral("Женский"));
    w.chAutoKod->setChecked(true);
    EXPECT_FALSE(w.acExit->isEnabled());
    w.acCancel->trigger();
    // GENDER is NULL in the prepared row, so restoring it means no selection.
    EXPECT_EQ(w.cbGender->currentIndex(), -1);
    EXPECT_FALSE(w.chAutoKod->isChecked());
    EXPECT_TRUE(w.acExit->isEnabled());
    w.acExit->trigger();
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(InitialWindowTest, ClearPatientPage)
{
    storeChecksAndWorkplace();
    platform::db::testing::byHand(main(), QStringLiteral(
        "UPDATE INITIAL SET GENDER = 'Женский', REGION_KOD = 7, COMPANY_KOD = 3 WHERE USER_ID = 0"));
    start();
    TfmInitial w;
    EXPECT_EQ(w.edRegion->text(), QStringLiteral("7"));
    w.chAutoKod->setChecked(true);
    w.acClearPatient->trigger();
    EXPECT_EQ(w.cbGender->currentIndex(), -1);
    EXPECT_TRUE(w.edRegion->text().isEmpty());
    // Checked in the dataset, since the clearing has not been saved at this point.
    EXPECT_TRUE(initial()->FieldByName(QStringLiteral("COMPANY_KOD")).IsNull());
    EXPECT_FALSE(w.chAutoKod->isChecked());
    messages.queueAnswer(MessageButton::No);
    w.close();
}

TEST_F(InitialWindowTest, HospitalWorkplaceNeedsThePatientList)
{
    start();
    TfmInitial w;
    // click() emits clicked() as a user's press does, whereas setChecked() emits only toggled().
    w.chListPatients->click(); // unchecks: no workplace yet, no message
    EXPECT_FALSE(w.chListPatients->isChecked());
    w.chStacWorkPlace->click();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Сообщение"));
    EXPECT_TRUE(messages.records()[0].text.endsWith(
        QStringLiteral("\rавтоматически включается режим СПИСОК ПАЦИЕНТОВ.")));
    EXPECT_TRUE(w.chListPatients->isChecked());
    // With the workplace box now ticked, the same click is refused: a second message appears and
    // the list stays on.
    w.chListPatients->click();
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_TRUE(messages.records()[1].text.endsWith(
        QStringLiteral("\rотказ от режима СПИСОК ПАЦИЕНТОВ невозможен.")));
    EXPECT_TRUE(w.chListPatients->isChecked());
    messages.queueAnswer(MessageButton::No);
    w.close();
}

TEST_F(InitialWindowTest, FullDbfLookedForInTheBackupFolder)
{
    QTemporaryDir backup;
    // The backup folder is set before start(), and full.dbf is deliberately absent at first.
    platform::text::IniFile(QDir(home.path()).filePath(QStringLiteral("Vexa.INI")))
        .WriteString(QStringLiteral("BACKUP_Path"), QStringLiteral("DB_BACKUP_Path_TAB"), backup.path());
    start();
    TfmInitial w;
    const QString path = QDir(backup.path()).filePath(QStringLiteral("full.dbf"));
    w.chChFull->click();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Файл \"") + path + QStringLiteral("\" отсутствует!"));
    EXPECT_FALSE(w.chChFull->isChecked());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The refused click left the box unticked, so this one ticks it. An empty file is enough, and
    // the message count stays at 1.
    w.chChFull->click();
    EXPECT_TRUE(w.chChFull->isChecked());
    EXPECT_EQ(messages.records().size(), 1u);
    messages.queueAnswer(MessageButton::No);
    w.close();
}

TEST_F(InitialWindowTest, AmbulanceSwitchShowsTheProgramsStateWhenShown)
{
    start();
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE INITIAL SET SMP_ACTIVE = 0 WHERE USER_ID = 0"));
    // The update went past the dataset, so it is reopened to fetch the new value.
    initial()->Close();
    initial()->Open();
    // The flag is global and outlives the test, so it is put back at the end. The checks in the
    // loop are EXPECT, which do not return early and skip that.
    const bool saved = AmbulanceCallsActive;
    for (bool active : {true, false}) {
        SCOPED_TRACE(active);
        AmbulanceCallsActive = active;
        TfmInitial w;
        w.show();
        // The column holds 0 in both rounds, so a ticked box in the first round proves that the
        // program's flag wins over the stored value.
        EXPECT_EQ(w.chSmpActive->isChecked(), active);
        // Calls the handler directly, because trigger() does nothing while an action is disabled.
        w.acExitExecute();
    }
    AmbulanceCallsActive = saved;
}

TEST_F(InitialWindowTest, AnalysesNeedTheirRight)
{
    start();
    // Cleared before the window is built, as the group box is checked straight after construction,
    // without show().
    CurrentUser.LAB_ANAL_EDIT = false;
    TfmInitial w;
    EXPECT_FALSE(w.gbAnalyses->isEnabled());
    messages.queueAnswer(MessageButton::No);
    w.close();
}

TEST_F(InitialWindowTest, FailedPortChoiceShowsTheStatus)
{
    start();
    TfmInitial w;
    // Stands in for the port dialog: it fills device and number through the references and returns
    // true for an accepted choice. The device does not exist, so opening it fails.
    w.ChoosePortDialog = [](TfmInitial &, QString &device, int &number) {
        device = QStringLiteral("/nonexistent/ttyS99");
        number = 99;
        return true;
    };
    w.bnSelectPort->click();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Сообщение"));
    EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Error);
    // The label keeps the chosen device even though the port could not be opened.
    EXPECT_EQ(w.lbComPort->text(), QStringLiteral("COM-порт: /nonexistent/ttyS99"));
    EXPECT_TRUE(w.chUseMicros->isEnabled());
    messages.queueAnswer(MessageButton::No);
    w.close();
}

} // namespace
