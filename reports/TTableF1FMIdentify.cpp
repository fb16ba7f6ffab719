// The report-table window's identification commands: head and side
// identification, the special identification and the codes of the text area.
#include "reports/TTableF1FM.h"

#include "core/Registry.h"
#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "reports/ReportIdentify.h"
#include "reports/ReportTable.h"
#include "reports/SheetFormatBar.h"
#include "reports/SpecialIdentification.h"

#include <QAction>
#include <QComboBox>
#include <QToolButton>

#include <algorithm>

using platform::sheet::Workbook;
using namespace reports;

void TTableF1FM::mIdzagClick()
{
    Workbook &b = book();
    QAction *item = action(QStringLiteral("mIdzag"));
    b.SetTextRC(4, SideColumnCount + 1, QStringLiteral("Объект"));
    // Triggering the action has already flipped its check mark, so a checked item here means
    // "switch the mode on". On a sheet past the instances the mark is taken back and nothing else
    // changes except the caption written above.
    if (item->isChecked()) {
        // The action toggled itself on this click: it was unchecked before.
        if (b.Sheet() > InstanceCount(b)) {
            item->setChecked(false);
            return;
        }
        DisableTableCommands(item);
        // Selection handling stays off while the sheet is rebuilt; BookSelChange is then called
        // once by hand, so the window catches up with the final selection only.
        Book->SetDoSelChange(false);
        b.SetShowTabs(false);
        setStatus(item->text());
        HeadIdentificationOn(b, m_formatBar->FontBox()->currentText(), button(QStringLiteral("SBunder"))->isChecked());
        Book->SetDoSelChange(true);
        BookSelChange();
        return;
    }
    HeadIdentificationOff(b);
    b.SetShowTabs(true);
    EnableTableCommands();
    Book->SetDoSelChange(true);
}

void TTableF1FM::mIdbokClick()
{
    QAction *item = action(QStringLiteral("mIdbok"));
    if (!item->isChecked()) {
        leaveModes();
        BookSelChange();
        return;
    }
    Workbook &b = book();
    leaveModes();
    // The mark and m_mode are set after leaveModes, so that whatever it resets cannot undo the
    // mode being entered.
    item->setChecked(true);
    m_mode = Mode::SideIdent;
    action(QStringLiteral("mIdzag"))->setChecked(false);
    DisableTableCommands(item);
    Book->SetDoSelChange(false);
    // The sheet is remembered before the side mode starts, and only if it is an instance; from
    // another sheet the earlier value stays.
    if (b.Sheet() <= InstanceCount(b))
        m_lastInstance = b.Sheet();
    SideIdentificationOn(b);
    Book->SetDoSelChange(true);
    BookSelChange();
}

void TTableF1FM::MsvedClick()
{
    if (CurrentCol <= SideColumnCount) {
        platform::ui::error(QStringLiteral("Специальная идентификация возможна только для колонок тела таблицы"));
        return;
    }
    registry().Run(QStringLiteral("TfmSpecial"), this);
}

void TTableF1FM::ControlEntryClick(int mode)
{
    const QString refusal = ControlEntryRefusal(book(), mode);
    if (!refusal.isEmpty()) {
        platform::ui::information(refusal);
        return;
    }
    // The mode is stored before the form runs; a refused mode returns earlier and leaves the
    // previous value in place.
    ControlConditionMode = mode;
    registry().Run(QStringLiteral("TfmControl"), this);
}

void TTableF1FM::SetSText()
{
    reports::SetSText(book(), CurrentRow, CurrentCol);
}

void TTableF1FM::ZagIn_z(int row, int col)
{
    reports::ZagIn_z(book(), row, col);
}

void TTableF1FM::ZagIn_zn(int row, int col)
{
    reports::ZagIn_zn(book(), row, col);
}

// With the whole title hidden the answer is FirstHeadRow, so callers can compare against it
// without a special case.
int TTableF1FM::firstVisibleTitleRow() const
{
    for (int r = FirstTitleRow; r < FirstHeadRow; ++r)
        if (!book().RowHidden(r))
            return r;
    return FirstHeadRow;
}

void TTableF1FM::BookKeyUp(int key, Qt::KeyboardModifiers)
{
    Workbook &b = book();
    if (b.Sheet() > InstanceCount(b))
        return;
    const int first = b.SelStartRow();
    const int col = b.SelStartCol();
    const int title = firstVisibleTitleRow();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    int row = first;
    // The selection has already moved when the key comes up. Without a matching edit, a selection
    // now in row 31 means row 30 was left. If the first visible title row is 95, the row above
    // would be 94, and the limit turns it into 90.
    if (enter) {
        // The cell just left: the one the edit ended in, else the row above;
        // an Enter from row 90 lands in the title.
        row = m_editEnded && m_editSheet == b.Sheet() && m_editCol == col ? m_editRow : first - 1;
        if (first == FirstTitleRow || first == title)
            row = std::min(row, 90);
    }
    // The record of the edit serves one key release; a later Enter without an edit must fall back
    // to the row above.
    m_editEnded = false;
    // Keys other than Enter count only when the selection itself lies above the visible title;
    // Enter counts by the row it left, even if it landed in the title.
    if (row >= 21 && row <= 90 && (first < title || enter)) {
        if (enter)
            ClearCodeOnOtherInstances(b, row, col);
        CurrentRow = row;
        CurrentCol = col;
        SetSText();
        return;
    }
    if (first >= FirstTitleRow && first <= FirstHeadRow)
        RefreshTitleCodes(b);
}
