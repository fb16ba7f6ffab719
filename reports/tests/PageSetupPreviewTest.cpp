// Page setup, preview and printing of a report table: the page-setup dialog's
// immediate controls, scale and margin arrows, "Отмена", the preview's pages,
// the title rows around it, an empty table and the missing printer.
#include "reports/TPreviewFM.h"
#include "reports/TPrintDlgFM.h"
#include "reports/TTableF1FM.h"

#include "platform/sheet/view/PrintDialog.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/tests/ReportsFixture.h"

#include "platform/ui/testkit/TestKit.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

using namespace reports;
using platform::sheet::PageSetup;
using platform::sheet::Workbook;
using reports::testing::whenModal;

namespace {

// Opens a report table from a template and drives its modal dialogs. Such a dialog blocks the
// command that opens it, so a test hands its checks to whenModal first and only then calls the
// command, and the dialog must be closed from within the callback for the command to return.
// Afterwards the workbook shows what the dialog left behind.
class PageSetupPreviewTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        // PrintTarget is a global that can point the dialogs at the protocol editor's workbook;
        // empty, they work on the report window's table.
        PrintTarget.clear();
    }
    void TearDown() override
    {
        // DrawHook is static, so a hook left set would carry over into the next test. The window
        // goes before the base fixture takes down what it was built on.
        TPreviewFM::DrawHook = nullptr;
        window.reset();
        ReportsTest::TearDown();
    }
    // The change is applied while the template is built, once the extra sheet is in and sheet 1 is
    // current, so the window opens with it in place. Call b() only after this, since it goes
    // through the window.
    void openTable(const std::function<void(Workbook &)> &change = {})
    {
        addTemplate(40, QStringLiteral("Форма"), tableBlock([&](Workbook &b) {
                        InsertSheet(b);
                        b.SetSheet(1);
                        SelectCurrentOnly(b);
                        if (change)
                            change(b);
                    }));
        openTemplate(40);
        window = std::make_unique<TTableF1FM>();
        window->show();
    }
    Workbook &b() { return window->book(); }
    std::unique_ptr<TTableF1FM> window;
};

} // namespace

TEST_F(PageSetupPreviewTest, PageSetupCopiesAtOnceAndCancelUndoesOnlyTheOrientation)
{
    openTable([](Workbook &b) {
        PageSetup p = b.PageSettings(1);
        p.header = QStringLiteral("Шапка &P");
        p.leftMargin = 1.5;
        p.gridLines = true;
        b.SetPageSettings(p, 1);
    });
    // An ASSERT inside the callback only leaves the callback, so this flag tells whether the
    // checks got past the cast at all.
    bool ran = false;
    whenModal([&](QWidget *w) {
        auto *dlg = qobject_cast<TPrintDlgFM *>(w);
        ASSERT_TRUE(dlg);
        ran = true;
        // Opening already gave every sheet the current one's margins and texts.
        for (int s = 1; s <= b().NumSheets(); ++s) {
            EXPECT_EQ(b().PageSettings(s).header, QStringLiteral("Шапка &P")) << s;
            EXPECT_EQ(b().PageSettings(s).leftMargin, 1.5) << s;
        }
        EXPECT_EQ(dlg->LMargin->text(), QStringLiteral("1,50"));
        EXPECT_FALSE(dlg->ViewNet->isChecked());  // whatever the sheet says
        EXPECT_TRUE(dlg->ChangeAll->isChecked());

        // A typed scale is pulled into the range 10 to 400 and goes to the sheet at once, without
        // waiting for OK.
        for (const auto &[typed, shown] : {std::pair{"5", "10"}, {"500", "400"}, {"120", "120"}}) {
            dlg->SpinEdit1->setText(QString::fromUtf8(typed));
            dlg->ScaleEntered();
            EXPECT_EQ(dlg->SpinEdit1->text(), QString::fromUtf8(shown));
            EXPECT_EQ(b().PageSettings().scale, dlg->SpinEdit1->text().toInt());
        }
        // The keys move by 10 and refuse a step beyond the limit instead of stopping at it: 395
        // plus 10 would be 405, so 395 stays rather than becoming 400.
        dlg->SpinEdit1->setText(QStringLiteral("395"));
        dlg->ScaleKey(Qt::Key_PageUp);
        EXPECT_EQ(dlg->SpinEdit1->text(), QStringLiteral("395"));
        dlg->ScaleKey(Qt::Key_PageDown);
        EXPECT_EQ(dlg->SpinEdit1->text(), QStringLiteral("385"));

        // Margins move by 0.05, and a step below zero is refused in the same way: 0,03 stays,
        // while 0,05 can still reach 0,00.
        for (const auto &[before, up, after] : {std::tuple{"0,03", false, "0,03"}, {"0,05", false, "0,00"},
                                                {"0,75", true, "0,80"}}) {
            dlg->DMargin->setText(QString::fromUtf8(before));
            dlg->MarginArrow(dlg->DMargin, up);
            EXPECT_EQ(dlg->DMargin->text(), QString::fromUtf8(after)) << before;
        }

        dlg->OrientationClick(true);
        EXPECT_TRUE(b().PageSettings().landscape);
        dlg->ViewNet->setChecked(true);
        // setChecked does not emit clicked, so the handler is called directly.
        dlg->OptionClick(dlg->ViewNet);
        dlg->CancelClick();
    });
    window->imPageParamClick();
    ASSERT_TRUE(ran);
    EXPECT_FALSE(b().PageSettings().landscape);
    EXPECT_TRUE(b().PageSettings().gridLines);
    EXPECT_FALSE(window->action(QStringLiteral("imPageParam"))->isChecked());
}

TEST_F(PageSetupPreviewTest, OkWithABadMarginStaysOpenAndOkAppliesToEverySheet)
{
    openTable();
    whenModal([&](QWidget *w) {
        auto *dlg = qobject_cast<TPrintDlgFM *>(w);
        ASSERT_TRUE(dlg);
        // A text that is no number brings one box and keeps the dialog open, and OK works again
        // once the field is corrected. The second OK writes to every sheet, since ChangeAll is
        // ticked when the dialog opens.
        dlg->UMargin->setText(QStringLiteral("поле"));
        dlg->OkClick();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("'поле' is not a valid floating point value")});
        dlg->UMargin->setText(QStringLiteral("0,5"));
        dlg->HPage->setChecked(true);
        dlg->HCenter->setChecked(true);
        dlg->OkClick();
    });
    window->imPageParamClick();
    for (int s = 1; s <= b().NumSheets(); ++s) {
        EXPECT_EQ(b().PageSettings(s).topMargin, 0.5) << s;
        EXPECT_TRUE(b().PageSettings(s).landscape) << s;
        EXPECT_TRUE(b().PageSettings(s).centerHoriz) << s;
    }
}

TEST_F(PageSetupPreviewTest, AnEmptyTableHasNoPreview)
{
    // Row 20 lies above row 21, where the printed area begins, so its text does not make the table
    // count as filled. The refusal must leave the title row visible even though ShowSText is on.
    openTable([](Workbook &b) { b.SetTextRC(20, 3, QStringLiteral("параметр")); });
    window->action(QStringLiteral("ShowSText"))->setChecked(true);
    window->sbPreviewClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Таблица пуста")});
    EXPECT_FALSE(b().RowHidden(99));  // the title is not lost on the way
}

TEST_F(PageSetupPreviewTest, PreviewHidesTheTitleWithTheTextAndPagesOnce)
{
    // The last filled row is 101 and the last filled column is 5, which gives the print area B21
    // to E101 checked below.
    openTable([](Workbook &b) {
        b.SetTextRC(99, 2, QStringLiteral("Заголовок"));
        b.SetTextRC(101, 2, QStringLiteral("строка"));
        b.SetNumberRC(101, 5, 3);
    });
    window->action(QStringLiteral("ShowSText"))->trigger();
    ASSERT_TRUE(window->action(QStringLiteral("ShowSText"))->isChecked());
    bool ran = false;
    whenModal([&](QWidget *w) {
        auto *preview = qobject_cast<TPreviewFM *>(w);
        ASSERT_TRUE(preview);
        ran = true;
        EXPECT_TRUE(b().RowHidden(99));
        EXPECT_EQ(b().PageSettings().printArea, QStringLiteral("$B$21:$E$101"));
        EXPECT_EQ(preview->PageCount(), 1);
        EXPECT_FALSE(preview->Prior->isEnabled());
        preview->NextClick();
        EXPECT_FALSE(preview->Next->isEnabled());
        EXPECT_EQ(preview->Page(), 1);
        preview->close();
    });
    window->sbPreviewClick();
    ASSERT_TRUE(ran);
    // The title is hidden for the preview only: afterwards it is back, and the cursor stands in
    // the first body row, column 2.
    EXPECT_FALSE(b().RowHidden(99));
    EXPECT_FALSE(b().RowHidden(21));
    EXPECT_EQ(b().ActiveRow(), LastHeadRow + 1);
    EXPECT_EQ(b().ActiveCol(), 2);
}

TEST_F(PageSetupPreviewTest, AFailingDrawingClosesThePreview)
{
    openTable([](Workbook &b) { b.SetNumberRC(101, 3, 1); });
    TPreviewFM::DrawHook = [](platform::sheet::SheetView &, QPainter &, const QRectF &, int) { return -1; };
    // Grabbing the widget makes it paint, which calls the hook. The -1 counts as a failed drawing
    // and the preview closes itself, so the callback has no close of its own.
    whenModal([](QWidget *w) { w->grab(); });
    window->sbPreviewClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Для просмотра в системе должен быть установлен принтер")});
}

// Without a printer, "Печать" goes straight to the print dialog with its
// file printer chosen and says nothing; only the printer set-up says that
// no printer is installed.
TEST_F(PageSetupPreviewTest, WithoutAPrinterPrintingOffersTheFilePrinterWithoutAWarning)
{
    using platform::sheet::PrintDialog;
    if (platform::sheet::SheetView::PrinterInstalled())
        GTEST_SKIP() << "a printer is installed here";
    openTable([](Workbook &b) { b.SetNumberRC(101, 3, 1); });
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("таблица.pdf"));
    QString chosen;
    QStringList before;
    whenModal([&](QWidget *w) {
        // The boxes are copied as the dialog opens, so a warning shown ahead of it is told apart
        // from one shown later.
        before = messages.texts();
        auto *dialog = qobject_cast<PrintDialog *>(w);
        ASSERT_TRUE(dialog);
        chosen = dialog->findChild<QComboBox *>(QStringLiteral("cbPrinter"))->currentText();
        dialog->findChild<QLineEdit *>(QStringLiteral("edFile"))->setText(pdf);
        dialog->accept();
    });
    EXPECT_TRUE(window->imPrintClick());
    EXPECT_TRUE(before.isEmpty()) << before.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(chosen, PrintDialog::kFilePrinter);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();

    // The window's button with the print dialog likewise; a cancel says nothing.
    const auto cancel = [](QWidget *w) { static_cast<QDialog *>(w)->reject(); };
    ShowPrintSetup = true;
    whenModal(cancel);
    EXPECT_FALSE(window->SBprtClick());
    ShowPrintSetup = false;
    whenModal(cancel);
    EXPECT_FALSE(window->imPrintClick());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();

    EXPECT_FALSE(window->MprinterClick());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Принтер не установлен")});
}

namespace {
class ProtocolEditorTargetTest : public platform::ui::testkit::MessagesTest
{
protected:
    void TearDown() override
    {
        // Both settings are global. The owner is a view local to the test and already destroyed
        // here, so the pointer must not be left for a later test to follow.
        PrintTarget.clear();
        SetProtocolEditorOwner(nullptr);
        MessagesTest::TearDown();
    }
};
} // namespace

TEST_F(ProtocolEditorTargetTest, TheEditorsWorkbookIsSetUpOnItsCurrentSheetOnly)
{
    platform::sheet::SheetView editor;
    editor.book()->SetNumSheets(2);
    editor.book()->SetTextRC(1, 1, QStringLiteral("протокол"));
    // The target and the owner together send both the page setup and the preview to the editor's
    // workbook instead of a report window.
    PrintTarget = QStringLiteral("EH");
    SetProtocolEditorOwner(&editor);
    {
        TPrintDlgFM dialog;
        dialog.FormShow();
        ASSERT_TRUE(dialog.ChangeAll->isChecked());
        dialog.LMargin->setText(QStringLiteral("1,25"));
        ASSERT_TRUE(dialog.ApplyFields());
    }
    // ChangeAll is ticked, yet sheet 2 keeps its 0.75: for the editor's workbook the dialog writes
    // to the current sheet alone, unlike for a report table.
    EXPECT_EQ(editor.book()->PageSettings(1).leftMargin, 1.25);
    EXPECT_EQ(editor.book()->PageSettings(2).leftMargin, 0.75);

    // Its preview draws without the component's default header, footer and grid.
    PageSetup p = editor.book()->PageSettings();
    // With the grid switched on beforehand, the drawing itself must be what turns it off, and that
    // change stays in the workbook's page settings.
    p.gridLines = true;
    editor.book()->SetPageSettings(p);
    TPreviewFM preview;
    QImage page(400, 600, QImage::Format_RGB32);
    QPainter painter(&page);
    EXPECT_TRUE(preview.DrawInto(painter, page.size()));
    EXPECT_EQ(preview.PageCount(), 1);
    EXPECT_TRUE(editor.book()->PageSettings().header.isEmpty());
    EXPECT_TRUE(editor.book()->PageSettings().footer.isEmpty());
    EXPECT_FALSE(editor.book()->PageSettings().gridLines);
}
