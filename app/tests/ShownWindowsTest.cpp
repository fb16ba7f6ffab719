// The real program on a bare virtual display: the report-table window's
// dialogs, menus and questions are painted, and what is typed right after
// the login stays in the patient list's search box.
#include "app/tests/VellorProcess.h"
#include "platform/db/testing/ByHand.h"

namespace {

using app_testing::VellorProcessTest;

class ShownWindowsTest : public VellorProcessTest
{
protected:
    // True once the window shows more than a few colours and is not mostly
    // black (a window left unpainted over blackened ones stays black).
    bool painted(const QString &window, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        app_testing::WindowPixels px;
        do {
            px = app_testing::windowPixels(displayName, window);
            if (px.shown && px.colours > 8 && px.blackShare < 0.2)
                return true;
            QThread::msleep(100);
        } while (t.elapsed() < timeoutMs);
        ADD_FAILURE() << "window " << window.toStdString() << (px.shown ? "" : " not shown") << ": " << px.width
                      << "x" << px.height << ", " << px.colours << " colours, " << int(px.blackShare * 100)
                      << "% black";
        return false;
    }
    void click(const QString &window, int x, int y)
    {
        // No --sync: it would wait for a move that never comes when the
        // pointer is already there.
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x), QString::number(y)});
        xdo({QStringLiteral("click"), QStringLiteral("1")});
    }
    // Keys to whatever has the keyboard (an open menu holds it).
    void press(std::initializer_list<const char *> sequence)
    {
        for (const char *key : sequence)
            xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), QString::fromLatin1(key)});
    }
    // The program's shown windows, newest last.
    QStringList shownWindows()
    {
        return xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(program.processId())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Blackens what is shown, so that a window coming up unpainted stays black.
    void blackenShown() { ASSERT_TRUE(app_testing::blackenWindows(displayName, shownWindows())); }
    // The shown window other than `known` that came up last, within the time.
    QString newWindow(const QStringList &known, int timeoutMs = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            const QStringList ids = shownWindows();
            for (auto it = ids.crbegin(); it != ids.crend(); ++it)
                if (!known.contains(*it))
                    return *it;
            QThread::msleep(100);
        }
        return {};
    }
};

#ifdef VELLOR_SEED_TEMPLATES
TEST_F(ShownWindowsTest, ReportTableDialogsMenusAndQuestionArePainted)
{
    QProcess seed;
    seed.start(QStringLiteral(VELLOR_SEED_TEMPLATES), {tabPath});
    ASSERT_TRUE(seed.waitForFinished(120000) && seed.exitCode() == 0) << seed.readAllStandardError().toStdString();
    {
        // Only a user who may change tables is asked whether to keep one.
        platform::db::Connection c(QStringLiteral("RIGHTS"));
        c.connect(mainParams());
        platform::db::testing::byHand(c, QStringLiteral("UPDATE USER_RIGHTS SET REPORTS_VIEW = 1, REPORTS_EDIT = 1 WHERE ID_USER_RIGHTS = 0"));
        c.disconnect();
    }

    const QString main = startAndLogIn();
    ASSERT_FALSE(main.isEmpty()) << "the main window did not come up";
    keys(main, {QStringLiteral("ctrl+o")});
    const QString catalogue = waitForWindow(QStringLiteral("^Таблицы"));
    ASSERT_FALSE(catalogue.isEmpty()) << "Ctrl+O opened no catalogue";
    // "Списки и отчеты", its sixth table, opened by Enter as a clerk would.
    keys(catalogue, {QStringLiteral("Down"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"),
                     QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                     QStringLiteral("Return")});
    const QString table = waitForWindow(QStringLiteral("^Список на диспансеризацию"));
    ASSERT_FALSE(table.isEmpty()) << "the table did not open";
    EXPECT_TRUE(painted(table));

    // The window's first menu; the last one ("Данные", reached by Left) and its
    // fill command's dialog.
    blackenShown();
    click(table, 25, 10);
    const QString menu = newWindow({main, catalogue, table});
    ASSERT_FALSE(menu.isEmpty()) << "the menu did not drop down";
    EXPECT_TRUE(painted(menu));
    press({"Left", "Return"});
    const QString fill = waitForWindow(QStringLiteral("Создание списка ДД"));
    ASSERT_FALSE(fill.isEmpty()) << "\"Сформировать из БД\" opened no dialog";
    EXPECT_TRUE(painted(fill));
    keys(fill, {QStringLiteral("Escape")});

    // After the dialog, the menu again and its "Сохранить как ..".
    blackenShown();
    click(table, 25, 10);
    const QString again = newWindow({main, catalogue, table});
    ASSERT_FALSE(again.isEmpty()) << "the menu did not drop down";
    EXPECT_TRUE(painted(again));
    press({"Down", "Down", "Down", "Return"});
    const QString saveAs = waitForWindow(QStringLiteral("^Сохранить как"));
    ASSERT_FALSE(saveAs.isEmpty()) << "\"Сохранить как ..\" opened no dialog";
    EXPECT_TRUE(painted(saveAs));
    keys(saveAs, {QStringLiteral("Escape")});

    // Closing asks whether to keep the table.
    blackenShown();
    keys(table, {QStringLiteral("Escape")});
    const QString question = waitForWindow(QStringLiteral("^Подтверждение"));
    ASSERT_FALSE(question.isEmpty()) << "closing asked nothing";
    EXPECT_TRUE(painted(question));
    keys(question, {QStringLiteral("Tab"), QStringLiteral("space")});  // "Нет"
}
#endif

// What a user types right after the login goes to the list's search box,
// which has the focus: it finds the patient, Enter there and Enter again
// open a new visit of his, and no card is changed or added by the typing.
TEST_F(ShownWindowsTest, TypingRightAfterTheLoginSearchesTheList)
{
    {
        platform::db::Connection c(QStringLiteral("PATIENTS"));
        c.connect(mainParams());
        c.execute(QStringLiteral("INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME) VALUES (2, 'Petrova', 'Anna')"));
        c.disconnect();
    }
    const QString main = startAndLogIn();
    ASSERT_FALSE(main.isEmpty()) << "the main window did not come up";
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("Petr")});
    keys(main, {QStringLiteral("Return"), QStringLiteral("Return")});
    EXPECT_FALSE(waitForWindow(QStringLiteral("Petrova"), 15000).isEmpty()) << "no visit of the patient typed opened";
    EXPECT_TRUE(terminateAndWait());
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(LAST_NAME, ',') FROM (SELECT LAST_NAME FROM PATIENT ORDER BY IDP)"))
                  .toString(),
              QStringLiteral("Иванов,Petrova"));
}

} // namespace
