// The error-protocol window: rich text kept through its files, the
// command-line file at every showing, and the control commands showing it.
#include "reports/TProtocolFM.h"
#include "reports/TTableF1FM.h"

#include "reports/tests/ReportsFixture.h"

#include <QFile>
#include <QTextCursor>
#include <QTextEdit>

using namespace reports;
using platform::ui::MessageButton;

namespace {

class ProtocolWindowTest : public reports::testing::ReportsTest
{
protected:
    void TearDown() override
    {
        // The protocol window lives in a global and the arguments in a static member, so both
        // outlast a test body. They are dropped before the base fixture goes down; arguments left
        // in place would replace the text in the next test that shows the window.
        delete ProtocolFM;
        TProtocolFM::CommandLineArguments.clear();
        ReportsTest::TearDown();
    }
};

} // namespace

TEST_F(ProtocolWindowTest, ABoldRunSavedAsRtfReopensBold)
{
    TProtocolFM window;
    QTextCursor c(window.Editor->document());
    c.insertText(QStringLiteral("обычный "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("жирный"), bold);
    const QString path = file(QStringLiteral("protocol.txt"));  // RTF whatever the extension
    ASSERT_TRUE(window.SaveFile(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("{\\rtf"));

    TProtocolFM other;
    ASSERT_TRUE(other.LoadFile(path));
    EXPECT_EQ(other.Editor->toPlainText(), QStringLiteral("обычный жирный"));
    QTextCursor at(other.Editor->document());
    // A cursor reports the format of the character before it. The plain run takes positions 0 to
    // 8, so 10 falls inside the bold word and 3 inside the plain one.
    at.setPosition(10);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    at.setPosition(3);
    EXPECT_NE(at.charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(other.Editor->document()->isModified());

    // A truncated file loads as far as it goes.
    QFile cut(file(QStringLiteral("cut.rtf")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The bold group and the outer group are never closed. The six hex escapes are code page 1251
    // bytes and must still come out as the word checked below.
    cut.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard{\\b \\'ce\\'f8\\'e8\\'e1\\'ee\\'ea");
    cut.close();
    // The same window loads a second file, so the first text has to be gone: startsWith would fail
    // if the load appended.
    ASSERT_TRUE(other.LoadFile(file(QStringLiteral("cut.rtf"))));
    EXPECT_TRUE(other.Editor->toPlainText().startsWith(QStringLiteral("Ошибок")));
    EXPECT_EQ(other.PositionText(), QStringLiteral("Стр.:   1   Стл:   1"));
}

TEST_F(ProtocolWindowTest, TheCommandLineFileReplacesTheCallersTextAtEveryShowing)
{
    QFile f(file(QStringLiteral("args.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xd4\xe0\xe9\xeb");  // "Файл" in code page 1251
    f.close();
    TProtocolFM::CommandLineArguments = {QStringLiteral("Vellor"), file(QStringLiteral("args.txt"))};
    // The second round proves that the file wins again on a later showing, not just when the
    // window is first used.
    for (int i = 0; i < 2; ++i) {
        QString shown;
        // The handler is set before the call because the window is modal: the text has to be read
        // while it is open, and closing it lets ShowProtocolWindow return.
        reports::testing::whenModal([&](QWidget *w) {
            shown = static_cast<TProtocolFM *>(w)->Editor->toPlainText();
            w->close();
        });
        ShowProtocolWindow(QStringLiteral("Протокол ошибок"), QStringLiteral("находки"));
        EXPECT_EQ(shown, QStringLiteral("Файл")) << i;
    }
}

TEST_F(ProtocolWindowTest, TheControlCommandsShowTheirFindings)
{
    addTemplate(30, QStringLiteral("Форма"), QByteArray());
    openTemplate(30);
    TTableF1FM window;
    window.FormShow();
    platform::sheet::Workbook &b = window.book();
    // With no conditions stored, both commands answer with a message box instead of the window, so
    // no modal handler is needed yet.
    window.MControlClick();
    window.MViewControlClick();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Ошибки не обнаружены"),
                                             QStringLiteral("Условия контроля в текущем листе не обнаружены")}));
    b.SetTextRC(100, 3, QStringLiteral("гр.3"));
    b.SetNumberRC(101, 3, 7);
    // A column's condition sits on the column service sheet, 22 rows below the head and in the
    // column it governs. C101 holds 7, so C101<5 fails and gives one finding.
    b.SetTextSRC(ColServiceSheet(b), LastHeadRow + 22, 3, QStringLiteral("C101<5"));
    QString caption, text;
    reports::testing::whenModal([&](QWidget *w) {
        caption = w->windowTitle();
        text = static_cast<TProtocolFM *>(w)->Editor->toPlainText();
        w->close();
    });
    window.MControlClick();
    EXPECT_EQ(caption, QStringLiteral("Протокол ошибок"));
    EXPECT_TRUE(text.contains(QStringLiteral("Ячейка C101 со значением 7 и условием C101<5"))) << text.toStdString();
}
