// The period dialog headless: activation and its defaults, the checks
// before a number is taken, the insurer field, the numbering against what
// another workstation stored, the dispatch of the examination kinds, the
// main window's command, packing and the merge panel.
#include "periodreports/RegisterPeriodReports.h"
#include "platform/db/testing/ByHand.h"

#include "periodreports/PeriodRun.h"
#include "periodreports/tests/PeriodFixture.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/ui/testkit/TestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using platform::ui::testkit::typeText;

namespace {

using PeriodDialogTest = periodreports::testing::PeriodTest;

// isHidden tells whether the widget itself was hidden, whatever the state of its parents, so the
// check follows the dialog's own choice for the kind and not what is on the screen.
bool shown(const QWidget *w) { return !w->isHidden(); }

// A day in January makes the previous month cross the year: from 14.01.2025 the period must be 1
// to 31 December 2024, not a month of 2025.
TEST_F(PeriodDialogTest, ActivationProposesThePreviousMonth)
{
    TfmPeriod &d = open(12, QDate(2025, 1, 14));
    EXPECT_EQ(d.DateEhStart->date(), QDate(2024, 12, 1));
    EXPECT_EQ(d.DateEhFinish->date(), QDate(2024, 12, 31));
    EXPECT_EQ(d.lbMessage->text(), QStringLiteral("Формирование отчета за декабрь 2024"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Задание периода для реестра"));
    // Kind 12: district and card date in place of the invoice.
    EXPECT_EQ(d.laSchet->text(), QStringLiteral("Участок"));
    EXPECT_EQ(d.lbSchet->text(), QStringLiteral("Дата карты"));
    EXPECT_TRUE(shown(d.edSchet) && shown(d.dteSchet));
    EXPECT_TRUE(d.edSchet->text().isEmpty());
    EXPECT_TRUE(d.dteSchet->isNull());
    EXPECT_FALSE(shown(d.cbInog) || shown(d.cbVidRee) || shown(d.cbWeek) || shown(d.pnReady));

    // An examination kind keeps the invoice, shows its own boxes.
    w.reset();
    // The first dialog was destroyed just before, because open builds the new one before it
    // replaces w. The reference d is dead from here on.
    TfmPeriod &orphans = open(4, QDate(2024, 6, 14));
    EXPECT_EQ(orphans.laSchet->text(), QStringLiteral("№ счета"));
    EXPECT_EQ(orphans.edSchet->text(), QStringLiteral("1"));
    EXPECT_EQ(orphans.dteSchet->date(), QDate(2024, 6, 14));
    EXPECT_TRUE(shown(orphans.cbInog) && shown(orphans.cbVidRee));
    EXPECT_EQ(orphans.cbVidRee->currentIndex(), 1);
    EXPECT_FALSE(shown(orphans.cbWeek));
}

// Each step breaks one condition and keeps the others met, so exactly one message is due: first
// the years differ with a good insurer, then the insurer is empty with a good period, then the
// code has characters that are not digits.
TEST_F(PeriodDialogTest, ChecksBeforeTheNumberLeaveAcc4Unchanged)
{
    TfmPeriod &d = open(12, QDate(2025, 1, 14));
    d.DateEhStart->setDate(QDate(2024, 12, 1));
    d.DateEhFinish->setDate(QDate(2025, 1, 31));
    d.EditSMO->setText(QStringLiteral("5"));
    d.bnExecute->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Год должен быть один и тот же!")});
    messages.clear();

    d.DateEhFinish->setDate(QDate(2024, 12, 31));
    d.EditSMO->clear();
    d.bnExecute->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан код СМО")});
    messages.clear();

    // A code that would steer the file's path.
    d.EditSMO->setText(QStringLiteral("5/.."));
    d.bnExecute->click();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Такой код отсутствует в справочнике"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    messages.clear();
    // A number taken before the checks would have left a value here; still null means that none of
    // the three clicks reached the numbering.
    EXPECT_TRUE(acc4().isNull());
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(PeriodDialogTest, InsurerField)
{
    TfmPeriod &d = open(12, QDate(2025, 1, 14));
    // The window must be active and the field focused, so that the Tab below causes a real loss of
    // focus and the exit check runs as it does for a user.
    d.activateWindow();
    d.EditSMO->setFocus();
    // The fixture's INSURANCE table holds code 5 alone, so 99 is well formed but unknown.
    typeText(d.EditSMO, QStringLiteral("99"));
    QTest::keyClick(d.EditSMO, Qt::Key_Tab);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Такой код отсутствует в справочнике"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    // The rejected code stays in the field for the user to correct.
    EXPECT_EQ(d.EditSMO->text(), QStringLiteral("99"));
    messages.clear();

    d.EditSMO->setText(QStringLiteral("5"));
    // setText moves no focus, so the exit check is called by hand. It returns true for a known
    // code and, as the next lines show, for a blank one.
    EXPECT_TRUE(d.EditSMOExit());
    EXPECT_EQ(d.LSMO->text(), QStringLiteral("Капитал"));
    // A lone space counts as no code: no message comes and the old name is cleared. It is
    // bnExecute that insists on a code.
    d.EditSMO->setText(QStringLiteral(" "));
    EXPECT_TRUE(d.EditSMOExit());
    EXPECT_TRUE(d.LSMO->text().isEmpty());

    // The picker fills code and name.
    registry().RegisterPicker(QStringLiteral("COMPANY_KOD"), [](QWidget *) {
        return std::optional<PickedRow>(PickedRow{1, QStringLiteral("5"), QStringLiteral("Капитал")});
    });
    // The picked row carries key 1, code 5 and the name. The field held a space and the label was
    // empty, so both values must come from the picker.
    d.EditSMODblClick();
    EXPECT_EQ(d.EditSMO->text(), QStringLiteral("5"));
    EXPECT_EQ(d.LSMO->text(), QStringLiteral("Капитал"));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(PeriodDialogTest, NumberingStartsFromWhatIsStoredNow)
{
    // ACC4 stored by another workstation after the dialog opened.
    TfmPeriod &d = open(12, QDate(2024, 4, 3));
    // The last two digits are the number and the two before them the month: 90405 is number 5 of
    // April. Today is 3 April, so the next is 6 and 90406 is stored.
    platform::db::testing::byHand(main(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = 90405"));
    // Code 7 has no row in the fixture's INSURANCE table, and the run goes ahead all the same.
    d.EditSMO->setText(QStringLiteral("7"));
    d.bnExecute->click();  // nobody attached: the number is taken all the same
    // 0123 is the clinic, 07 the insurer, 2403 the year and month of the period and 06 the number.
    // The number follows today's month, April, while the name shows the period's, March.
    EXPECT_EQ(RegistryFileName, QStringLiteral("r012307_240306"));
    EXPECT_EQ(acc4().toInt(), 90406);
}

TEST_F(PeriodDialogTest, ANumberThatCannotBeStoredWritesNoFile)
{
    // A patient of insurer 5 attached within March gives the run something to write. Without one,
    // a missing file would not show that the failed numbering stopped it.
    core::testing::PatientRow(main(), 1).name(QStringLiteral("Иванов")).set(QStringLiteral("COMPANY_KOD"), 5)
        .set(QStringLiteral("DATE_PRIK"), QDate(2024, 3, 4)).insert();
    TfmPeriod &d = open(12, QDate(2024, 4, 3));
    // With the row gone there is nothing to store the number in; this has to come after the dialog
    // opened.
    platform::db::testing::byHand(main(), QStringLiteral("delete from SYSTEM_OPTIONS"));
    d.EditSMO->setText(QStringLiteral("5"));
    d.bnExecute->click();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_TRUE(messages.records()[0].text.contains(QStringLiteral("SYSTEM_OPTIONS")));
    EXPECT_TRUE(RegistryFileName.isEmpty());
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());

    // The numbering itself says nothing: the dialog showed what it returned.
    const periodreports::AdvancedNumber advanced = periodreports::AdvanceRegistryNumber(*dm, QDate(2024, 4, 3));
    EXPECT_FALSE(advanced.number);
    EXPECT_EQ(advanced.error, messages.records()[0].text);
    // Still the one message from the click: AdvanceRegistryNumber returns its error and leaves
    // showing it to the caller.
    EXPECT_EQ(messages.records().size(), 1u);
}

TEST_F(PeriodDialogTest, ExaminationKindsNameTheirFilesForTheirWriter)
{
    // Number 2 of May. The run on 20 May must therefore take 3 and store 90503.
    platform::db::testing::byHand(main(), QStringLiteral("update SYSTEM_OPTIONS set ACC4 = 90502"));
    QString named;
    int runs = 0;
    // The writer notes RegistryFileName as it is called, which proves that the name is set before
    // the writer starts. It captures locals by reference, so it must not stay registered after the
    // test.
    TfmPeriod::SetExamRegistryWriter([&](TfmPeriod &) {
        named = RegistryFileName;
        ++runs;
    });
    TfmPeriod &d = open(6, QDate(2024, 5, 20));
    d.DateEhStart->setDate(QDate(2024, 5, 1));
    d.DateEhFinish->setDate(QDate(2024, 5, 31));
    // With cbInog checked the empty insurer field is accepted and becomes 00 in the name. Kind 6
    // would give d081; cbWeek makes that d181 and cbInog d182.
    d.cbInog->setChecked(true);
    d.cbWeek->setChecked(true);
    d.bnExecute->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(named, QStringLiteral("d182_012300_240503"));
    EXPECT_EQ(acc4().toInt(), 90503);
    // Without its writer a kind runs nothing and takes no number.
    TfmPeriod::SetExamRegistryWriter(nullptr);
    // The same click with the same fields, so the missing writer is the one thing that can keep
    // ACC4 at 90503.
    d.bnExecute->click();
    EXPECT_EQ(acc4().toInt(), 90503);
}

TEST_F(PeriodDialogTest, MainWindowCommandOpensKindTwelve)
{
    RegisterPeriodReports(registry());
    // Neither start value is one the test accepts, so a callback that never ran makes it fail.
    int kindSeen = -1;
    bool messageHidden = false;
    // Set up before Run, because the command shows the dialog modally and does not return until it
    // is closed; the reject in the callback ends it.
    platform::ui::testkit::whenModal<TfmPeriod>([&](TfmPeriod *d) {
        // ReportKind has to be read while the dialog is open, since it is 0 again once the command
        // returns.
        kindSeen = ReportKind;
        messageHidden = d->lbMessage->isHidden();
        d->reject();
    });
    EXPECT_TRUE(registry().Run(QStringLiteral("acReesVF"), nullptr));
    EXPECT_EQ(kindSeen, 12);
    EXPECT_TRUE(messageHidden);
    EXPECT_EQ(ReportKind, 0);
}

TEST_F(PeriodDialogTest, PackingTheLastFile)
{
    TfmPeriod &d = open(12, QDate(2024, 4, 3));
    // RegistryFileName is still empty at this point, so there is nothing to pack and no file
    // chooser is shown.
    d.bnSaveDiskClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Сначала нужно создать реестр!")});
    messages.clear();

    // A run's file.
    RegistryFileName = QStringLiteral("d031_012305_240503.xml");
    QFile file(output(RegistryFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\r\n<ZL_LIST>\r\n</ZL_LIST>\r\n");
    file.close();

    const QString zip = output(QStringLiteral("packed.zip"));
    // Queues the answer for the file chooser, which has to be there before the click.
    messages.queueFile(zip);
    d.bnSaveDiskClick();
    // The first record is the chooser and the second the result.
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_EQ(messages.records()[0].initialText, out.path() + QLatin1Char('/'));
    EXPECT_EQ(messages.records()[0].filter, QStringLiteral("Упакованный файл (*.zip)|*.zip|Файл XML|*.xml"));
    EXPECT_EQ(messages.records()[1].text, QStringLiteral("Упакованный ZIP-файл создан!"));
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    // The archive is checked by a separate program and not by the code that wrote it. Its absence
    // fails the test instead of skipping it.
    ASSERT_FALSE(unzip.isEmpty()) << "unzip (scripts/deps.sh) is not installed";
    QProcess test;
    test.start(unzip, {QStringLiteral("-t"), zip});
    ASSERT_TRUE(test.waitForFinished(30000));
    EXPECT_EQ(test.exitCode(), 0);
    QProcess list;
    // This mode prints the bare entry names, one to a line, so the comparison proves a single
    // entry stored without its folder.
    list.start(unzip, {QStringLiteral("-Z1"), zip});
    ASSERT_TRUE(list.waitForFinished(30000));
    EXPECT_EQ(QString::fromLatin1(list.readAllStandardOutput()).trimmed(), QStringLiteral("d031_012305_240503.xml"));
    messages.clear();

    // The XML entry copies, and never over an existing file.
    const QString copy = output(QStringLiteral("copy.xml"));
    QFile old(copy);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Known content, so that an overwrite would show in the final read.
    old.write("old");
    old.close();
    messages.queueFile(copy);
    d.bnSaveDiskClick();
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_EQ(messages.records()[1].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(messages.records()[1].text.contains(QStringLiteral("copy.xml")));
    EXPECT_EQ(read(copy), QByteArray("old"));
}

TEST_F(PeriodDialogTest, MergePanel)
{
    TfmPeriod &d = open(12, QDate(2024, 4, 3));
    EXPECT_TRUE(d.pnFiles->isHidden());
    // sbAdd works as a toggle: this click opens the panel and the last one in the test closes it.
    d.sbAdd->click();
    EXPECT_FALSE(d.pnFiles->isHidden());
    d.sbExec->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан файл")});
    messages.clear();
    // The chooser starts at the file already named.
    d.edF1->setText(output(QStringLiteral("a.xml")));
    messages.queueFile(output(QStringLiteral("b.xml")));
    d.sbOpenR->click();
    ASSERT_EQ(messages.records().size(), 1u);
    // Just the folder of a.xml, which need not exist: the chooser starts from the path's text.
    EXPECT_EQ(messages.records()[0].initialText, out.path());
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Файл реестра XML"));
    EXPECT_EQ(d.edF1->text(), output(QStringLiteral("b.xml")));
    d.sbAdd->click();
    EXPECT_TRUE(d.pnFiles->isHidden());
}

} // namespace
