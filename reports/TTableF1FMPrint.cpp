// The report-table window's print commands: printing, the printer setup,
// the preview, the page setup and the page-layout mode.
#include "reports/TTableF1FM.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "reports/ReportEditing.h"
#include "reports/ReportTable.h"
#include "reports/TPreviewFM.h"
#include "reports/TPrintDlgFM.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

using platform::sheet::SheetView;
using platform::sheet::Workbook;
using namespace reports;

void TTableF1FM::buildPrintCommands(QMenu *table, QMenu *view, QToolBar *tools)
{
    // Inserting before the same action keeps the calls' order in the menu; a null "before" appends
    // at the end. The checked flag of the signal is dropped, so handlers that need it read it from
    // the action, found by its object name.
    const auto item = [this](QMenu *menu, QAction *before, const char *name, const QString &text,
                             std::function<void()> run) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [run] { run(); });
        menu->insertAction(before, a);
        return a;
    };
    QAction *exit = action(QStringLiteral("imExit"));
    item(table, exit, "imPageParam", QStringLiteral("Параметры страницы"), [this] { imPageParamClick(); })
        ->setCheckable(true);
    item(table, exit, "imProsm", QStringLiteral("Предварительный просмотр"), [this] { sbPreviewClick(); });
    item(table, exit, "imPrint", QStringLiteral("Печать "), [this] { imPrintClick(); });
    item(table, exit, "Mprinter", QStringLiteral("Принтер"), [this] { MprinterClick(); });
    item(view, nullptr, "MPageParts", QStringLiteral("Разметка страницы"), [this] { MPagePartsClick(); })
        ->setCheckable(true);
    auto *preview = new QToolButton(this);
    preview->setObjectName(QStringLiteral("sbPreview"));
    preview->setText(QStringLiteral("Предварительный просмотр"));
    preview->setToolTip(preview->text());
    connect(preview, &QToolButton::clicked, this, [this] { sbPreviewClick(); });
    tools->addWidget(preview);
}

// True means that the job was really printed; any other print result gives false.
bool TTableF1FM::imPrintClick()
{
    return print(false) == SheetView::PrintResult::Printed;
}

bool TTableF1FM::MprinterClick()
{
    if (!SheetView::PrinterInstalled()) {
        platform::ui::information(QStringLiteral("Принтер не установлен"));
        return false;
    }
    return Book->PrinterSetupDlg();
}

int TTableF1FM::countVisibleTitleRows() const
{
    int count = 0;
    for (int r = FirstTitleRow; r < FirstHeadRow; ++r)
        if (!book().RowHidden(r))
            ++count;
    return count;
}

// Works from the bottom up: a count of 3 shows rows 99, 98 and 97. It therefore relies on the
// visible title rows being the lowest ones, and on the count having been taken before they were
// hidden.
void TTableF1FM::ShowCountedTitleRows()
{
    Workbook &b = book();
    for (int i = 0; i < m_countedTitleRows; ++i)
        b.SetRowHidden(99 - i, false);
}

void TTableF1FM::sbPreviewClick()
{
    Workbook &b = book();
    const bool text = action(QStringLiteral("ShowSText"))->isChecked();
    // Zero makes ShowCountedTitleRows do nothing when the title was not hidden here.
    m_countedTitleRows = 0;
    if (text) {
        m_countedTitleRows = countVisibleTitleRows();
        b.SetRowHidden(FirstTitleRow, 99, true);
    }
    const int S = SideColumnCount;
    // Finds the rightmost filled column from row 21 down. Each row is read from its right end and
    // only as far as the edge known so far: text in column 5, then in column 8, moves the edge to
    // 8, and later rows are checked beyond 8 only. An edge still at S - 1 means that no text was
    // found.
    int edge = S - 1;
    for (int r = 21; r <= b.LastRow(); ++r)
        for (int c = b.LastColForRow(r); c > edge && c >= S; --c)
            if (!b.TextRC(r, c).isEmpty()) {
                edge = c;
                break;
            }
    if (edge < S) {
        // Nothing to show: the title rows come back at once.
        ShowCountedTitleRows();
        platform::ui::information(QStringLiteral("Таблица пуста"));
        return;
    }
    // The print area is taken from the selection, so the filled block is selected first;
    // afterwards the selection shrinks to one cell below the head.
    b.SetSelection(21, S, std::max(21, b.LastRow()), edge);
    b.SetPrintAreaFromSelection();
    b.SetSelection(LastHeadRow + 1, S, LastHeadRow + 1, S);
    {
        // The setup dialog is only constructed, not run; it exists for as long as the preview is
        // open and both go at the end of the block.
        TPreviewFM preview(this);
        TPrintDlgFM setup(this);
        preview.exec();
    }
}

void TTableF1FM::imPageParamClick()
{
    // Created at first use and kept as a child of the window, so later calls open the same dialog
    // again.
    if (!m_pageDialog)
        m_pageDialog = new TPrintDlgFM(this);
    PrintDlgFM = m_pageDialog;
    Workbook &b = book();
    // Counted before hiding, as the rows could not be told apart afterwards.
    m_countedTitleRows = countVisibleTitleRows();
    if (action(QStringLiteral("ShowSText"))->isChecked())
        b.SetRowHidden(FirstTitleRow, 99, true);
    QAction *item = action(QStringLiteral("imPageParam"));
    // The click has toggled the mark, so a second call would have cleared it; it is set again and
    // stays set unless the dialog is cancelled.
    item->setChecked(true);
    if (m_pageDialog->exec() != QDialog::Accepted) {
        // Cancelled: the title that the command hid is shown again.
        item->setChecked(false);
        ShowCountedTitleRows();
    }
}

void TTableF1FM::MPagePartsClick()
{
    // Switching the layout mode on needs no work here; switching it off removes the page breaks.
    if (!action(QStringLiteral("MPageParts"))->isChecked())
        RemovePageBreaks(book());
}
