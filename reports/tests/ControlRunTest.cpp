// The control run of the Ministry file: the year forms, the parameter text
// and the key checks, a stand-in control program started through a runner
// (it records its argument and folder and writes err0.txt in code page 866),
// a program that cannot be started, and the click handling of TMyDBGrid.
#include "reports/MinistryFile.h"
#include "reports/TMyDBGrid.h"
#include "reports/TTablesFM.h"
#include "reports/TfmViewCtrl.h"

#include "core/TDatamod.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "reports/api/ReportLinks.h"
#include "reports/tests/ReportsFixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

using namespace reports;
using platform::dbf::DbfTable;
using platform::ui::MessageButton;
using reports::testing::whenModal;

// Checks the year and parameter helpers on their own, then runs the control window against a small
// set of files built for each test. The fixture writes a control table, a data table with one
// record and a shell script in place of the control program, and names sh as its runner. Tests
// reach the window either through the catalogue button, which runs it modally, or by opening the
// control table first and constructing the window directly. The outcome is read from the recorded
// messages, the files the script leaves and the protocol text caught by a link. The last test
// needs none of this and presses the mouse on a grid.
TEST(ControlYearTest, YearFormsAndRefusals)
{
    struct Case
    {
        const char *typed;
        const char *shortYear;
        const char *fullYear;
    };
    // With 2026 as the current year, two digits up to 26 belong to this century and 27 to 99 to
    // the last one. A single digit is padded with a zero. Three digits, five digits or a letter
    // are refused, which the empty strings mark.
    const Case cases[] = {
        {"7", "07", "2007"},    {"21", "21", "2021"}, {"26", "26", "2026"},
        {"27", "27", "1927"},   {"99", "99", "1999"}, {"2021", "21", "2021"},
        {"1998", "98", "1998"}, {"202", "", ""},      {"2a", "", ""},
        {"20215", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The current year is passed in, so the cases do not depend on the day the test runs.
        const auto year = ControlYearOf(QString::fromLatin1(c.typed), 2026);
        // A refused year is an empty optional, so the loop must go on before the fields are read.
        if (!*c.shortYear) {
            EXPECT_FALSE(year);
            continue;
        }
        ASSERT_TRUE(year);
        EXPECT_EQ(year->shortYear, QLatin1String(c.shortYear));
        EXPECT_EQ(year->fullYear, QLatin1String(c.fullYear));
    }
}

TEST(ControlYearTest, ParameterTextIsCutTo255)
{
    ControlRow row;
    for (QString &f : row.f)
        f = QStringLiteral("0");
    // One field of 300 digits is already longer than the limit, so the cut falls inside it.
    row.f[0] = QString(300, QLatin1Char('9'));
    const QString text = ControlParameterText(row, QStringLiteral("1"), QStringLiteral("2021"));
    EXPECT_EQ(text.size(), 255);
    // The text begins with a space, which counts towards the 255 characters.
    EXPECT_TRUE(text.startsWith(QStringLiteral(" 999")));
}

namespace {

// Each test gets its own home folder with a MEDCTAT subfolder. The script stands in the home
// folder, and the tables and its error file in the subfolder.
class ControlRunTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so this one has to stop by
        // itself before using home or dm.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("MEDCTAT")));
        makeControl();
        makeMedstat();
        // The stand-in control program, started through the shell as runner.
        writeFile(QStringLiteral("statctrl.exe"),
                  "printf '%s' \"$1\" > args.txt\n"
                  "pwd > cwd.txt\n"
                  "if [ -f MEDCTAT/errors-wanted ]; then\n"
                  "  printf '\\217\\340\\256\\242\\245\\340\\252\\240 1\\r\\n\\216\\350\\250\\241\\252\\240\\r\\n'"
                  " > MEDCTAT/err0.txt\n"
                  "fi\n");
        // With sh as runner the script is started as an argument of the shell, so it needs no
        // executable form of its own.
        dm->StatIni().WriteString(QStringLiteral("MEDCTAT"), QStringLiteral("RUNNER"), QStringLiteral("sh"));
        // The text is stored instead of being displayed; if no protocol is shown, it stays empty.
        registry().SetLink(links::ShowProtocol, [this](const QString &, const QString &text) { shown = text; });
    }
    void TearDown() override
    {
        // Tests that call openControl leave the table open. dm is checked because SetUp may have
        // failed before it was created.
        if (dm && dm->taCtrl.isOpen())
            dm->taCtrl.close();
        ReportsTest::TearDown();
    }
    QString path(const QString &name) const { return home.path() + QLatin1Char('/') + name; }
    // The file is closed when f goes out of scope, so it is complete once this returns.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing file also gives an empty text. Trimming removes the line end written by pwd and
    // the space that starts the parameter text.
    QString readFile(const QString &name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    // Two kinds: the first uses form 12 only, the second also form 30.
    void makeControl()
    {
        // The table has 14 fields: six numbers, F1 to F7 and NOTE.
        platform::dbf::DbfCreator c;
        c.addFields({"VID;N;3;0", "NFORM;N;3;0", "NRAZREZ;N;2;0", "NBOOK;N;2;0", "INT1;N;4;0", "INT2;N;4;0"});
        for (int i = 1; i <= 7; ++i)
            c.addField(QStringLiteral("F%1;N;3;0").arg(i));
        c.addField(QStringLiteral("NOTE;C;10;0"));
        ASSERT_TRUE(c.create(path(QStringLiteral("MEDCTAT/Control.DBF"))));
        DbfTable t;
        t.open(path(QStringLiteral("MEDCTAT/Control.DBF")));
        for (int kind = 1; kind <= 2; ++kind) {
            t.append();
            t.setInteger(QStringLiteral("VID"), kind);
            for (const char *name : {"NFORM", "F1"})
                t.setInteger(QString::fromLatin1(name), 12);
            for (const char *name : {"NRAZREZ", "NBOOK", "INT1"})
                t.setInteger(QString::fromLatin1(name), 1);
            t.setInteger(QStringLiteral("INT2"), 100);
            // F2 to F7 are zero, except that F3 is 30 in the second record. That one value makes
            // kind 2 fail the form check.
            for (int i = 2; i <= 7; ++i)
                t.setInteger(QStringLiteral("F%1").arg(i), kind == 2 && i == 3 ? 30 : 0);
            t.post();
        }
        t.close();
    }
    // A single record with year 21, object 123 and an A4 that begins with 012. Form 30, year 2020
    // and object 124 therefore each fail a check of their own.
    void makeMedstat()
    {
        platform::dbf::DbfCreator c;
        c.addFields({"A1;C;2;0", "A2;C;9;0", "A4;C;7;0", "A5;C;6;0", "A6;C;3;0", "G1;N;12;2"});
        ASSERT_TRUE(c.create(path(QStringLiteral("MEDCTAT/MEDCTAT.DBF"))));
        DbfTable t;
        t.open(path(QStringLiteral("MEDCTAT/MEDCTAT.DBF")));
        t.append();
        t.setString(QStringLiteral("A1"), QStringLiteral("21"));
        t.setString(QStringLiteral("A2"), QStringLiteral("123"));
        t.setString(QStringLiteral("A4"), QStringLiteral("0120001"));
        t.post();
        t.close();
    }
    // The window over the open control table, on kind `kind`, run.
    void run(TfmViewCtrl &w, int kind, const QString &year)
    {
        // Kinds count from 1 and model rows from 0, in the order makeControl added the records.
        w.DBG->setCurrentIndex(w.DBG->model()->index(kind - 1, 0));
        w.EditGod->setText(year);
        w.bnCtrlClick();
    }
    void openControl()
    {
        dm->taCtrl.open(path(QStringLiteral("MEDCTAT/Control.DBF")), DbfTable::Access::ReadOnly);
    }
    // The last text handed to the ShowProtocol link.
    QString shown;
};

} // namespace

TEST_F(ControlRunTest, ThePassedTextFolderAndFindingsFromTheCatalogue)
{
    // The script writes err0.txt only if this marker file exists; its content does not matter.
    writeFile(QStringLiteral("MEDCTAT/errors-wanted"), {});
    TTablesFM catalogue;
    QStringList titles;
    QString object, year;
    // The handler is registered before the click, because the click opens the window modally.
    whenModal([&](QWidget *w) {
        auto *window = qobject_cast<TfmViewCtrl *>(w);
        ASSERT_TRUE(window);
        // Both fields are read before the run, since a run puts the parameter text into EditOb.
        object = window->EditOb->text();
        year = window->EditGod->text();
        // Thirteen columns cover VID to F7; the NOTE field is left out.
        for (int c = 0; c < 13; ++c)
            titles << window->DBG->model()->headerData(c, Qt::Horizontal).toString();
        // The question about the protocol comes up during the run, so its answer must be waiting
        // beforehand.
        messages.queueAnswer(MessageButton::Yes);
        run(*window, 1, QStringLiteral("2021"));
        window->bnCancel->click();
    });
    catalogue.sbCtrlMZClick();

    // The window fills in the object and the year from the record in MEDCTAT.DBF.
    EXPECT_EQ(object, QStringLiteral("123"));
    EXPECT_EQ(year, QStringLiteral("21"));
    EXPECT_EQ(titles.first(), QStringLiteral("Вид"));
    EXPECT_EQ(titles.last(), QStringLiteral("Исп.Ф7"));
    // The seven form fields come first, then object 123 written as 100000000123 and the full year.
    // Further on, 12,1,1,1,100 are NFORM, NRAZREZ, NBOOK, INT1 and INT2 of the first record.
    EXPECT_EQ(readFile(QStringLiteral("args.txt")),
              QStringLiteral("12,0,0,0,0,0,0,100000000123,2021,0,12,1,1,1,100,MEDCTAT,1,_"));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(readFile(QStringLiteral("cwd.txt"))).canonicalPath(), QDir(home.path()).canonicalPath());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Протокол ошибок в файле ERR0.TXT. Показать?")});
    // The bytes of err0.txt arrive as Unicode text with their line ends kept.
    EXPECT_EQ(shown, QStringLiteral("Проверка 1\r\nОшибка\r\n"));
    // The catalogue closes the tables again after the window is gone.
    EXPECT_FALSE(dm->taCtrl.isOpen());
    EXPECT_FALSE(catalogue.hdsDBFm.isOpen());
}

TEST_F(ControlRunTest, KeysAreCheckedBeforeAnythingStartsAndNoFindingsCongratulate)
{
    openControl();
    // The window works with this table by reference, so it is declared first and outlives the
    // window.
    DbfTable medstat;
    TfmViewCtrl w(*dm, medstat);

    // Four runs, each with one wrong key: the form, the year, an unreadable year and the object.
    // Each adds a single message, in this order.
    run(w, 2, QStringLiteral("21"));
    run(w, 1, QStringLiteral("2020"));
    run(w, 1, QStringLiteral("202"));
    w.EditOb->setText(QStringLiteral("124"));
    run(w, 1, QStringLiteral("21"));
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("В файле MEDCTAT.DBF нет данных по используемой форме 30"),
                                             QStringLiteral("В файле MEDCTAT.DBF нет данных за 2020 год"),
                                             kControlYearRefused,
                                             QStringLiteral("В файле MEDCTAT.DBF нет данных по объекту 124")}));
    // The script writes args.txt whenever it runs, so its absence shows that it was not started.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("args.txt"))));
    messages.clear();

    // "21" is this century's year.
    w.EditOb->setText(QStringLiteral("123"));
    // Without the marker file the script leaves no err0.txt, which counts as a run without
    // findings.
    run(w, 1, QStringLiteral("21"));
    EXPECT_TRUE(readFile(QStringLiteral("args.txt")).contains(QStringLiteral(",100000000123,2021,")));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Ошибок нет! Поздравляем!")});
    // After the run the object field shows the parameter text, with its leading space.
    EXPECT_TRUE(w.EditOb->text().startsWith(QStringLiteral(" 12,0,")));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ControlRunTest, AProgramThatCannotStartIsReportedAndNothingIsCongratulated)
{
    // The program itself exists here; only the runner is missing.
    dm->StatIni().WriteString(QStringLiteral("MEDCTAT"), QStringLiteral("RUNNER"), path(QStringLiteral("no-runner")));
    openControl();
    DbfTable medstat;
    TfmViewCtrl w(*dm, medstat);
    run(w, 1, QStringLiteral("2021"));
    // An ASSERT, because the next lines read the first record.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text,
              QStringLiteral("Не удалось запустить программу контроля ") + path(QStringLiteral("statctrl.exe")));
    EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Error);

    // Without the program nothing is tried.
    messages.clear();
    QFile::remove(path(QStringLiteral("statctrl.exe")));
    // The object is typed again because a run can leave the parameter text in this field.
    w.EditOb->setText(QStringLiteral("123"));
    run(w, 1, QStringLiteral("2021"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не найдена подпрограмма контроля STATCTRL.EXE!")});
}

TEST_F(ControlRunTest, MissingControlTableAndFindingsAreSaid)
{
    QFile::remove(path(QStringLiteral("MEDCTAT/Control.DBF")));
    TTablesFM catalogue;
    // No modal handler is set, as the click must return with its message without opening the
    // window.
    catalogue.sbCtrlMZClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Файл \"CONTROL.DBF\" не найден!")});
    messages.clear();

    DbfTable medstat;
    TfmViewCtrl w(*dm, medstat);
    // No run has taken place, so there is no error file to show; the message gives its full path.
    w.SpeedButton1Click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Файл ") + path(QStringLiteral("MEDCTAT/ERR0.TXT"))
                                            + QStringLiteral(" с сообщениями об ошибках не найден!")});
}

TEST(MyDBGridTest, AReadOnlyGridOnlyHandsTheClickOn)
{
    QStandardItemModel model(3, 2);
    TMyDBGrid grid;
    grid.setModel(&model);
    grid.resize(300, 200);
    grid.show();
    grid.setCurrentIndex(model.index(0, 0));
    grid.ReadOnly = true;
    // -1 means that no click has been remembered yet.
    EXPECT_EQ(grid.GetClickCol(), -1);
    EXPECT_EQ(grid.GetClickRow(), -1);
    int downs = 0;
    // The comparison adds 1 for the left button and 0 for another one.
    grid.OnMouseDown = [&downs](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &) {
        downs += button == Qt::LeftButton;
    };
    // The cell rectangle is in viewport coordinates, the same ones the mouse events below use.
    const QPoint inRow2 = grid.visualRect(model.index(2, 1)).center();
    // In a read-only grid the press reaches the callback, but the current row stays 0, no position
    // is remembered and the move starts no drag.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, inRow2);
    QTest::mouseMove(grid.viewport(), inRow2 + QPoint(5, 5));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_FALSE(grid.Dragging());
    EXPECT_EQ(grid.GetClickCol(), -1);
    EXPECT_EQ(grid.GetClickRow(), -1);
    // The first press is ended before the mode changes, so the second one starts afresh.
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, inRow2);

    // Writable: the click moves the row, is remembered and a move drags.
    grid.ReadOnly = false;
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, inRow2);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    // Despite their names these return the click position in pixels, not a column and a row
    // number.
    EXPECT_EQ(grid.GetClickCol(), inRow2.x());
    EXPECT_EQ(grid.GetClickRow(), inRow2.y());
    // The event is built by hand to state that the left button is held during the move; NoButton
    // is what Qt expects as the cause of a move.
    QMouseEvent move(QEvent::MouseMove, inRow2 + QPoint(5, 5), grid.viewport()->mapToGlobal(inRow2 + QPoint(5, 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
    EXPECT_TRUE(grid.Dragging());
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, inRow2);
    EXPECT_FALSE(grid.Dragging());
}
