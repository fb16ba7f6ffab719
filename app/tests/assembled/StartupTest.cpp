// The program's start-up as Vellor runs it, headless.
#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/TStartupSequence.h"
#include "admin/TLogoFM.h"
#include "admin/TfmAbout.h"
#include "core/ApplicationHelp.h"
#include "core/qelCommon.h"
#include "patients/StatusPanelBar.h"
#include "patients/TfmMain.h"
#include "platform/text/CodePage.h"
#include "platform/text/IniFile.h"
#include "platform/ui/testkit/TestKit.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace {

using platform::ui::testkit::MessagesTest;

// Runs the whole start-up sequence in a temporary program folder whose settings file names no
// database connection. The test writes that file, runs the sequence, and checks the windows, the
// settings read and the status panels. It then lets the sequence go out of scope, to see the
// global pointers cleared and the settings file still intact.
class StartupTest : public MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path());
    }
    void TearDown() override
    {
        // Taken back while the temporary folder still exists, so nothing later resolves a path
        // into a deleted folder.
        SetProgramFolder(QString());
        MessagesTest::TearDown();
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
};

// Each factory stores its object in the global pointer as well as returning it. They run later,
// inside Run(), so the second group reads fmMain at that moment and the main window must have been
// created by then.
void addVellorSteps(TStartupSequence &seq)
{
    seq.SetSplash(ShowLogoSplash);
    seq.SetMainWindow([] { return fmMain = new TfmMain; });
    seq.AddFirstGroup([] { return Datamod = new TDatamod(platform::ui::showBox); });
    seq.AddSecondGroup([] { return fmAbout = new TfmAbout(fmMain); });
}

TEST_F(StartupTest, WithoutConnectionSettingsTheMainWindowOpensUnconnected)
{
    QFile stat(path(QStringLiteral("StatVellor.INI")));
    ASSERT_TRUE(stat.open(QIODevice::WriteOnly));
    // Written in code page 1251, as the clinic's name is Cyrillic. Three of the values come back
    // below: LIST_PATIENTS=0 as PatientListMode false, CURRENT_FIND=3 as search field 3 and
    // IS_FILIAL=1 as a filial workstation.
    stat.write(platform::text::toCp1251(QStringLiteral(
        "[VELLOR_START]\r\nLIST_PATIENTS=0\r\nCURRENT_FIND=3\r\n"
        "[FILIAL]\r\nIS_FILIAL=1\r\n"
        "[MY_HOSPITAL]\r\nNAME_HOSPITAL=Поликлиника\r\nKOD_HOSPITAL=57\r\n")));
    // Closing flushes the text to disk before the sequence reads it.
    stat.close();

    {
        // The inner block ends the sequence's life before the pointers are compared with null and
        // the settings file is read again.
        TStartupSequence seq;
        addVellorSteps(seq);
        ASSERT_TRUE(seq.Run());

        EXPECT_TRUE(StartupSucceeded);
        ASSERT_NE(Datamod, nullptr);
        EXPECT_FALSE(Datamod->StartupSettingsFound());
        EXPECT_FALSE(Datamod->IsConnected());
        ASSERT_NE(fmMain, nullptr);
        EXPECT_TRUE(fmMain->isVisible());
        ASSERT_NE(fmAbout, nullptr); // second group created
        EXPECT_FALSE(fmAbout->isVisible());
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<TLogoFM *>(w), nullptr) << "splash left open";

        // What the main window read at creation.
        EXPECT_FALSE(fmMain->PatientListMode);
        EXPECT_EQ(fmMain->OnePatientSearchField, 3);
        EXPECT_TRUE(fmMain->IsFilialWorkstation);
        EXPECT_EQ(ApplicationHelpFile, path(QStringLiteral("chore.hlp")));

        // Activation shows that there is no connection.
        fmMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fmMain));
        EXPECT_FALSE(fmMain->DatabaseConnected);
        EXPECT_EQ(fmMain->stbMainFM->panelText(4), QStringLiteral("Соединение с БД: отсутствует"));
        EXPECT_EQ(fmMain->stbMainFM->panelText(3),
                  QStringLiteral("не задана, см. \"Администрирование БД\""));
        EXPECT_TRUE(messages.records().empty()); // no box at start-up
    }
    EXPECT_EQ(Datamod, nullptr);
    EXPECT_EQ(fmMain, nullptr);
    EXPECT_EQ(fmAbout, nullptr);

    // A run that never connected keeps the workstation's clinic.
    platform::text::IniFile ini(path(QStringLiteral("StatVellor.INI")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), {}),
              QStringLiteral("57"));
    // The file written above has no PATTERN section, so a 0 here can only have been stored by the
    // run; an absent key would give the default of -1.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("PATTERN"), QStringLiteral("PATTERN_VISIT_ID"), -1), 0);
}

} // namespace
