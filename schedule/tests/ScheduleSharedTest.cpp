// The schedule windows' shared routines without a database: places and
// column widths in Vellor.ini, the colours and their dialog, the doctor's
// settings, and the grid painting convention.
#include "schedule/ScheduleColors.h"
#include "schedule/ScheduleGridPainting.h"
#include "schedule/ScheduleShared.h"
#include "schedule/TScheduleColorForm.h"
#include "schedule/TScheduleDoctorSettingsForm.h"

#include "core/ProgramFolder.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/testkit/TestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Runs the routines against a temporary program folder, so a test finds in Vellor.ini just what it
// wrote itself or what the routine it called saved. A test either puts settings there through
// ini() and calls the reading side, or lets a window or dialog save them and reads the keys back.
// Dialogs are driven by clicking their own buttons. The chosen colours also live in
// ScheduleColorIndex, outside the fixture, so SetUp clears it, and colour tests call
// StartScheduleColors after writing the settings it has to pick up.
class ScheduleShared : public platform::ui::testkit::MessagesTest
{
protected:
    // The assertion leaves SetUp when the temporary folder could not be made, before the program
    // folder is pointed at an unusable path.
    void SetUp() override
    {
        MessagesTest::SetUp();
        ASSERT_TRUE(home.isValid());
        SetProgramFolder(home.path());
        ScheduleColorIndex.fill(0);
    }

    // Builds a new IniFile at each call, so a check does not depend on an object made before the
    // routine under test wrote to the file.
    platform::text::IniFile ini() const { return platform::text::IniFile(home.filePath(QStringLiteral("Vellor.ini"))); }

    QTemporaryDir home;
};

TEST_F(ScheduleShared, WindowsComeBackInsideTheScreen)
{
    struct Case
    {
        QRect saved;
        QSize screen;
        QRect expected;
    };
    // The size is cut to the screen first, then the window is pushed back inside. In the third
    // case a 400 by 300 window at 900, 700 would cross the right and bottom edges, so it moves to
    // 1024 - 400 = 624 and 768 - 300 = 468. The last case already fits and stays as saved.
    const Case cases[] = {
        {{100, 50, 1600, 1200}, {1024, 768}, {0, 0, 1024, 768}},
        {{-20, -5, 400, 300}, {1024, 768}, {0, 0, 400, 300}},
        {{900, 700, 400, 300}, {1024, 768}, {624, 468, 400, 300}},
        {{10, 20, 400, 300}, {1024, 768}, {10, 20, 400, 300}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitFormBounds(c.saved, c.screen), c.expected);

    QWidget form;
    form.setObjectName(QStringLiteral("ScheduleEditorForm"));
    form.setGeometry(100, 50, 1600, 1200);
    SaveFormBounds(&form);
    // The width is saved as it was, 1600, although no 1024 screen can hold it; fitting happens on
    // restore, against the screen of that moment.
    EXPECT_EQ(ini().ReadInteger(QStringLiteral("ScheduleEditorForm"), QStringLiteral("Width"), 0), 1600);
    QWidget again;
    // The object name is the section in the file, so the second window must carry the same one to
    // find the first one's place.
    again.setObjectName(QStringLiteral("ScheduleEditorForm"));
    RestoreFormBounds(&again, QSize(1024, 768));
    EXPECT_EQ(QRect(again.pos(), again.size()), QRect(0, 0, 1024, 768));
}

TEST_F(ScheduleShared, ColumnWidthsAreKeptWithinTheGrid)
{
    // The lower limit is 11 and the upper one lies 13 below the grid's width: 200 in a grid of 100
    // becomes 87. In a grid of 20 the upper limit would be 7, under the lower one, and then 11
    // wins.
    EXPECT_EQ(ClampColumnWidth(5, 500), 11);
    EXPECT_EQ(ClampColumnWidth(200, 100), 87);
    EXPECT_EQ(ClampColumnWidth(50, 20), 11);
    EXPECT_EQ(ClampColumnWidth(60, 100), 60);

    QWidget form;
    form.setObjectName(QStringLiteral("ScheduleDoctorForm"));
    platform::db::ClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("HOURS"), platform::db::FieldType::String, 13);
    ds.AddFieldDef(QStringLiteral("PATIENTS"), platform::db::FieldType::Integer);
    ds.CreateDataSet();
    auto *grid = new platform::ui::DataGrid(&form);
    grid->setObjectName(QStringLiteral("DBGrid"));
    grid->setDataSet(&ds);
    form.resize(500, 300);
    grid->resize(400, 200);
    form.show();

    // The section joins the form's and the grid's object names, and each key is a field name, so
    // renaming any of them loses the saved widths.
    const QString section = QStringLiteral("ScheduleDoctorForm_DBGrid");
    ini().WriteInteger(section, QStringLiteral("HOURS"), 5);
    ini().WriteInteger(section, QStringLiteral("PATIENTS"), 120);
    RestoreGridColumnWidths(grid);
    // Widths from the file go through the same limits: 5 is raised to 11, while 120 fits the 400
    // wide grid.
    EXPECT_EQ(grid->columnWidth(0), 11);
    EXPECT_EQ(grid->columnWidth(1), 120);

    grid->setColumnWidth(1, 90);
    SaveGridColumnWidths(grid);
    EXPECT_EQ(ini().ReadInteger(section, QStringLiteral("PATIENTS"), 0), 90);
}

TEST_F(ScheduleShared, WithoutASettingsFileRoseAndWaveAreWhiteAndTheFirstOkWritesThem)
{
    StartScheduleColors();
    EXPECT_EQ(ScheduleColor(ScheduleColorKey::Rose), QColor(255, 255, 255));
    EXPECT_EQ(ScheduleColor(ScheduleColorKey::Wave), QColor(255, 255, 255));
    EXPECT_EQ(ScheduleColor(ScheduleColorKey::Busy), QColor(252, 3, 28));
    // Loading the colours must not create the file; the OK button below does.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("Vellor.ini"))));

    TScheduleColorForm dialog;
    EXPECT_FALSE(dialog.btnReset->isEnabled());
    dialog.Box(ScheduleColorKey::Doctor)->setCurrentIndex(12);
    EXPECT_TRUE(dialog.btnReset->isEnabled());
    dialog.btnOK->click();
    EXPECT_EQ(ScheduleColor(ScheduleColorKey::Doctor), QColor(236, 255, 255));
    const QString section = QStringLiteral("ScheduleColorForm");
    // OK writes all 14 colours, not just the changed one, so Rose and Wave get an explicit 0 from
    // here on.
    EXPECT_EQ(ini().ReadSection(section).size(), 14);
    EXPECT_EQ(ini().ReadInteger(section, QStringLiteral("Doctor"), -1), 12);
    EXPECT_EQ(ini().ReadInteger(section, QStringLiteral("Rose"), -1), 0);
    EXPECT_EQ(ini().ReadInteger(section, QStringLiteral("Wave"), -1), 0);
    EXPECT_EQ(ini().ReadInteger(section, QStringLiteral("Beg"), -1), 13);
}

TEST_F(ScheduleShared, ResetThenCancelPaintsTheDefaultsButKeepsTheFile)
{
    const QString section = QStringLiteral("ScheduleColorForm");
    ini().WriteInteger(section, QStringLiteral("Doctor"), 7);
    ini().WriteInteger(section, QStringLiteral("Rose"), 11);
    ini().WriteInteger(section, QStringLiteral("Free"), 99);   // not in the palette: the default stays
    // Has to follow the writes above, since the colours are read from the file here.
    StartScheduleColors();
    EXPECT_EQ(ScheduleColor(ScheduleColorKey::Doctor), QColor(134, 134, 134));
    EXPECT_EQ(ScheduleColor(ScheduleColorKey::Free), QColor(143, 255, 32));

    TScheduleColorForm dialog;
    EXPECT_EQ(dialog.Box(ScheduleColorKey::Doctor)->currentIndex(), 7);
    EXPECT_TRUE(dialog.btnReset->isEnabled());
    dialog.btnReset->click();
    EXPECT_EQ(dialog.Box(ScheduleColorKey::Doctor)->currentIndex(), 1);
    // Reset is disabled again although Rose is still at 11, as checked below: Reset leaves Rose
    // alone, and Rose does not count as a change from the defaults.
    EXPECT_FALSE(dialog.btnReset->isEnabled());
    dialog.btnCancel->click();

    EXPECT_EQ(ScheduleColor(ScheduleColorKey::Doctor), QColor(117, 186, 255));
    EXPECT_EQ(ScheduleColorIndex[std::size_t(ScheduleColorKey::Rose)], 11);
    // Cancel does not undo the reset in memory, where Doctor is now at palette entry 1, but the
    // file still holds 7 for the next start.
    EXPECT_EQ(ini().ReadInteger(section, QStringLiteral("Doctor"), -1), 7);
}

TEST_F(ScheduleShared, DoctorSettingsDefaultToTrueAndOkWritesBoth)
{
    {
        TScheduleDoctorSettingsForm dialog;
        EXPECT_TRUE(dialog.cbMove->isChecked());
        EXPECT_TRUE(dialog.cbWarn->isChecked());
        dialog.cbMove->setChecked(false);
        dialog.btnCancel->click();
    }
    // The unticked box was cancelled, so nothing of it may reach the settings and the default
    // still holds.
    EXPECT_TRUE(ReadScheduleDoctorSettings().move);
    {
        TScheduleDoctorSettingsForm dialog;
        dialog.cbMove->setChecked(false);
        dialog.btnOK->click();
    }
    EXPECT_FALSE(ReadScheduleDoctorSettings().move);
    EXPECT_TRUE(ReadScheduleDoctorSettings().warn);
    // The flag is stored as the text 0, a form that other readers of the key rely on matching.
    EXPECT_EQ(ini().ReadString(QStringLiteral("ScheduleDoctorSettingsForm"), QStringLiteral("Move"), {}),
              QStringLiteral("0"));
    TScheduleDoctorSettingsForm again;
    EXPECT_FALSE(again.cbMove->isChecked());
}

TEST_F(ScheduleShared, TheIntervalIsWrittenAsHoursAndMinutes)
{
    EXPECT_EQ(ReadScheduleInterval(), QTime(0, 15));
    ASSERT_TRUE(WriteScheduleInterval(QTime(0, 25)));
    EXPECT_EQ(ini().ReadString(QStringLiteral("ScheduleEditorSettingsForm"), QStringLiteral("Interval"), {}),
              QStringLiteral("00:25"));
    EXPECT_EQ(ReadScheduleInterval(), QTime(0, 25));
    // A value that is not a time falls back to the default of 15 minutes.
    ini().WriteString(QStringLiteral("ScheduleEditorSettingsForm"), QStringLiteral("Interval"), QStringLiteral("полчаса"));
    EXPECT_EQ(ReadScheduleInterval(), QTime(0, 15));
}

TEST_F(ScheduleShared, SlotGridsMarkPreliminaryAndReservedSlotsAndSkipTheFocusedCell)
{
    StartScheduleColors();
    platform::db::ClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("FORE"), platform::db::FieldType::String, 1);
    ds.AddFieldDef(QStringLiteral("RESERVED"), platform::db::FieldType::String, 1);
    ds.CreateDataSet();
    // Each row sets one flag only, so bold can be traced to FORE and underline to RESERVED.
    ds.AppendRecord({QStringLiteral("1"), QStringLiteral("0")});
    ds.AppendRecord({QStringLiteral("0"), QStringLiteral("1")});
    platform::ui::DataGrid grid;
    grid.setDataSet(&ds);
    // The callback gives every row the same colour key, which leaves the two flags as the only
    // difference between the rows.
    ScheduleGridDelegate delegate(&grid, [](const platform::db::ClientDataSet &, int) { return ScheduleColorKey::Lock; },
                                  true);
    const auto look = [&](int row) { return delegate.CellLook(grid.model()->index(row, 0)); };
    EXPECT_TRUE(look(0).bold);
    EXPECT_FALSE(look(0).underline);
    EXPECT_FALSE(look(1).bold);
    EXPECT_TRUE(look(1).underline);
    EXPECT_EQ(look(1).background, ScheduleColor(ScheduleColorKey::Lock));

    grid.show();
    grid.activateWindow();
    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(1, 0));
    // Some platforms do not give a test window the focus, so the background is checked only when
    // the grid really has it. The focused cell gets no background from the delegate, but keeps its
    // underline.
    if (grid.hasFocus()) {
        EXPECT_FALSE(look(1).background.has_value());
    }
    EXPECT_TRUE(look(1).underline);
}

} // namespace
