// The tariff windows opened as the main window's commands open them: the
// entry panel, its rights and keys, the speciality and service checks, the
// load's questions and refusals, the clinic fill, the availability tariff,
// the KSG rates and groups.
#include "references/TariffOpeners.h"
#include "references/TariffRoutines.h"
#include "references/TfmKSG.h"
#include "references/TfmStandartOpeners.h"
#include "references/TfmTarDost.h"
#include "references/TfmTarif.h"
#include "references/tests/DbfFixture.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/WritePermit.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/testing/ByHand.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using platform::ui::MessageButton;
using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

namespace {

// Windows are built and driven here as a user would: rights and clinic codes are set, the dataset
// is opened, the window is shown, then actions, keys and clicks are sent to it. Dialogs the code
// raises are answered from queues in messages, which also records their texts, so nothing waits
// for a person. Results are read from the database rather than from the window. Clinic codes and
// user rights are globals and have to be in place before a window is built.
class TariffWindowTest : public ReferencesDbTest
{
protected:
    // With the hospital's code at 0 the windows fall back to the current clinic, 26. The import
    // test sets the hospital's code to 31 and gets that one instead.
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        HospitalLpuCode = 0;
        CurrentLpuCode = 26;
    }
    // The two codes are globals of the process, so they are put back to zero before the base
    // fixture goes, or the next test would inherit them.
    void TearDown() override
    {
        HospitalLpuCode = 0;
        CurrentLpuCode = 0;
        ReferencesDbTest::TearDown();
    }
    // The window shown and active, as its opener leaves it.
    template <class Window>
    std::unique_ptr<Window> shown()
    {
        auto fm = std::make_unique<Window>();
        fm->show();
        fm->activateWindow();
        // Focus checks through QApplication::focusWidget() give null while no window is active, so
        // the wait is needed before keys are sent. It is an EXPECT because an ASSERT returns
        // without a value and cannot stand in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(fm.get()));
        return fm;
    }
    // Sends a single key to a given field after moving the focus there, for keys that act on a
    // field, such as F3 and Enter, rather than put text into it.
    static void press(QWidget *w, int key)
    {
        w->setFocus();
        QTest::keyClick(w, Qt::Key(key));
    }
    QTemporaryDir dir;
};

// The key is drawn when the panel opens, not on saving. From 9 the first Add takes 10, which is
// lost when the panel is dropped, and the second takes 11, which is the key saved.
TEST_F(TariffWindowTest, CareTariffAddTakesTheNextKeyAndSavesAnEmptyVidpaAsZero)
{
    // The window works on a dataset that is already open; in the program the opener does this
    // before showing it.
    dm->dataSet(QStringLiteral("FcdsTarif"))->Open();
    db().setGenerator(QStringLiteral("GEN_TARIF_ID"), 9);
    auto fm = shown<TfmTarif>();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    ASSERT_EQ(fm->Panel(), TariffWindow::PanelState::Adding);
    // While a row is being entered, leaving and moving in the grid are both blocked, as either
    // would take the dataset away from the pending row.
    EXPECT_FALSE(fm->acExit->isEnabled());
    EXPECT_FALSE(fm->Grid()->isEnabled());
    typeText(fm->LineEdit(QStringLiteral("OTD")), QStringLiteral("12"));
    // A department alone does not allow saving; the price is needed too. The button follows the
    // typing, so it is checked after each of the two fields.
    EXPECT_FALSE(fm->btSave->isEnabled());
    typeText(fm->LineEdit(QStringLiteral("PRICE")), QStringLiteral("250.75"));
    ASSERT_TRUE(fm->btSave->isEnabled());

    // The panel keeps the window open.
    fm->reject();
    EXPECT_TRUE(fm->isVisible());
    // The first reject closes only the panel and throws the row away, which is why the table is
    // still empty and the window still visible.
    EXPECT_EQ(fm->Panel(), TariffWindow::PanelState::Hidden);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARIF")), 0);

    triggerAction(fm.get(), QStringLiteral("acAdd"));
    typeText(fm->LineEdit(QStringLiteral("OTD")), QStringLiteral("12"));
    typeText(fm->LineEdit(QStringLiteral("PRICE")), QStringLiteral("250.75"));
    fm->btSave->click();
    EXPECT_EQ(fm->Panel(), TariffWindow::PanelState::Hidden);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ID || ':' || OTD || ':' || VIDPA || ':' || PRICE FROM TARIF")).toString(),
              QStringLiteral("11:12:0:250.75"));
}

// Add works as a switch: the second trigger closes the panel again. It has to cancel the inserted
// row, not merely hide the fields.
TEST_F(TariffWindowTest, SwitchingAddOffDropsThePendingRowSoALaterSaveDoesNotSendIt)
{
    dm->dataSet(QStringLiteral("FcdsTarif"))->Open();
    auto fm = shown<TfmTarif>();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    typeText(fm->LineEdit(QStringLiteral("OTD")), QStringLiteral("3"));
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    EXPECT_EQ(fm->Panel(), TariffWindow::PanelState::Hidden);
    EXPECT_TRUE(fm->DataSet()->IsEmpty());
    // An empty list is not proof enough, since a client dataset also keeps a log of changes to
    // send. With no change left there, a later save has nothing of the dropped row to write.
    EXPECT_EQ(fm->DataSet()->ChangeCount(), 0);
}

// The code is checked at two places: on Enter in its own field, and again when MKB is left. The
// second catches a wrong code that the user got past by going to another field.
TEST_F(TariffWindowTest, AMissingSpecialityIsRefusedAndLeavingMkbLeadsBackToIt)
{
    dm->dataSet(QStringLiteral("FcdsTarif"))->Open();
    auto fm = shown<TfmTarif>();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    QLineEdit *spec = fm->LineEdit(QStringLiteral("SPEC"));
    typeText(spec, QStringLiteral("777"));
    QTest::keyClick(spec, Qt::Key_Return);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Код специальности отсутствует в справочнике специальностей")});
    EXPECT_EQ(QApplication::focusWidget(), spec);

    messages.clear();
    QLineEdit *mkb = fm->LineEdit(QStringLiteral("MKB1"));
    // Coming into MKB by another window's leave is no leaving of "Спец.".
    mkb->setFocus(Qt::ActiveWindowFocusReason);
    // The mouse reason makes this a real leaving of MKB, in contrast to the window-activation
    // reason above. The check must send the focus back to the speciality and not let it rest in
    // the price.
    fm->LineEdit(QStringLiteral("PRICE"))->setFocus(Qt::MouseFocusReason);
    // Lets the event loop run, so that a focus change put off until after the current event has
    // taken place before it is checked.
    QTest::qWait(10);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Код специальности отсутствует в справочнике специальностей")});
    EXPECT_EQ(QApplication::focusWidget(), spec);
}

// "Сохранить" clicked with an unknown speciality in the panel: the refused
// leave keeps the focus and stops the click, so the row is not saved and the
// refusal is said once.
TEST_F(TariffWindowTest, AClickOnSaveThatAnUnknownCodeRefusesToLeaveForIsNoSave)
{
    dm->dataSet(QStringLiteral("FcdsTarif"))->Open();
    auto fm = shown<TfmTarif>();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    typeText(fm->LineEdit(QStringLiteral("OTD")), QStringLiteral("12"));
    typeText(fm->LineEdit(QStringLiteral("PRICE")), QStringLiteral("250.75"));
    QLineEdit *spec = fm->LineEdit(QStringLiteral("SPEC"));
    typeText(spec, QStringLiteral("777"));
    // Without the focus in the speciality field the click would have nothing to leave and would
    // test an ordinary save.
    ASSERT_TRUE(spec->hasFocus());
    ASSERT_TRUE(fm->btSave->isEnabled());
    QTest::mouseClick(fm->btSave, Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Код специальности отсутствует в справочнике специальностей")});
    EXPECT_EQ(QApplication::focusWidget(), spec);
    // The panel stays open with what was typed, so the user has only the code to correct.
    EXPECT_EQ(fm->Panel(), TariffWindow::PanelState::Adding);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARIF")), 0);

    // The next click, the code corrected, saves.
    messages.clear();
    // An empty speciality is allowed; only a code that is not in the reference is refused.
    // Clearing the field is therefore enough for the same click to save.
    spec->clear();
    QTest::mouseClick(fm->btSave, Qt::LeftButton);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(fm->Panel(), TariffWindow::PanelState::Hidden);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARIF")), 1);
}

// F3 in the speciality field is tied to the IZVE_EDIT right, and the right is looked at when the
// key is pressed: it is switched on below with the same window and panel still open.
TEST_F(TariffWindowTest, TheSpecialityPickerOpensOnlyForTheNoticesRight)
{
    dm->dataSet(QStringLiteral("FcdsTarif"))->Open();
    CurrentUser.IZVE_EDIT = false;
    auto fm = shown<TfmTarif>();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    // Without the right F3 opens nothing (a modal picker would hold the test).
    press(fm->LineEdit(QStringLiteral("SPEC")), Qt::Key_F3);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), fm->LineEdit(QStringLiteral("SPEC")));

    CurrentUser.IZVE_EDIT = true;
    bool opened = false;
    // Has to be set before the key is sent. The picker runs modally inside press(), which returns
    // only when the hook has closed it.
    platform::ui::testkit::whenModal<QDialog>([&](QDialog *picker) {
        opened = picker->windowTitle() == QStringLiteral("Специальности врачей");
        picker->reject();
    });
    press(fm->LineEdit(QStringLiteral("SPEC")), Qt::Key_F3);
    EXPECT_TRUE(opened);
    // The focus goes on to the price even though the picker was rejected. The window's own
    // focusWidget() is asked, which holds whether or not the window has become active again after
    // the dialog.
    EXPECT_EQ(fm->focusWidget(), fm->LineEdit(QStringLiteral("PRICE")));
}

// The right is taken away before the window is built. Showing rows and leaving must still work, so
// the exit action is checked apart from the five that change data.
TEST_F(TariffWindowTest, WithoutTheReferenceRightTheStandardTariffsAreOnlyShown)
{
    row(QStringLiteral("TARIFST")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), QStringLiteral("S1")).insert();
    CurrentUser.REF_REGISTER_EDIT = false;
    dm->dataSet(QStringLiteral("FcdsTarifst"))->Open();
    auto fm = shown<TfmTarifst>();
    for (QAction *a : {fm->acAdd, fm->acEdit, fm->acDel, fm->acImport, fm->acExcel})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(fm->acExit->isEnabled());
    // Calling the handler directly goes round the disabled action. The panel must stay hidden, so
    // the handler checks the right for itself.
    fm->acAddExecute();
    EXPECT_EQ(fm->Panel(), TariffWindow::PanelState::Hidden);
    fm->acExit->trigger();
    EXPECT_FALSE(fm->isVisible());
}

// The window can be asked to go through close() and through done(), and both must be held back
// while the panel is open. Once Cancel has closed the panel, the same close() succeeds.
TEST_F(TariffWindowTest, StandardTariffsWindowStaysWhileThePanelIsOpen)
{
    dm->dataSet(QStringLiteral("FcdsTarifst"))->Open();
    auto fm = shown<TfmTarifst>();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    EXPECT_FALSE(fm->btSave->isEnabled());
    // Blanks do not count as a code, so three spaces must leave the save button as disabled as an
    // empty field.
    typeText(fm->LineEdit(QStringLiteral("KOD")), QStringLiteral("   "));
    EXPECT_FALSE(fm->btSave->isEnabled());
    EXPECT_FALSE(fm->acExit->isEnabled());
    fm->close();
    EXPECT_TRUE(fm->isVisible());
    fm->done(QDialog::Rejected);
    EXPECT_TRUE(fm->isVisible());
    fm->acCancelExecute();
    fm->close();
    EXPECT_FALSE(fm->isVisible());
}

// Loading takes two steps. Import shows the parameters and enables the load; only then can a file
// be chosen. An attempt uses the arming up, so the next load has to begin with Import again.
TEST_F(TariffWindowTest, ImportArmsTheLoadWithTheClinicAndTheYearsFirstDay)
{
    // Set before the window is built because the clinic field is filled on opening. It wins over
    // the current clinic 26 that the fixture sets.
    HospitalLpuCode = 31;
    dm->dataSet(QStringLiteral("FcdsTarifst"))->Open();
    auto fm = shown<TfmTarifst>();
    EXPECT_FALSE(fm->acExcel->isEnabled());
    EXPECT_EQ(fm->edLpu->text(), QStringLiteral("31"));
    EXPECT_EQ(fm->dtStart->value().toDate(), QDate(QDate::currentDate().year(), 1, 1));
    triggerAction(fm.get(), QStringLiteral("acImport"));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Проверьте дату, с которой брать тарифы, и код ЛПУ, \rа затем нажмите кнопку "
                                         "\"Загрузить\"")});
    EXPECT_TRUE(fm->acExcel->isEnabled());
    EXPECT_TRUE(fm->ParamsShown());

    // A file of another name loads nothing and disarms the load.
    const QString other = writeDbf(dir.path(), QStringLiteral("OTHER.DBF"), {QStringLiteral("LPU;C;5;0")}, {});
    messages.clear();
    // Queued answers stand in for the file dialog, so the path must be waiting before the action
    // is triggered.
    messages.queueFile(other);
    triggerAction(fm.get(), QStringLiteral("acExcel"));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_FALSE(fm->acExcel->isEnabled());
    // The wrong file brings no message; the hidden parameters and the disabled action are the only
    // signs that the attempt is over.
    EXPECT_FALSE(fm->ParamsShown());
}

const QStringList kServices = {QStringLiteral("COD_USL;C;25;0"), QStringLiteral("DAT;D;8;0"),
                               QStringLiteral("PRICE;N;12;2"),   QStringLiteral("MTR_PRICE;N;12;2"),
                               QStringLiteral("LPUREF;C;5;0"),   QStringLiteral("OKATO_MP;C;10;0"),
                               QStringLiteral("KOD_TAR;N;5;0"),  QStringLiteral("BASE_PRICE;N;12;2")};

// Opening already changes data: the row without a clinic gets 26, the row of clinic 31 is left
// alone. That filled row is then what makes appending for 26 impossible.
TEST_F(TariffWindowTest, ServiceTariffsOpenWithTheClinicFilledAndAnswerNoIsRefusedWhenItHasRows)
{
    row(QStringLiteral("TARIFUSL")).set(QStringLiteral("ID"), 1).set(QStringLiteral("COD_USL"), QStringLiteral("A")).insert();
    row(QStringLiteral("TARIFUSL"))
        .set(QStringLiteral("ID"), 2)
        .set(QStringLiteral("COD_USL"), QStringLiteral("B"))
        .set(QStringLiteral("LPU"), 31)
        .insert();
    // Mode 1 puts the shared window over TARIFUSL. It has to run before the window is built,
    // because the window takes its table and key procedure from the mode.
    PrepareServiceTariffs(1);
    auto fm = shown<TfmTarifusl>();
    EXPECT_EQ(fm->Kind().keyProcedure, QStringLiteral("TARIFUSL_GEN_ID"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARIFUSL WHERE COD_USL = 'A' AND LPU = 26")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARIFUSL WHERE COD_USL = 'B' AND LPU = 31")), 1);

    // The record is dated today because the load starts from the first day of the current year; a
    // fixed date would fall out of range in a later year.
    const QString path = writeDbf(dir.path(), QStringLiteral("PRSKCENA.DBF"), kServices,
                                  {{{QStringLiteral("COD_USL"), QStringLiteral("C")},
                                    {QStringLiteral("LPUREF"), QStringLiteral("0026")},
                                    {QStringLiteral("DAT"), QDate::currentDate()}}});
    triggerAction(fm.get(), QStringLiteral("acImport"));
    // Drops the hint shown by Import, so that the counts below cover only what the load itself
    // says.
    messages.clear();
    messages.queueFile(path);
    messages.queueAnswer(MessageButton::No);
    triggerAction(fm.get(), QStringLiteral("acExcel"));
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts()[0],
              QStringLiteral("Заменить справочник?\n\nПри ответе \"Нет\" тарифы данного ЛПУ будут добавлены"));
    // The question defaults to No, the answer that deletes nothing. The records also include the
    // file dialog, so the question is number 1 there while it is number 0 among the texts.
    EXPECT_EQ(messages.records()[1].defaultButton, MessageButton::No); // after the file chooser
    EXPECT_EQ(messages.texts()[1], QStringLiteral("В справочнике уже есть тарифы с таким кодом ЛПУ\rДобавление невозможно!"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARIFUSL")), 2);

    // Yes replaces the table and restarts the keys.
    triggerAction(fm.get(), QStringLiteral("acImport"));
    messages.clear();
    messages.queueFile(path);
    messages.queueAnswer(MessageButton::Yes);
    triggerAction(fm.get(), QStringLiteral("acExcel"));
    EXPECT_EQ(messages.texts().size(), 1);
    // Both old rows are gone and the new one has key 1, so replacing removed the other clinic's
    // rows as well and restarted the numbering.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(ID || ':' || COD_USL) FROM TARIFUSL")).toString(), QStringLiteral("1:C"));
    // The open window must show the new contents without being reopened, so its dataset was read
    // again after the load.
    EXPECT_EQ(fm->DataSet()->RecordCount(), 1);
}

// The field holds a digit and a Cyrillic letter. No answer to the replace question is queued, and
// the refusal is the only text expected, so the clinic is checked before the user is asked
// anything.
TEST_F(TariffWindowTest, ANonNumericClinicCodeStopsTheServiceLoadBeforeTheQuestion)
{
    PrepareServiceTariffs(1);
    auto fm = shown<TfmTarifusl>();
    triggerAction(fm.get(), QStringLiteral("acImport"));
    fm->edLpu->setText(QStringLiteral("2б"));
    messages.clear();
    messages.queueFile(writeDbf(dir.path(), QStringLiteral("PRSKCENA.DBF"), kServices, {}));
    triggerAction(fm.get(), QStringLiteral("acExcel"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Код ЛПУ должен быть целым числом")});
}

// Mode 2 uses the same window over TARIFONK. Saving draws 71 from that table's own generator,
// which was put to 70. The base price has no field at all, while the other two fields exist but
// cannot be used.
TEST_F(TariffWindowTest, MrtTariffsTakeTheirOwnKeysAndOfferNoBasePriceOkatoOrTariffCode)
{
    db().setGenerator(QStringLiteral("GEN_TARIFONK_ID"), 70);
    PrepareServiceTariffs(2);
    EXPECT_EQ(TariffServicesMode, 2);
    auto fm = shown<TfmTarifusl>();
    EXPECT_EQ(fm->Edit(QStringLiteral("BASE_PRICE")), nullptr);
    EXPECT_FALSE(fm->Edit(QStringLiteral("OKATO_MP"))->isEnabled());
    EXPECT_FALSE(fm->Edit(QStringLiteral("KOD_TAR"))->isEnabled());
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    // A new row starts with today's date, which is why only the code and the price need to be
    // typed.
    EXPECT_EQ(fm->DataSet()->FieldByName(QStringLiteral("DAT")).Value().toDate(), QDate::currentDate());
    typeText(fm->LineEdit(QStringLiteral("COD_USL")), QStringLiteral("M1"));
    typeText(fm->LineEdit(QStringLiteral("PRICE")), QStringLiteral("5"));
    fm->acSaveExecute();
    // In SQL a concatenation with null is null, so getting "[]" proves that OKATO_MP was saved as
    // empty text and not left null.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ID || ':' || COD_USL || ':[' || OKATO_MP || ']' FROM TARIFONK")).toString(),
              QStringLiteral("71:M1:[]"));
    fm->reject();
    // Goes back to the first mode after a save in the second; the count shows that the row went
    // into TARIFONK alone.
    PrepareServiceTariffs(1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARIFUSL")), 0);
}

// An empty code is let through and Enter moves on to the date. Only a code that was typed and is
// not in the reference is refused, and then the focus stays for correction.
TEST_F(TariffWindowTest, AnUnknownServiceCodeKeepsTheFocus)
{
    PrepareServiceTariffs(1);
    auto fm = shown<TfmTarifusl>();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    QLineEdit *code = fm->LineEdit(QStringLiteral("COD_USL"));
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), fm->Edit(QStringLiteral("DAT")));
    typeText(code, QStringLiteral("Z99"));
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    EXPECT_EQ(QApplication::focusWidget(), code);
}

// Enter does not follow the plain tab order here: price leads to age, and age leads back to price.
// The second key goes to whichever widget has the focus, so the pair is tested as a chain.
TEST_F(TariffWindowTest, DispanserisationEnterGoesFromPriceToAgeAndBack)
{
    dm->dataSet(QStringLiteral("FcdsTarifdd"))->Open();
    auto fm = shown<TfmTarifDD>();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    EXPECT_EQ(QApplication::focusWidget(), fm->Edit(QStringLiteral("DD_TYPE")));
    press(fm->Edit(QStringLiteral("PRICE")), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), fm->Edit(QStringLiteral("VOZR")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), fm->Edit(QStringLiteral("PRICE")));
}

// This window has no separate save: rejecting it stores the values. That is why reject is held
// back while a tariff stands without its date, and goes through once the date is set.
TEST_F(TariffWindowTest, TheAvailabilityTariffNeedsItsDateAndIsStoredOnlyWithTheRight)
{
    // The seeded settings row.
    dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
    {
        auto fm = shown<TfmTarDost>();
        typeText(fm->edTarifd, QStringLiteral("12.5"));
        fm->reject();
        EXPECT_TRUE(fm->isVisible());
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задана дата ввода тарифа")});
        EXPECT_EQ(QApplication::focusWidget(), fm->dtTarifdDat);
        fm->dtTarifdDat->setValue(QDate(2024, 2, 1));
        fm->reject();
        EXPECT_FALSE(fm->isVisible());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(TARIFD AS DOUBLE PRECISION) FROM SYSTEM_OPTIONS")).toDouble(), 12.5);

    // The field is disabled without the right, so setText puts a value in past the user interface.
    // Rejecting must then close the window without storing 99, and without asking for anything.
    CurrentUser.REF_REGISTER_EDIT = false;
    dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
    auto fm = shown<TfmTarDost>();
    EXPECT_FALSE(fm->edTarifd->isEnabled());
    fm->edTarifd->setText(QStringLiteral("99"));
    fm->reject();
    EXPECT_FALSE(fm->isVisible());
    EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(TARIFD AS DOUBLE PRECISION) FROM SYSTEM_OPTIONS")).toDouble(), 12.5);
}

// The settings row also holds the stored program (APP_FILE): a tariff's save
// sends, compares and takes back the columns typed, not the program.
TEST_F(TariffWindowTest, TheAvailabilityTariffSavesWithoutTheStoredProgram)
{
    // A quarter of a megabyte, filled with one letter so that it can be compared byte for byte at
    // the end.
    const QByteArray program(256 * 1024, 'p');
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE SYSTEM_OPTIONS SET APP_FILE = ?"), {program});
    dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
    QStringList sent;
    // Set after the program has been stored by hand, so the list gets only what the window writes.
    platform::db::testing::watchPermittedWrites(
        [&sent](const platform::db::testing::PermittedWrite &w) { sent << w.sql; });
    // The watcher holds a reference to sent and would outlive this test. The guard is declared
    // after the list and so runs before the list is destroyed, also when an ASSERT leaves early.
    const auto unwatch = qScopeGuard([] { platform::db::testing::watchPermittedWrites({}); });
    {
        auto fm = shown<TfmTarDost>();
        typeText(fm->edTarifd, QStringLiteral("14"));
        fm->dtTarifdDat->setValue(QDate(2024, 3, 1));
        fm->accept();
        EXPECT_FALSE(fm->isVisible());
    }
    // Both fields must go out in a single statement. The ASSERT also protects the lines below,
    // which read the first element.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent[0].contains(QLatin1String("APP_FILE"))) << sent[0].toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(TARIFD AS DOUBLE PRECISION) FROM SYSTEM_OPTIONS")).toDouble(), 14);
    EXPECT_EQ(scalar(QStringLiteral("SELECT APP_FILE FROM SYSTEM_OPTIONS")).toByteArray(), program);
}

// A tariff is a number: letters typed into it never get there, so the
// window still closes on Esc and stores the number.
TEST_F(TariffWindowTest, TheAvailabilityTariffTakesOnlyANumberAndEscStillClosesIt)
{
    dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
    auto fm = shown<TfmTarDost>();
    // The text mixes letters, blanks and two decimal signs. Letters and blanks are turned away,
    // the first sign is kept and the second dropped, so "12,5.7" comes out as "12,57".
    for (QLineEdit *tariff : {fm->edTarifd, fm->edTarpred}) {
        tariff->clear();
        typeText(tariff, QStringLiteral("Тестов Ёжик 12,5.7"));
        EXPECT_EQ(tariff->text(), QStringLiteral("12,57")) << tariff->objectName().toStdString();
    }
    // The second tariff is emptied again so that only the first one is stored with the date set
    // below.
    fm->edTarpred->clear();
    fm->dtTarifdDat->setValue(QDate(2024, 2, 1));
    QTest::keyClick(fm->edTarifd, Qt::Key_Escape);
    EXPECT_FALSE(fm->isVisible());
    EXPECT_EQ(messages.texts(), QStringList());
    // The comma was typed as the decimal sign and has to be read as one: "12,57" is stored as
    // 12.57.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(TARIFD AS DOUBLE PRECISION) FROM SYSTEM_OPTIONS")).toDouble(), 12.57);
}

// The two required fields are checked one after the other, the kind first, with one message at a
// time. The department starts at 0, which counts as given; only a cleared field is refused.
TEST_F(TariffWindowTest, ARateNeedsItsKindAndDepartmentAndStartsInDepartmentZero)
{
    dm->dataSet(QStringLiteral("FcdsKsgspr"))->Open();
    auto fm = shown<TfmKsgspr>();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    EXPECT_EQ(fm->LineEdit(QStringLiteral("OTD"))->text(), QStringLiteral("0"));
    fm->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан код")});
    EXPECT_EQ(QApplication::focusWidget(), fm->Edit(QStringLiteral("VIDSP")));

    messages.clear();
    typeText(fm->LineEdit(QStringLiteral("VIDSP")), QStringLiteral("KS"));
    fm->LineEdit(QStringLiteral("OTD"))->clear();
    fm->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задано отделение")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KSGSPR")), 0);

    messages.clear();
    typeText(fm->LineEdit(QStringLiteral("OTD")), QStringLiteral("4"));
    typeText(fm->LineEdit(QStringLiteral("KOEF")), QStringLiteral("1.125"));
    fm->acSaveExecute();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT VIDSP || ':' || OTD || ':' || KOEF FROM KSGSPR")).toString(),
              QStringLiteral("KS:4:1.125"));

    // The rates are a tariff table: without the right they are only shown.
    fm->done(QDialog::Rejected);
    CurrentUser.REF_REGISTER_EDIT = false;
    auto viewer = shown<TfmKsgspr>();
    for (QAction *a : {viewer->acAdd, viewer->acEdit, viewer->acDel})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(viewer->acExit->isEnabled());
}

// The right is read when a window is built, hence two windows: the first is closed by its block
// before the right is withdrawn and the second is opened without it.
TEST_F(TariffWindowTest, KsgGroupsOpenOverKsgAndTheirReloadNeedsTheRight)
{
    row(QStringLiteral("KSG")).set(QStringLiteral("ID"), 1).set(QStringLiteral("COD_KSG"), QStringLiteral("st1")).insert();
    PrepareKsgGroups();
    {
        auto fm = shown<TfmKSG>();
        EXPECT_EQ(fm->DataSet()->RecordCount(), 1);
        EXPECT_TRUE(fm->acExcel->isEnabled());
    }
    CurrentUser.REF_REGISTER_EDIT = false;
    auto fm = shown<TfmKSG>();
    EXPECT_FALSE(fm->acExcel->isEnabled());
    // Calls the load directly, past the disabled action. The stored row has to remain whatever
    // file is handed over.
    fm->LoadFile(writeDbf(dir.path(), QStringLiteral("KSG.DBF"), {QStringLiteral("COD_KSG;C;15;0")}, {}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KSG")), 1);
}

// The rates have no menu command of their own: the groups' "Тариф и коэф"
// opens them over their rows, which close with the window.
TEST_F(TariffWindowTest, TheKsgGroupsOpenTheRatesWindow)
{
    row(QStringLiteral("KSGSPR")).set(QStringLiteral("VIDSP"), QStringLiteral("KS"))
        .set(QStringLiteral("OTD"), 4).insert();
    PrepareKsgGroups();
    auto fm = shown<TfmKSG>();
    // Starts at -1 so that a window that did not open, or opened over a closed dataset, cannot be
    // mistaken for one that shows no rows.
    int rows = -1;
    platform::ui::testkit::whenModal<TfmKsgspr>([&](TfmKsgspr *rates) {
        rows = rates->DataSet()->Active() ? rates->DataSet()->RecordCount() : -1;
        rates->reject();
    });
    // The rates window runs modally within this click, so by the next line the hook has read the
    // row count and closed it.
    fm->sbKsgspr->click();
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(dm->dataSet(QStringLiteral("FcdsKsgspr"))->Active());
}

// The command has to open the dataset before the window appears. The flag is read while the window
// is up and checked afterwards, because by then the window is gone.
TEST_F(TariffWindowTest, TheCareTariffsCommandOpensItsRowsFirst)
{
    // The registry is shared, so it is emptied before registering and again at the end; otherwise
    // commands would remain for the tests that follow.
    registry().Clear();
    RegisterTariffWindows(registry());
    bool rowsOpen = false;
    platform::ui::testkit::whenModal<TfmTarif>([&](TfmTarif *fm) {
        rowsOpen = fm->DataSet()->Active();
        fm->reject();
    });
    EXPECT_TRUE(registry().Run(QStringLiteral("acTarif"), nullptr));
    EXPECT_TRUE(rowsOpen);
    registry().Clear();
}

// Windows over one shared dataset, each over its own table: the high-tech
// care kinds and the service and MRT tariffs, the KSG groups and the
// standards. Whichever opened and sorted it before, each command opens its
// own window over its own rows.
TEST_F(TariffWindowTest, EachWindowOverASharedDatasetOpensOverItsOwnTableAfterAnother)
{
    registry().Clear();
    RegisterTariffWindows(registry());
    RegisterStandartWindows(registry());
    // Each of the five tables gets exactly one row. A window that showed another table's rows
    // would fail on the field looked for, even though the count is 1 everywhere.
    row(QStringLiteral("VMP")).set(QStringLiteral("ID_VMP"), 1).set(QStringLiteral("NAME_K"), QStringLiteral("Вид")).insert();
    row(QStringLiteral("TARIFUSL")).set(QStringLiteral("ID"), 1).set(QStringLiteral("COD_USL"), QStringLiteral("U1")).insert();
    row(QStringLiteral("TARIFONK")).set(QStringLiteral("ID"), 1).set(QStringLiteral("COD_USL"), QStringLiteral("M1")).insert();
    row(QStringLiteral("KSG")).set(QStringLiteral("ID"), 1).set(QStringLiteral("COD_KSG"), QStringLiteral("st1")).insert();
    row(QStringLiteral("STANDART")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), QStringLiteral("S1")).insert();

    // The command's window, its rows holding `field`; the title of
    // `sortColumn` clicked (>= 0) as the user sorts the list.
    const auto open = [&](const char *command, const char *window, const char *field, int sortColumn) {
        SCOPED_TRACE(command);
        messages.clear();
        bool shown = false;
        // Runs inside the modal window opened by the command further down, and rejects it so that
        // Run can return. The flag shown tells a command that opened nothing from one whose checks
        // passed.
        platform::ui::testkit::whenModal<QDialog>([&](QDialog *fm) {
            shown = true;
            EXPECT_EQ(fm->objectName(), QString::fromLatin1(window));
            auto *grid = fm->findChild<platform::ui::DataGrid *>();
            ASSERT_NE(grid, nullptr);
            const auto *rows = grid->gridModel()->dataSet();
            EXPECT_NE(rows->FindField(QString::fromLatin1(field)), nullptr);
            EXPECT_EQ(rows->RecordCount(), 1);
            // Emits what a click on the column title would. Sorting leaves its mark on the shared
            // dataset, and the next window over another table may have no such column.
            if (sortColumn >= 0)
                emit grid->horizontalHeader()->sectionClicked(sortColumn);
            fm->reject();
        });
        EXPECT_TRUE(registry().Run(QString::fromLatin1(command), nullptr));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    };
    // The order matters: the care kinds are opened again after each sorted tariff list, so the
    // dataset is handed back and forth. The two tariff commands share one window class over
    // different tables. The last three do the same for the KSG groups and the standards, with the
    // groups opened both before and after.
    open("miVMP", "fmVMP", "NAME_K", -1);
    open("acTarifusl", "fmTarifusl", "BASE_PRICE", 0);
    open("miVMP", "fmVMP", "NAME_K", -1);
    open("miTarifMRT", "fmTarifusl", "COD_USL", 0);
    open("miVMP", "fmVMP", "NAME_K", -1);
    open("miKSG", "fmKSG", "COD_KSG", 0);
    open("miStandart", "fmStandart", "KOD", -1);
    open("miKSG", "fmKSG", "COD_KSG", -1);
    registry().Clear();
}

} // namespace
