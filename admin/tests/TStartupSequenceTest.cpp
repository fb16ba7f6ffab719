/*
 * Runs a program start from small lambdas that record when they are called, with the real splash
 * and about windows. Run() shows the splash, builds the main window and runs the first group
 * beneath it. If the global StartupSucceeded still holds, the second group follows once the splash
 * is gone, and the main window is shown. A first-group step refuses the start by clearing that
 * global, while an exception leaves Run() altogether. The splash, the main window and the steps
 * have to be registered before Run() is called.
 */
#include "core/TStartupSequence.h"

#include "core/ApplicationHelp.h"
#include "admin/TLogoFM.h"
#include "admin/TfmAbout.h"
#include "core/qelCommon.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Looks for a living splash among the top-level widgets and does not ask whether it is shown. A
// null result therefore means that the splash has been destroyed, not just hidden.
TLogoFM *visibleSplash()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *s = qobject_cast<TLogoFM *>(w))
            return s;
    return nullptr;
}

// The QPointers become null when their objects are deleted, which lets a test see what the
// sequence frees. The steps hold a reference to this record, so it must be declared before the
// sequence.
struct Trace
{
    QStringList steps;
    QPointer<QWidget> main;
    QPointer<QObject> second;
};

// A sequence whose steps record their order; `failIn` makes that first-group
// step refuse the start-up.
void build(TStartupSequence &seq, Trace &t, int failIn = -1)
{
    seq.SetSplash(ShowLogoSplash);
    seq.SetMainWindow([&t] {
        t.steps << QStringLiteral("main");
        auto *w = new QWidget;
        t.main = w;
        return w;
    });
    for (int i = 0; i < 2; ++i)
        seq.AddFirstGroup([&t, i, failIn] {
            // Records the flag as the step finds it: "first1:0" means that the second step ran
            // after the first had already refused.
            t.steps << QStringLiteral("first%1:%2").arg(i).arg(StartupSucceeded);
            EXPECT_NE(visibleSplash(), nullptr);
            if (i == failIn)
                StartupSucceeded = false;
            return new QObject;
        });
    seq.AddSecondGroup([&t] {
        t.steps << QStringLiteral("second");
        EXPECT_EQ(visibleSplash(), nullptr);
        auto *o = new QObject;
        t.second = o;
        return o;
    });
}

TEST(TStartupSequence, CreatesBothGroupsAndShowsTheMainWindow)
{
    // Starts at false on purpose. The trace expects "first0:1", so Run() must set the flag itself
    // before the first step.
    StartupSucceeded = false;
    Trace t;
    {
        // The inner scope destroys the sequence while the trace is still there to be examined.
        TStartupSequence seq;
        build(seq, t);
        ASSERT_TRUE(seq.Run());
        EXPECT_EQ(t.steps, QStringList({QStringLiteral("main"), QStringLiteral("first0:1"),
                                        QStringLiteral("first1:1"), QStringLiteral("second")}));
        EXPECT_TRUE(t.main->isVisible());
        EXPECT_EQ(visibleSplash(), nullptr);
    }
    // The sequence frees what it created.
    EXPECT_TRUE(t.main.isNull());
    EXPECT_TRUE(t.second.isNull());
}

TEST(TStartupSequence, RefusedStartUpSkipsSecondGroupAndMainWindow)
{
    Trace t;
    TStartupSequence seq;
    build(seq, t, 0);
    EXPECT_FALSE(seq.Run());
    // The first group is created whatever happens.
    EXPECT_EQ(t.steps, QStringList({QStringLiteral("main"), QStringLiteral("first0:1"),
                                    QStringLiteral("first1:0")}));
    EXPECT_FALSE(t.main->isVisible());
    EXPECT_EQ(visibleSplash(), nullptr);
}

// Vellor builds its main window after the data module, whose connection
// holds the login: still under the splash, whatever that step gave, and
// shown only when the start-up succeeds.
TEST(TStartupSequence, MainWindowAfterTheFirstStep)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "succeeded");
        Trace t;
        TStartupSequence seq;
        build(seq, t, refused ? 0 : -1);
        bool underSplash = false;
        // Replaces the main window step set by build(); otherwise underSplash would stay false.
        seq.SetMainWindow([&t, &underSplash] {
            t.steps << QStringLiteral("main");
            underSplash = visibleSplash() != nullptr;
            auto *w = new QWidget;
            t.main = w;
            return w;
        });
        // With 1, the window is built between the two first-group steps, so a refusal in step 0
        // does not prevent its creation, only its showing.
        seq.SetMainWindowAfterFirstSteps(1);
        EXPECT_EQ(seq.Run(), !refused);
        QStringList expected{QStringLiteral("first0:1"), QStringLiteral("main"),
                             refused ? QStringLiteral("first1:0") : QStringLiteral("first1:1")};
        if (!refused)
            expected << QStringLiteral("second");
        EXPECT_EQ(t.steps, expected);
        EXPECT_TRUE(underSplash);
        ASSERT_FALSE(t.main.isNull());
        EXPECT_EQ(seq.MainWindow(), t.main.data());
        EXPECT_EQ(t.main->isVisible(), !refused);
    }
}

TEST(TStartupSequence, ErrorInAStepFreesTheSplash)
{
    TStartupSequence seq;
    seq.SetSplash(ShowLogoSplash);
    QPointer<TLogoFM> splash;
    bool splashShown = false;
    // The return type is spelled out because the body only throws, and the lambda would otherwise
    // return void.
    seq.AddFirstGroup([&]() -> QObject * {
        splash = visibleSplash();
        // Kept separately: after the error the pointer is null both for a freed splash and for one
        // that was never there.
        splashShown = !splash.isNull();
        throw std::runtime_error("creation failed");
    });
    EXPECT_THROW(seq.Run(), std::runtime_error);
    EXPECT_TRUE(splashShown);
    EXPECT_TRUE(splash.isNull());
}

TEST(TStartupSequence, SplashAndAboutShowTheBuildVersion)
{
    // Emptied so that the version found afterwards must have been filled in during this run.
    ProgramVersion.clear();
    const QString expected = QStringLiteral("Версия: ") + QStringLiteral(VELLOR_VERSION_STRING);
    TStartupSequence seq;
    seq.SetSplash(ShowLogoSplash);
    QString splashText;
    seq.AddFirstGroup([&splashText] {
        // The text is copied inside the step, because the splash no longer exists once Run()
        // returns.
        splashText = visibleSplash()->Label1->text();
        // A step may create nothing. This sequence has no main window step either, and Run() still
        // succeeds.
        return nullptr;
    });
    ASSERT_TRUE(seq.Run());
    EXPECT_EQ(splashText, expected);
    EXPECT_EQ(ProgramVersion, QStringLiteral(VELLOR_VERSION_STRING));

    TfmAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе"));
    about.show();
    EXPECT_EQ(about.Label4->text(), expected);
    about.Button1->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

TEST(TStartupSequence, ProcessSettingsFixTheDateFormat)
{
    // Starts from a locale that puts the month first, so the expected text can only come from the
    // call below. With the 5th of March, swapped day and month would show.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TStartupSequence::ApplyProcessSettings();
    EXPECT_EQ(QLocale().toString(QDate(2024, 3, 5), QLocale::ShortFormat),
              QStringLiteral("05.03.2024"));
    EXPECT_EQ(QLocale().toDate(QStringLiteral("05.03.2024"), QLocale::ShortFormat),
              QDate(2024, 3, 5));
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("ВЕРМАЛ"));
    EXPECT_EQ(ApplicationHelpFile, QStringLiteral("chore.hlp"));
    // No help installed: nothing opens.
    EXPECT_FALSE(ShowHelpContents());
}

} // namespace
