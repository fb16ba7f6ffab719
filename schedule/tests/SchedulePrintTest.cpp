// The schedule's printouts from its windows: the day list filled into the
// built "Расписание" and the queue into "Очередь" (the report table's print
// link standing in, the template read from the build), and the
// coupon-referral handed to the main window's document print.
#include "ScheduleWindowFixture.h"

#include "schedule/SchedulePrint.h"
#include "schedule/TScheduleDoctorForm.h"
#include "schedule/TScheduleEditorDayForm.h"
#include "schedule/TScheduleRegistratorForm.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "patients/api/PatientDocumentLinks.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "reports/api/ReportLinks.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace {

using platform::sheet::Workbook;

// Gives an empty array when the file cannot be opened; printInto then reports the failed load with
// the file's name.
QByteArray builtTemplate(const char *file)
{
    QFile f(QDir(QStringLiteral(VELLOR_REPORT_TEMPLATES_DIR)).filePath(QString::fromLatin1(file)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Prints from the schedule's windows with the outside world replaced by registry links. SetUp adds
// the report rows that the codes are looked up by, a test installs a link and runs the print
// command, and the link keeps what it was handed for the checks.
class SchedulePrint : public ScheduleWindowFixture
{
protected:
    void SetUp() override
    {
        ScheduleWindowFixture::SetUp();
        // The report tables hold a row of each list's code (the print link
        // stands in for the window that would open it).
        dm->SQLConnectF1Tables.connect(tabDb->params());
        const int folder = dm->SQLConnectF1Tables
                               .scalar(QStringLiteral("select KOD_FOLDER from INSERT_SBR(100, 'Списки', 1, NULL, NULL, NULL, NULL)"))
                               .toInt();
        int npp = 0;
        // A braced list is evaluated from left to right, so the three rows get the numbers 100,
        // 200 and 300. The same text serves as code and as name.
        for (const char *code : {"Расписание", "Сводка", "Очередь"})
            dm->SQLConnectF1Tables.scalar(QStringLiteral("select KOD_ELMT from INSERT_CAT(?, ?, ?, ?, NULL)"),
                                          {npp += 100, folder, QString::fromUtf8(code), QString::fromUtf8(code)});
    }
    void TearDown() override
    {
        // The registry and the current patient outlive a test, and the links hold references to
        // the test's own objects. They must be cleared before another test can call them.
        registry().Clear();
        currentPatient().Reset();
        ScheduleWindowFixture::TearDown();
    }

    // The print link over the built template `file`: an earlier fill's rows
    // left below the body and a mark in the hidden data area first; the
    // filled workbook is kept in `book`.
    void printInto(const char *file)
    {
        // Has to run before the print command, which finds the link through the registry. The fill
        // callback comes from the window under test and is run here on the prepared workbook.
        registry().SetLink(links::PrintReportDocument,
                           [this, file](QWidget *, const QString &code,
                                        const std::function<void(Workbook &)> &fill) {
                               codes << code;
                               EXPECT_TRUE(book.ReadFromBlob(builtTemplate(file))) << file;
                               // Starts at 102 because 101 is the first body row, whose format the
                               // fill copies. The old text goes down to row 130, further than any
                               // fill here reaches, so rows left behind would show in LastRow.
                               for (int r = 102; r <= 130; ++r)
                                   book.SetTextRC(r, 3, QStringLiteral("старое"));
                               // The marks in columns 5 and 3 tell the two printouts apart: the
                               // day list clears only the first of them, while the queue clears
                               // column 3 as well.
                               book.SetTextRC(40, 5, QStringLiteral("данные"));
                               book.SetTextRC(40, 3, QStringLiteral("данные"));
                               fill(book);
                               return true;
                           });
    }

    Workbook book;
    QStringList codes;
};

} // namespace

TEST_F(SchedulePrint, TimesAndCaptionsAsTheListsPrintThem)
{
    // The cell form drops the seconds and the text form keeps them; neither pads the hour.
    // Midnight is a real time and prints as 0:00, while a null value prints as nothing.
    const struct
    {
        QVariant time;
        const char *cell, *text;
    } times[] = {
        {QTime(9, 5), "9:05", "9:05:00"},
        {QTime(10, 30), "10:30", "10:30:00"},
        {QTime(0, 0), "0:00", "0:00:00"},
        {QVariant(), "", ""},
    };
    for (const auto &t : times) {
        EXPECT_EQ(ScheduleTimeCell(t.time), QString::fromLatin1(t.cell));
        EXPECT_EQ(ScheduleTimeText(t.time), QString::fromLatin1(t.text));
    }
    // The cut is made right at the parenthesis, so the space before it stays. A caption without
    // one comes back whole.
    EXPECT_EQ(ScheduleCaptionBeforeParenthesis(QStringLiteral("Терапевт Иванов И.И. (Отд. 1)")),
              QStringLiteral("Терапевт Иванов И.И. "));
    EXPECT_EQ(ScheduleCaptionBeforeParenthesis(QStringLiteral("Кабинет 5")), QStringLiteral("Кабинет 5"));
}

TEST_F(SchedulePrint, TheDayListFillsTwelveRowsInTheFirstBodyRowsFormat)
{
    // Ten slots from 9:05, a gap to 10:30 and the slot then: twelve rows.
    addSlots(first, day, "09:05", "09:55", QTime(0, 5));
    addSlots(first, day, "10:30", "10:35");
    data->Book(first, day, at("09:10"), 7, 0);
    TScheduleEditorDayForm f(nullptr, QStringLiteral("Пациент: Петров Иван"), 7, 0,
                             QStringLiteral("Терапевт Иванов И.И. (Отд. 1)"), day, first, *data);
    // The gap from 09:55 to 10:30 is a record of its own: ten slots, the gap and the last slot
    // make twelve.
    ASSERT_EQ(f.Slots->RecordCount(), 12);
    // Filling goes through the whole list, so the cursor is put in the middle to show that the
    // print brings it back to record 5.
    f.Slots->SetRecNo(5);
    printInto("54-raspisanie.vts");
    ASSERT_TRUE(runScheduleCommand(f.acPrintSchedule));
    EXPECT_EQ(codes, QStringList{QStringLiteral("Расписание")});
    EXPECT_EQ(f.Slots->RecNo(), 5);

    EXPECT_EQ(book.TextRC(22, 3), day.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(book.TextRC(23, 3), QStringLiteral("Терапевт Иванов И.И. "));
    EXPECT_TRUE(book.TextRC(40, 5).isEmpty());
    EXPECT_EQ(book.TextRC(40, 3), QStringLiteral("данные"));
    // The earlier fill's rows are gone: nothing below the twelfth row.
    EXPECT_EQ(book.LastRow(), 112);
    // Record i goes to row 100 + i and its number to column 2. Columns 2 to 6 must look like row
    // 101, since the added rows take their format from it.
    for (int i = 1; i <= 12; ++i) {
        const int row = 100 + i;
        EXPECT_EQ(book.NumberRC(row, 2), i);
        for (int c = 2; c <= 6; ++c)
            EXPECT_EQ(book.CellFormatSRC(1, row, c), book.CellFormatSRC(1, 101, c)) << row << ":" << c;
    }
    EXPECT_EQ(book.TextRC(101, 3), QStringLiteral("9:05"));
    EXPECT_EQ(book.TextRC(101, 4), QStringLiteral("9:10"));
    EXPECT_EQ(book.TextRC(112, 3), QStringLiteral("10:30"));
    EXPECT_EQ(book.TextRC(112, 4), QStringLiteral("10:35"));
    // The booked slot names its patient; the rows copied after it do not.
    EXPECT_TRUE(book.TextRC(102, 5).startsWith(QStringLiteral("Петров"))) << book.TextRC(102, 5).toStdString();
    EXPECT_TRUE(book.TextRC(103, 5).isEmpty());
    EXPECT_TRUE(book.TextRC(103, 6).isEmpty());
    // The print area ends with the last filled row, 100 + 12, so its length follows the list.
    EXPECT_EQ(book.PageSettings(1).printArea, QStringLiteral("$B$90:$F$112"));
}

TEST_F(SchedulePrint, TheQueuePrintsTheElementsNameWholeAndClearsTheDataColumns)
{
    // The name itself has a parenthesis, so a caption cut the way the day list cuts it would be
    // noticed.
    core::testing::DoctorRow(rows(), 3).name(QStringLiteral("Иванов (Отд. 1)")).insert();
    data->InsertElement(3, QStringLiteral("0"), QStringLiteral("1"));
    const int third = scalar(QStringLiteral("SELECT ID_ELEMENT FROM SCHEDULE_MASTER WHERE ID_SUBJECT = 3")).toInt();
    addSlots(third, day, "09:00", "09:30", QTime(0, 15));
    TScheduleDoctorForm f(nullptr, *data);
    f.ElementId = third;
    f.Prepare();
    f.ShowDay(day);
    ASSERT_TRUE(f.btnPrint->isEnabled());
    printInto("56-ochered.vts");
    f.btnPrint->click();
    EXPECT_EQ(codes, QStringList{QStringLiteral("Очередь")});
    // Without the parenthesis in the label, the comparison below could not tell a whole name from
    // a cut one.
    ASSERT_TRUE(f.lbElement->text().contains(QStringLiteral("(Отд. 1)"))) << f.lbElement->text().toStdString();
    EXPECT_EQ(book.TextRC(23, 3), f.lbElement->text());
    EXPECT_TRUE(book.TextRC(40, 3).isEmpty());
    // Half an hour at 15 minutes gives two slots, so the body is rows 101 and 102. This print area
    // stops at column E, one column before the day list's.
    EXPECT_EQ(book.LastRow(), 102);
    EXPECT_EQ(book.TextRC(102, 3), QStringLiteral("9:15"));
    EXPECT_EQ(book.PageSettings(1).printArea, QStringLiteral("$B$90:$E$102"));
}

TEST_F(SchedulePrint, TheCouponFromTheDayEditorMovesTheMainListToTheSlotsPatient)
{
    addSlots(first, day, "09:05", "09:25", QTime(0, 10));
    data->Book(first, day, at("09:15"), 7, 0);
    core::testing::PatientRow(rows(), 8).name(QStringLiteral("Сидоров")).insert();
    currentPatient().WholePatientList = false;
    // The main list is limited to patient 8 while the booked slot belongs to patient 7, so the
    // print has to move the list.
    dm->sdsPatient->SetCommandText(QStringLiteral("SELECT * FROM PATIENT WHERE IDP = 8"));
    dm->cdsPatient->Open();
    links::PatientDocument printed;
    int mainPatient = 0;
    registry().SetLink(links::PrintPatientDocument, [&](QWidget *, const links::PatientDocument &d) {
        printed = d;
        // Read inside the link, at the moment of printing: the main list must already stand on the
        // slot's patient when the document is handed over.
        mainPatient = dm->cdsPatient->FieldByName(QStringLiteral("IDP")).AsInteger();
        return true;
    });
    TScheduleEditorDayForm f(nullptr, QStringLiteral("Пациент: Сидоров"), 8, 0, QStringLiteral("Врачев1"), day, first,
                             *data);
    f.Slots->SetRecNo(1);
    EXPECT_FALSE(f.acPrintTicket->isEnabled());  // a free slot
    f.Slots->SetRecNo(2);
    ASSERT_TRUE(runScheduleCommand(f.acPrintTicket));
    EXPECT_EQ(printed.kind, 5);
    // The strings go in the order date, element caption, start and end, with the times in the form
    // that keeps seconds.
    EXPECT_EQ(printed.strings, (QStringList{day.toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("Врачев1"),
                                            QStringLiteral("9:15:00"), QStringLiteral("9:25:00")}));
    EXPECT_EQ(currentPatient().SchedulePrintPatientId, 7);
    EXPECT_EQ(mainPatient, 7);
}

TEST_F(SchedulePrint, TheCouponFromTheBookingWindowKeepsTheMainListsPatient)
{
    addSlots(first, day, "09:00", "09:20", QTime(0, 10));
    data->Book(first, day, at("09:10"), 7, 0);
    currentPatient().WholePatientList = false;
    // Here the main list already holds the slot's patient, so there is no need to move it.
    dm->sdsPatient->SetCommandText(QStringLiteral("SELECT * FROM PATIENT WHERE IDP = 7"));
    dm->cdsPatient->Open();
    links::PatientDocument printed;
    registry().SetLink(links::PrintPatientDocument, [&](QWidget *, const links::PatientDocument &d) {
        printed = d;
        return true;
    });
    TScheduleRegistratorForm f(nullptr, *data);
    f.PatientId = 7;
    f.ShowDay(day);
    // The element is located before the start, because the times searched next are those of the
    // chosen element.
    ASSERT_TRUE(f.LocateElement(first));
    ASSERT_TRUE(f.LocateStart(at("09:10")));
    ASSERT_TRUE(runScheduleCommand(f.acPrintTicket));
    // This window has no caption passed in, so the name on the coupon comes from the current row
    // of its element list.
    EXPECT_EQ(printed.strings.value(1), scheduleText(*f.Master, QStringLiteral("SUBJECT")));
    EXPECT_EQ(printed.strings.value(2), QStringLiteral("9:10:00"));
    EXPECT_EQ(currentPatient().SchedulePrintPatientId, 7);
    // Moving to the free slot is enough to disable the coupon, without a separate refresh from the
    // test.
    ASSERT_TRUE(f.LocateStart(at("09:00")));
    EXPECT_FALSE(f.acPrintTicket->isEnabled());
}
