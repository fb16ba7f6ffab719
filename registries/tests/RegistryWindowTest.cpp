// The registry window headless: what each mode shows, the rules between the
// option boxes, the code fields, packing without a registry, a run that
// keeps the window open, and the main window's registry commands.
#include "registries/TfmReestr.h"

#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "RegistryRunTest.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/ui/testkit/TestKit.h"
#include "registries/RegisterRegistries.h"
#include "registries/RegistryLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using platform::ui::testkit::typeText;
using platform::ui::testkit::whenModal;

namespace {

// Drives the registry window through its own widgets and checks what a user would see: captions,
// visible boxes, proposed values, messages and files. Every test gets a new window whose "today"
// is 14 June 2024, unless the test replaces that clock before opening. Opening goes through the
// global RegistryMode, and the clinic codes, the last file's name and folder and the command
// registry are globals too, so the order of openings matters within a test. Message boxes and file
// dialogs end up in `messages`, and files are written under `out`. Tests that run a registry first
// link a table and a creator of their own.
class RegistryWindowTest : public RegistryDbTest
{
protected:
    // The file names expected below carry this 173 as four digits, as in V0173053.DBF, so changing
    // it means changing them.
    RegistryWindowTest() : RegistryDbTest(0, 173) {}
    // A fatal failure in the base set-up returns from that function alone, so it is asked for here
    // before a window is built on a database that did not open.
    void SetUp() override
    {
        RegistryDbTest::SetUp();
        if (HasFatalFailure())
            return;
        // Built by hand and not through MakeRegistryWindow, so no table, creator or command is
        // registered yet; tests that need them set them.
        w = std::make_unique<TfmReestr>();
        w->Today = [] { return QDate(2024, 6, 14); };
        fmReestr = w.get();
        // Tests compare exact numbers of messages, so counting starts after the window is built.
        messages.clear();
    }
    // The window goes before the database it works on. Dropping it also takes back the links,
    // which the run tests point at tables local to their own bodies.
    void TearDown() override
    {
        registry_testing::DropRegistryWindow(w);
        RegistryDbTest::TearDown();
    }
    // May be called repeatedly in one test: a visible window is closed first, so the second
    // opening passes through the closing code and keeps the same object.
    void open(int mode)
    {
        registry_testing::ShowRegistryMode(*w, mode);
    }
    // isHidden() tells about the widget's own state, whereas isVisible() would also be false
    // whenever a parent is not on screen.
    static bool shown(QWidget *widget) { return !widget->isHidden(); }

    std::unique_ptr<TfmReestr> w;
};

TEST_F(RegistryWindowTest, EachModeHasItsCaptionAndControls)
{
    // One letter per control, S for shown and a dash for hidden. In mode 4 the single S stands
    // third, which is the Fed box.
    const struct
    {
        int mode;
        const char *caption;
        // in this order of openings; shown: LPU, Inog, Fed, Stom, Tarif, VMP, MRT, ExtNeprik, ExtAPP, Diag, Covid, DN, ClearRee, VidFin, PCR
        const char *shown;
    } cases[] = {
        {3, "Реестр пролеченных пациентов", "-S-S-S--SSSSS--"},
        {4, "Реестр льготных рецептов", "--S------------"},
        {5, "Реестр услуг по взаиморасчетам", "-S--S-SS-S--S--"},
        // From here the emergency women's-consultation box keeps what mode 5 left.
        {6, "Список вновь прикрепленных для СМО", "-------S-------"},
        {7, "Реестр по стационару", "-S--SS-S----SS-"},
        {8, "Реестр по центру здоровья", "SS-----S----S--"},
        {9, "Реестр по СМП", "-S-----S-------"},
        {10, "Мониторинг ПЦР", "-------S------S"},
    };
    // One window serves all the rows, so what an earlier mode leaves behind is part of what the
    // later rows expect.
    for (const auto &c : cases) {
        open(c.mode);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
        // The order must match the letters of `shown`: the letter at index i is compared with the
        // control at index i.
        const QWidget *controls[] = {w->EditLPU,  w->cbInog, w->cbFed,       w->cbStom,     w->cbTarif,
                                     w->cbVMP,    w->cbMRT,  w->cbExtNeprik, w->cbExtAPP,   w->cbDiag,
                                     w->cbCovid,  w->cbDN,   w->sbClearRee,  w->pnVidFin,   w->grPCR};
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(!controls[i]->isHidden(), c.shown[i] == 'S')
                << "mode " << c.mode << ": " << controls[i]->objectName().toStdString();
        EXPECT_FALSE(shown(w->pnFiles));
        // Only the modes whose registry is built can run; the file viewer is
        // offered when its command is registered (an earlier test may have).
        EXPECT_EQ(w->bnExecute->isEnabled(), TfmReestr::HasModeRun(c.mode)) << c.mode;
        EXPECT_EQ(w->bView->isEnabled(), registry().IsRegistered(QStringLiteral("acViewDBF")));
    }
    // Mode 7 proposes the compulsory insurance; mode 6 names the month.
    open(7);
    EXPECT_EQ(w->edPayment->text(), QStringLiteral("1"));
    EXPECT_EQ(w->laPayment->text(), QStringLiteral("ОМС"));
    EXPECT_EQ(w->cbVMP->text(), QStringLiteral("Реестр ВМП"));
    open(6);
    // With today in June 2024 the month named is the previous one, May, written without a space
    // before the year.
    EXPECT_EQ(w->lbMessage->text(), QStringLiteral("Формирование списка за май2024"));
    // Coming back from modes 7 and 6, mode 3 has to put back both the text of the high-cost box
    // and the message line.
    open(3);
    EXPECT_EQ(w->cbVMP->text(), QStringLiteral("Дорогостоящая помощь"));
    EXPECT_EQ(w->lbMessage->text(), QStringLiteral("Формирование реестра"));
}

TEST_F(RegistryWindowTest, ClinicCodesDecideTheClinicsBoxes)
{
    // The clinic codes are globals read again at an opening, so the window is reopened after every
    // change of them.
    HospitalLpuCode = 61;
    CurrentLpuCode = 5;
    open(3);
    EXPECT_TRUE(shown(w->cbStomV));
    EXPECT_FALSE(shown(w->cbPlav));
    HospitalLpuCode = 62;
    open(3);
    EXPECT_FALSE(shown(w->cbStomV));
    HospitalLpuCode = 0; // clinic 173 serves the partner's general practice
    CurrentLpuCode = 173;
    open(3);
    EXPECT_TRUE(shown(w->cbPlav));
    EXPECT_EQ(w->cbPlav->text(), QStringLiteral("Реестр ОВП (a061)"));
    // The same box gets another caption here: clinic 295 in mode 5 against clinic 173 in mode 3.
    CurrentLpuCode = 295;
    open(5);
    EXPECT_TRUE(shown(w->cbPlav));
    EXPECT_EQ(w->cbPlav->text(), QStringLiteral("Плавучая п-ка"));
}

TEST_F(RegistryWindowTest, DefaultPeriodIsThePreviousMonth)
{
    // January makes the previous month cross the year: 20 January 2025 gives 1 to 31 December
    // 2024, while the invoice date stays today. The clock is replaced before opening, when the
    // dates are proposed.
    w->Today = [] { return QDate(2025, 1, 20); };
    open(3);
    EXPECT_EQ(w->DateEhStart->date(), QDate(2024, 12, 1));
    EXPECT_EQ(w->DateEhFinish->date(), QDate(2024, 12, 31));
    EXPECT_EQ(w->dteSchet->date(), QDate(2025, 1, 20));
    // Dates read as everywhere else in the program.
    EXPECT_EQ(w->DateEhStart->text(), QStringLiteral("01.12.2024"));
    EXPECT_EQ(w->edSchet->text(), QStringLiteral("1"));
    EXPECT_EQ(w->edSchet2->text(), QStringLiteral("2"));
    EXPECT_EQ(w->LLPU->text(), QStringLiteral("Все ЛПУ"));
}

// Back into the period's start with Shift+Tab: a day typed there changes
// the day only.
TEST_F(RegistryWindowTest, ADayTypedIntoThePeriodStartAfterShiftTabChangesTheDayOnly)
{
    w->Today = [] { return QDate(2025, 1, 20); };
    open(3);
    // Qt gives keyboard focus within the active window, so without this the focus checks below
    // would fail.
    QApplication::setActiveWindow(w.get());
    w->DateEhFinish->setFocus();
    QApplication::processEvents();
    // Qt enters a date field at its last section on Shift+Tab, which here is the year; the window
    // must move to the day itself.
    QTest::keyClick(w->DateEhFinish, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w->DateEhStart);
    // The two digits replace 01 and leave 12.2024 alone. Landing in the year section, they would
    // have changed the year instead.
    QTest::keyClicks(w->DateEhStart, QStringLiteral("17"));
    EXPECT_EQ(w->DateEhStart->text(), QStringLiteral("17.12.2024"));
    EXPECT_EQ(w->DateEhStart->date(), QDate(2024, 12, 17));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(RegistryWindowTest, InvoiceFieldsStayHiddenAfterThePrescriptions)
{
    open(3);
    EXPECT_TRUE(shown(w->edSchet));
    open(4);
    EXPECT_FALSE(shown(w->edSchet));
    // Mode 3 showed these fields a moment ago; once mode 4 has hidden them, the same window does
    // not bring them back.
    open(3);
    EXPECT_FALSE(shown(w->edSchet));
    EXPECT_FALSE(shown(w->dteSchet));
    EXPECT_FALSE(shown(w->edSchet2));
}

TEST_F(RegistryWindowTest, PcrBoxTicksOutOfRegionWhichClearsItsRivals)
{
    open(3);
    // The number and the finish date are set because both go into the file name checked below.
    w->RegistryNumber = 3;
    w->DateEhFinish->setDate(QDate(2024, 5, 31));
    w->cbExtAPP->setChecked(true);
    w->cbExtNeprik->setChecked(true);
    w->cbStom->setChecked(true);
    ASSERT_FALSE(w->cbInog->isChecked());
    // One tick sets off a chain: this box ticks out-of-region, and the three boxes ticked above
    // are cleared with it. The assertion before it proves that out-of-region was off.
    w->ch212->setChecked(true);
    EXPECT_TRUE(w->cbInog->isChecked());
    EXPECT_FALSE(w->cbStom->isChecked());
    EXPECT_FALSE(w->cbExtNeprik->isChecked());
    EXPECT_FALSE(w->cbExtAPP->isChecked());
    EXPECT_EQ(w->edFR->text(), out.path() + QStringLiteral("/M0173053.DBF"));
    // The name follows the box at once and differs in its first letter: M with out-of-region, V
    // without. The rest reads 0173 for the clinic, 05 for May and 3 for the number.
    w->cbInog->setChecked(false);
    EXPECT_EQ(w->edFR->text(), out.path() + QStringLiteral("/V0173053.DBF"));

    // The PCR boxes exclude each other; a221 clears out-of-region.
    w->cbInog->setChecked(true);
    // Out-of-region was ticked again just before, so finding it cleared is the work of this tick.
    w->ch221->setChecked(true);
    EXPECT_FALSE(w->ch212->isChecked());
    EXPECT_FALSE(w->cbInog->isChecked());
    // Dental care and the high-cost box.
    w->cbVMP->setChecked(true);
    // Among boxes that exclude each other the later tick wins: dental care clears the high-cost
    // box, as the next pair does for diagnostics.
    w->cbStom->setChecked(true);
    EXPECT_FALSE(w->cbVMP->isChecked());
    w->cbDiag->setChecked(true);
    w->cbDiag181->setChecked(true);
    EXPECT_FALSE(w->cbDiag->isChecked());
}

TEST_F(RegistryWindowTest, InsurerCodeIsLookedUp)
{
    row(QStringLiteral("INSURANCE"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("KOD"), 5)
        .set(QStringLiteral("NAME"), QStringLiteral("Капитал"))
        .insert();
    // Closed so that the lookup reads the insurers afresh and finds the row just inserted.
    dm->cdsInsur->Close();
    open(3);
    w->EditSMO->setFocus();
    typeText(w->EditSMO, QStringLiteral("77"));
    // Return starts the lookup. Code 77 is in no row, so one message appears and the focus stays
    // in the field for a correction.
    QTest::keyClick(w->EditSMO, Qt::Key_Return);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Такой код отсутствует в справочнике"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(w->EditSMO->hasFocus());
    messages.clear();
    w->EditSMO->setText(QStringLiteral("5"));
    QTest::keyClick(w->EditSMO, Qt::Key_Return);
    EXPECT_TRUE(messages.records().empty());
    // The lookup goes by KOD, which is 5, and not by ID, which is 1.
    EXPECT_EQ(w->LSMO->text(), QStringLiteral("Капитал"));
}

TEST_F(RegistryWindowTest, PaymentKindMustBeANumber)
{
    open(7);
    // Mode 7 has proposed 1, so the field is emptied first to leave the letter as its whole
    // content.
    w->edPayment->clear();
    w->edPayment->setFocus();
    // No Return follows: the letter is refused while typing, wiped from the field, and the focus
    // stays.
    typeText(w->edPayment, QStringLiteral("x"));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Некорректные данные"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(w->edPayment->text().isEmpty());
    EXPECT_TRUE(w->edPayment->hasFocus());
}

TEST_F(RegistryWindowTest, PackingNeedsARegistryAndClosingForgetsIt)
{
    open(3);
    w->bnSaveDisk->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Сначала нужно создать реестр!")});
    // Set directly, as if a run had finished. Closing must clear both along with the mode, or the
    // next opening would offer to pack an old file.
    RegistryFolder = QStringLiteral("/tmp/");
    RegistryFileName = QStringLiteral("a061_017305_240501.DBF");
    w->reject();
    EXPECT_EQ(RegistryMode, 0);
    EXPECT_TRUE(RegistryFileName.isEmpty());
    EXPECT_TRUE(RegistryFolder.isEmpty());
}

TEST_F(RegistryWindowTest, SaveDialogPacksOrCopiesTheLastFile)
{
    open(3);
    const QString name = QStringLiteral("a061_017305_240501.DBF");
    // A real file is needed, since packing and copying both read it from the folder and name set
    // below.
    QFile registryFile(out.filePath(name));
    ASSERT_TRUE(registryFile.open(QIODevice::WriteOnly));
    registryFile.write("registry");
    registryFile.close();
    RegistryFolder = out.path() + QLatin1Char('/');
    RegistryFileName = name;

    // The answer to the save dialog is queued before the click, because the dialog opens and
    // closes within it. The name has no extension, and the result is packed.zip.
    messages.queueFile(out.filePath(QStringLiteral("packed")));
    w->bnSaveDisk->click();
    ASSERT_FALSE(messages.records().empty());
    // The first record is the dialog itself, starting in the registry's folder; the message comes
    // after it.
    EXPECT_EQ(messages.records()[0].initialText, out.path() + QLatin1Char('/'));
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Упакованный ZIP-файл создан!"));
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("packed.zip"))));

    // A copy onto an existing file is refused and said so.
    messages.clear();
    // The target is the source file itself, so an overwriting copy could destroy the registry; its
    // content is read back below.
    messages.queueFile(out.filePath(name));
    w->bnSaveDisk->click();
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_EQ(messages.records()[1].caption, QStringLiteral("Ошибка"));
    QFile check(out.filePath(name));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("registry"));
}

TEST_F(RegistryWindowTest, ARunKeepsTheWindowOpenAndItsCommandsOff)
{
    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    // The window reaches its table and creator through these links, so both locals must outlive
    // the run.
    registry().SetLink(links::MainDbfTable, [&table] { return &table; });
    registry().SetLink(links::MainDbfCreator, [&creator] { return &creator; });
    open(3);
    registries::RegistryBody body;
    body.kindCode = QStringLiteral("a061");
    body.layout = registries::MainRegistryLayout(3);
    // Announces two records, so the row writer below is called more than once.
    body.openSelection = [](const registries::RunContext &) { return 2; };
    // Gathered over all rows: one row with a command enabled, or with the window gone, is enough
    // to spoil the result.
    bool closedDuringRun = false, commandsOff = true;
    body.writeRow = [&](platform::dbf::DbfTable &t, registries::RunContext &) {
        commandsOff = commandsOff && !w->bnCancel->isEnabled() && !w->bnSaveDisk->isEnabled();
        // Plays a user closing the window in the middle of a run; the call must have no effect.
        w->reject();
        closedDuringRun = closedDuringRun || !w->isVisible();
        t.append();
        t.post();
    };
    EXPECT_EQ(w->ExecuteRun(body), registries::RunOutcome::Finished);
    EXPECT_FALSE(closedDuringRun);
    EXPECT_TRUE(commandsOff);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->bnCancel->isEnabled());
    EXPECT_EQ(w->RegistryNumber, 1);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    // The name is made of the kind a061, clinic 0173, 00 as no insurer was chosen, and 2405 for
    // the period in May 2024.
    EXPECT_EQ(RegistryFileName, QStringLiteral("a061_017300_240501.DBF"));
}

// A command started while a run writes is refused; the run completes whole.
TEST_F(RegistryWindowTest, ACommandStartedDuringARunIsRefused)
{
    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    registry().SetLink(links::MainDbfTable, [&table] { return &table; });
    registry().SetLink(links::MainDbfCreator, [&creator] { return &creator; });
    bool ran = false;
    // The handler leaves a mark, so the refusal is proved twice: by the false result of Run and by
    // the mark staying unset.
    registry().RegisterCommand(QStringLiteral("acWritingCommand"), [&ran](QWidget *) { return ran = true; });
    open(3);
    registries::RegistryBody body;
    body.kindCode = QStringLiteral("a061");
    body.layout = registries::MainRegistryLayout(3);
    body.openSelection = [](const registries::RunContext &) { return 3; };
    int records = 0;
    bool refused = false;
    body.writeRow = [&](platform::dbf::DbfTable &t, registries::RunContext &) {
        // True in the second call, when one record is already written and the run is truly under
        // way.
        if (records == 1)
            refused = !registry().Run(QStringLiteral("acWritingCommand"), w.get());
        t.append();
        t.setInteger(QStringLiteral("N_ZAP"), ++records);
        t.post();
    };
    EXPECT_EQ(w->ExecuteRun(body), registries::RunOutcome::Finished);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(ran);
    // The refusal is spoken first, during the run, and the usual closing message still follows.
    EXPECT_EQ(messages.texts(), (QStringList{platform::db::OwnTransaction::busyText(),
                                             QStringLiteral("Реестр сформирован!")}));
    // A second table opens the finished file, so the count is of what reached the disk: all three
    // records, in spite of the refusal.
    platform::dbf::DbfTable check;
    check.open(QDir(RegistryFolder).filePath(RegistryFileName));
    EXPECT_EQ(check.recordCount(), 3);
    // Once the run is over the command runs.
    EXPECT_TRUE(registry().Run(QStringLiteral("acWritingCommand"), w.get()));
    EXPECT_TRUE(ran);
    // The command registry outlives the test and the handler refers to the local `ran`, so the
    // handler is taken away.
    registry().RegisterCommand(QStringLiteral("acWritingCommand"), nullptr);
}

// Restored from the taskbar, the window keeps the period typed in it.
TEST_F(RegistryWindowTest, RestoringTheWindowKeepsWhatItHolds)
{
    open(3);
    // February 2023 differs from the proposed May 2024, so filling in the default period again on
    // restoring would show.
    w->DateEhStart->setDate(QDate(2023, 2, 1));
    w->DateEhFinish->setDate(QDate(2023, 2, 28));
    w->showMinimized();
    QApplication::processEvents();
    w->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(w->DateEhStart->date(), QDate(2023, 2, 1));
    EXPECT_EQ(w->DateEhFinish->date(), QDate(2023, 2, 28));
}

TEST_F(RegistryWindowTest, OutpatientRunTakesTheWindowsBoxes)
{
    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    registry().SetLink(links::MainDbfTable, [&table] { return &table; });
    registry().SetLink(links::MainDbfCreator, [&creator] { return &creator; });
    // Gives the window the real registry bodies, without which the run button would stay disabled.
    RegisterRegistries(registry());
    // The high-cost file of these clinics goes on with its dialysis services.
    HospitalLpuCode = 432;
    open(3);
    EXPECT_TRUE(w->cbVMP->isEnabled());
    HospitalLpuCode = 0;
    CurrentLpuCode = 172;
    open(3);
    EXPECT_TRUE(w->cbVMP->isEnabled());
    ASSERT_TRUE(w->bnExecute->isEnabled());
    // The insurer becomes part of the file name: clinic 0172 and insurer 12 give 017212 in the
    // name checked at the end.
    w->EditSMO->setText(QStringLiteral("12"));
    w->cbDN->setChecked(true);
    w->cbInog->setChecked(true);
    // Goes through the button and not ExecuteRun, so the window itself has to choose the body and
    // collect the options.
    QTest::mouseClick(w->bnExecute, Qt::LeftButton);
    EXPECT_EQ(RegistryKindText, QStringLiteral("амб"));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Посещений с заданными условиями отбора нет!\r      Реестр не сформирован!")});
    // The empty run leaves no file behind.
    EXPECT_FALSE(QFile::exists(QDir(out.path()).filePath(QStringLiteral("a172_017212_240501.DBF"))));
}

TEST_F(RegistryWindowTest, MainWindowCommandsOpenTheWindowInTheirMode)
{
    RegisterRegistries(registry());
    const struct
    {
        const char *command;
        int mode;
        const char *caption;
    } cases[] = {
        {"acReestr", 3, "Реестр пролеченных пациентов"},
        {"miReestrRec", 4, "Реестр льготных рецептов"},
        {"miReExchange", 5, "Реестр услуг по взаиморасчетам"},
        {"miNewPrik", 6, "Список вновь прикрепленных для СМО"},
        {"miHealth", 8, "Реестр по центру здоровья"},
        {"miSMP", 9, "Реестр по СМП"},
        {"miPCR", 10, "Мониторинг ПЦР"},
    };
    for (const auto &c : cases) {
        int modeSeen = 0;
        QString captionSeen;
        // Armed before the command runs, because Run does not return until the modal window
        // closes. Mode and caption are copied inside, as closing sets the mode back to 0.
        whenModal<TfmReestr>([&](TfmReestr *fm) {
            modeSeen = RegistryMode;
            captionSeen = fm->windowTitle();
            fm->reject();
        });
        EXPECT_TRUE(registry().Run(QString::fromLatin1(c.command), nullptr));
        EXPECT_EQ(modeSeen, c.mode) << c.command;
        EXPECT_EQ(captionSeen, QString::fromUtf8(c.caption)) << c.command;
        EXPECT_EQ(RegistryMode, 0);
    }
    // The hospital registry needs the care tariffs first.
    EXPECT_FALSE(registry().Run(QStringLiteral("miStacionar"), nullptr));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В системе отсутствует справочник тарифов!")});
}


// 303 pixels high without the rejection panel and 367 with it, or what the
// shown controls need when that is more (mode 8 needs less here).
TEST_F(RegistryWindowTest, TheRejectionPanelGrowsTheWindowAndItsHidingShrinksIt)
{
    for (int mode : {5, 7, 8}) {
        SCOPED_TRACE(mode);
        open(mode);
        const int without = w->height();
        // The fixed height yields to the layout's minimum, so the test holds with fonts that need
        // more room.
        EXPECT_EQ(without, std::max(303, w->minimumSizeHint().height()));
        w->sbClearRee->click();
        // Lets the layout settle before the height is measured.
        QApplication::processEvents();
        ASSERT_TRUE(shown(w->pnFiles));
        EXPECT_EQ(w->height(), std::max(367, w->minimumSizeHint().height()));
        // Not implied by the line above: if the layout's minimum ruled both times, the window
        // could fail to grow. With the fixed heights the growth is 367 - 303 = 64.
        EXPECT_GT(w->height(), without);
        // Reopening, not a second click, hides the panel here, and the height must return to
        // exactly what it was.
        open(mode);
        EXPECT_FALSE(shown(w->pnFiles));
        EXPECT_EQ(w->height(), without);
    }
}

} // namespace
