// The report-table window's editing side: clipboard and clearing, formats,
// fonts, alignment, borders and fill, decimals, the panels and the status
// bar, editing that reaches every instance, the own-clinic cells and the
// enabling of the table commands.
#include "reports/TTableF1FM.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/WaitCursor.h"
#include "reports/ReportEditing.h"
#include "reports/ReportIdentify.h"
#include "reports/ReportTable.h"
#include "reports/SheetFormatBar.h"

#include <QAction>
#include <QBoxLayout>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <utility>

using platform::sheet::SheetView;
using platform::sheet::Workbook;
using namespace reports;

namespace {

// Names that EnableTableCommands and DisableTableCommands switch together. Some of them, such as
// mRows, mCols, mAlign and mVAlign, are whole submenus, so one entry covers every command inside.
// A name for which action() finds nothing is skipped, so an entry without a command does no harm.
const char *const kTableCommands[] = {
    "ShowSText", "MinsSheet", "MdelSheet", "mOpen",    "MhiddenS",  "MhiddenC",     "mRows",     "mCols",
    "mProtect",  "mFont",     "mFill",     "mAlign",   "mVAlign",   "mWrap",        "imZero",    "imZeroStr",
    "imZeroCol", "mBorders",  "AutoCalc",  "Mrecalc", "Prior",     "Mformula",     "MviewFormula", "MitogRows",
    "MitogCols",
};

} // namespace

// Needs the menus Medit, Mview and Mident and the action Meditpanel to exist already, since they
// are looked up by name and used without a null check. The handlers fetch the workbook and the
// other actions when they run, so the order of creation matters only for what is used directly in
// this body.
void TTableF1FM::buildEditCommands(QMenuBar *menus, QToolBar *tools)
{
    // The name goes on the submenu's action rather than on the menu itself, because the enabling
    // code looks up actions: switching mRows off greys out the entire submenu.
    const auto submenu = [](QMenu *parent, const char *name, const QString &title) {
        QMenu *m = parent->addMenu(title);
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    const auto refocus = [this] { Book->setFocus(); };

    // ---- "Правка"
    QMenu *edit = menus->findChild<QMenu *>(QStringLiteral("Medit"));
    // An empty menu gives a null pointer here, and insertActions with a null position appends, so
    // the block lands correctly in either case.
    QAction *first = edit->actions().value(0);
    // A holder menu that is never shown itself: its entries are built in order and then inserted
    // at the top of the edit menu. It has to stay alive with the window, because the imClear
    // submenu is its child and would be destroyed with it.
    auto *clip = new QMenu(this);
    newCommand(clip, "imCut", QStringLiteral("Вырезать"), [this] { Book->EditCut(); }, QKeySequence(Qt::CTRL | Qt::Key_X));
    newCommand(clip, "imCopy", QStringLiteral("Копировать"), [this] { Book->EditCopy(); }, QKeySequence(Qt::CTRL | Qt::Key_C));
    newCommand(clip, "imPaste", QStringLiteral("Поместить"), [this] { Book->EditPaste(); }, QKeySequence(Qt::CTRL | Qt::Key_V));
    QMenu *clear = submenu(clip, "imClear", QStringLiteral("Очистить"));
    newCommand(clear, "imClearAll", QStringLiteral("Все"), [this] { Book->EditClear(platform::sheet::kClearAll); });
    newCommand(clear, "imClearValues", QStringLiteral("Значения   Del"), [this] { Book->EditClear(platform::sheet::kClearValues); });
    newCommand(clear, "imClearFormat", QStringLiteral("Формат"), [this] { Book->EditClear(platform::sheet::kClearFormats); });
    newCommand(clip, "mBlank", QStringLiteral("Бланк (удалить значения)"), [this] { mBlankClick(); });
    newCommand(clip, "mFind", QStringLiteral("Найти"), [this] { Book->FindDlg(); }, QKeySequence(Qt::CTRL | Qt::Key_F));
    newCommand(clip, "mReplace", QStringLiteral("Заменить"), [this] { Book->ReplaceDlg(); }, QKeySequence(Qt::CTRL | Qt::Key_R));
    newCommand(clip, "mName", QStringLiteral("Имя ячейки"), [this] { Book->DefinedNamesDlg(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
    clip->addSeparator();
    // actions() includes the separator added just before, which ends up between these commands and
    // the ones the menu already had.
    edit->insertActions(first, clip->actions());
    connect(edit, &QMenu::aboutToShow, this, [this] {
        // The mark is set when at least one of rows 21 and 11 is visible; it clears only when both
        // are hidden. It is read at each opening because the rows can be hidden by other means.
        action(QStringLiteral("ShowSText"))->setChecked(!(book().RowHidden(21) && book().RowHidden(11)));
    });

    // ---- "Формат"
    QMenu *format = new QMenu(QStringLiteral("Формат"), this);
    menus->insertMenu(menus->findChild<QMenu *>(QStringLiteral("Mview"))->menuAction(), format);
    newCommand(format, "mCells", QStringLiteral("Ячейки"), [this] { mCellsClick(); });
    QMenu *rows = submenu(format, "mRows", QStringLiteral("Строки"));
    // Height and width share one handler; the command name passed along tells RunCellSizeDialog
    // which of the two was asked for.
    newCommand(rows, "MrowH", QStringLiteral("Высота"), [this] { MrowHClick(QStringLiteral("MrowH")); });
    newCommand(rows, "mRowFit", QStringLiteral("Автоподбор высоты"), [this] { Book->FitRowHeights(); });
    QMenu *cols = submenu(format, "mCols", QStringLiteral("Колонки"));
    newCommand(cols, "McolW", QStringLiteral("Ширина"), [this] { MrowHClick(QStringLiteral("McolW")); });
    newCommand(cols, "mColFit", QStringLiteral("Автоподбор ширины"), [this] { Book->FitColWidths(); });
    // Qt flips a checkable action before its handler runs, so isChecked() here is already the
    // state the user wants.
    newCommand(format, "mProtect", QStringLiteral("Защита листа"), [this] {
        book().SetEnableProtection(action(QStringLiteral("mProtect"))->isChecked());
    })->setCheckable(true);
    newCommand(format, "mMerge", QStringLiteral("Объединить ячейки"), [this] {
        book().SetMergeCells(!book().MergeCells());
    })->setVisible(false);
    newCommand(format, "mFont", QStringLiteral("Шрифт"), [this, refocus] {
        Workbook &b = book();
        const platform::sheet::FontInfo f = b.Font();
        QFont initial(f.name);
        // The size is kept in twentieths of a point: 200 becomes 10 pt, and 210 (10.5 pt) rounds
        // to 11. The lower bound of 1 is there because QFont does not accept a size of zero or
        // less.
        initial.setPointSize(std::max(1, int(std::lround(f.size20 / 20.0))));
        initial.setBold(f.bold);
        initial.setItalic(f.italic);
        initial.setUnderline(f.underline);
        initial.setStrikeOut(f.strikeout);
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, initial, this, QStringLiteral("Шрифт"),
                                                  QFontDialog::DontUseNativeDialog);
        // The dialog has no colour choice, so the cell's own colour from f is written back with
        // the new font. pointSize() is -1 for a font sized in pixels, hence the bound. On cancel
        // nothing is written, but the focus still returns to the sheet.
        if (ok)
            b.SetFont(chosen.family(), std::max(1, chosen.pointSize()), chosen.bold(), chosen.italic(),
                      chosen.underline(), chosen.strikeOut(), f.color, false, false);
        refocus();
    });
    newCommand(format, "mBorders", QStringLiteral("Границы"), [this] { Book->BorderDlg(); });
    newCommand(format, "mFill", QStringLiteral("Цвет заливки"), [this] { Book->FillDlg(); });
    QMenu *align = submenu(format, "mAlign", QStringLiteral("Выравнивание"));
    // The numbers are the workbook's horizontal codes, 2 left, 3 centre and 4 right, the same ones
    // syncFormatBar compares with HAlign(). A change in one place must be made in both.
    for (const auto &[name, text, kind] : {std::tuple{"mAlignLeft", "Влево", 2}, {"mAlignRight", "Вправо", 4},
                                           {"mAlignCenter", "По центру", 3}}) {
        // Structured bindings cannot be captured by a lambda in C++17, so the code and the name
        // are copied into ordinary variables first.
        const int value = kind;
        const QString actionName = QString::fromLatin1(name);
        newCommand(align, name, QString::fromUtf8(text), [this, value, actionName] {
            HorizontalAlign(value, action(actionName)->isChecked());
        })->setCheckable(true);
    }
    QMenu *valign = submenu(format, "mVAlign", QStringLiteral("   Вертикально"));
    // Vertical codes are 1 top, 2 centre and 3 bottom. Unlike the horizontal entries, the check
    // state is not passed on: VerticalAlign decides from the cell's current alignment and then
    // resets the marks.
    for (const auto &[name, text, kind] : {std::tuple{"mVTop", "Вверх", 1}, {"mVCenter", "По центру", 2},
                                           {"mVBottom", "Вниз", 3}}) {
        const int value = kind;
        newCommand(valign, name, QString::fromUtf8(text), [this, value] { VerticalAlign(value); })->setCheckable(true);
    }
    newCommand(format, "mWrap", QStringLiteral("Перенос"), [this] {
        Workbook &b = book();
        // The new state is the opposite of the current sheet's flag and is read before the sheets
        // are grouped, so every sheet in the group receives the same value instead of flipping its
        // own.
        const bool wrap = !b.WordWrap();
        SelectSheets(b, AllSheets(b));
        b.SetWordWrap(wrap);
        // Undoes the grouping made for the change. Without it, the next edit would still go to all
        // the grouped sheets.
        SelectCurrentOnly(b);
        syncFormatBar();
    })->setCheckable(true);

    // ---- "Вид"
    QMenu *view = menus->findChild<QMenu *>(QStringLiteral("Mview"));
    QAction *headings = newCommand(view, "mShowBorder", QStringLiteral("Показать бордюр"), [this] {
        const bool on = action(QStringLiteral("mShowBorder"))->isChecked();
        // Both headings are switched together, which is why the handler for the opening menu
        // further down needs to read just the row heading.
        book().SetShowRowHeading(on);
        book().SetShowColHeading(on);
    });
    headings->setCheckable(true);
    headings->setChecked(true);
    newCommand(view, "mFreeze", QStringLiteral("Заморозить"), [this] { MfreezeClick(); })->setCheckable(true);
    QMenu *panels = submenu(view, "mPanels", QStringLiteral("Панели"));
    QAction *toolsShown = newCommand(panels, "mPanelTools", QStringLiteral("Инструментов"), [this, tools] {
        tools->setVisible(action(QStringLiteral("mPanelTools"))->isChecked());
    });
    // The format bar is created further down; the lambda reads m_formatBar when it runs, not here.
    QAction *formatShown = newCommand(panels, "mPanelFormat", QStringLiteral("Форматирования"), [this] {
        m_formatBar->setVisible(action(QStringLiteral("mPanelFormat"))->isChecked());
    });
    for (QAction *a : {toolsShown, formatShown}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    // Moves the existing action from the view menu into the panels submenu. removeAction does not
    // delete it, so its name, handler and check state carry over.
    QAction *editBar = action(QStringLiteral("Meditpanel"));
    view->removeAction(editBar);
    editBar->setText(QStringLiteral("Редактирования"));
    panels->addAction(editBar);
    // Freezing and headings belong to the workbook and can change without these commands, so the
    // marks are taken from it each time the menu opens.
    connect(view, &QMenu::aboutToShow, this, [this] {
        action(QStringLiteral("mFreeze"))->setChecked(book().FixedRows() > 0 || book().FixedCols() > 0);
        action(QStringLiteral("mShowBorder"))->setChecked(book().ShowRowHeading());
    });

    // ---- "Идентификация"
    QMenu *ident = menus->findChild<QMenu *>(QStringLiteral("Mident"));
    newCommand(ident, "mIdzag", kHeadIdentCaption, [this] { mIdzagClick(); })->setCheckable(true);
    newCommand(ident, "mIdbok", QStringLiteral("Идентификация боковика"), [this] { mIdbokClick(); })->setCheckable(true);
    QAction *special = newCommand(ident, "Msved", QStringLiteral("Специальная идентификация"), [this] { MsvedClick(); });
    // Tested once, while the menu is built: the form must be registered before this window is
    // created for the command to be available.
    special->setEnabled(registry().IsRegistered(QStringLiteral("TfmSpecial")));

    // ---- tool buttons
    const auto tool = [this](QToolBar *bar, const char *name, const QString &text, const QString &hint,
                             std::function<void()> run) {
        // With a null bar the button is made but placed nowhere; the two decimals buttons use this
        // and are put into the format bar instead.
        QToolButton *b = NewToolButton(this, name, text, hint, std::move(run));
        if (bar)
            bar->addWidget(b);
        return b;
    };
    tool(tools, "SBcut", QStringLiteral("Вырезать"), QStringLiteral("Вырезать"), [this] { Book->EditCut(); });
    tool(tools, "SBcopy", QStringLiteral("Копировать"), QStringLiteral("Копировать"), [this] { Book->EditCopy(); });
    tool(tools, "SBpaste", QStringLiteral("Поместить"), QStringLiteral("Поместить"), [this] { Book->EditPaste(); });

    m_formatBar = new SheetFormatBar(Book, this, SheetFormatBar::SizeStyle::Table);
    // Gives the bar a way back to this window, whose syncFormatBar also updates the menu marks
    // that lie outside the bar.
    m_formatBar->Resync = [this] { syncFormatBar(); };
    // Places the bar directly after the toolbar. If the toolbar is not in this layout, indexOf
    // gives -1 and the bar goes to position 0, the top.
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->insertWidget(box->indexOf(tools) + 1, m_formatBar);
    // Both decimals buttons go before SBmerge, so the order of the two calls is their order on
    // screen: more decimals first, then fewer.
    m_formatBar->InsertBefore(QStringLiteral("SBmerge"),
                              tool(nullptr, "SBrazup", QStringLiteral(",0+"), QStringLiteral("Увеличить разрядность"),
                                   [this] { SBrazupClick(); }));
    m_formatBar->InsertBefore(QStringLiteral("SBmerge"),
                              tool(nullptr, "SBrazdn", QStringLiteral(",0-"), QStringLiteral("Уменьшить разрядность"),
                                   [this] { SBrazdnClick(); }));

    // The three edit signals below work as a set: BookStartEdit may group sheets, BookEndEdit
    // raises flags that BookSelChange later acts on, and BookCancelEdit drops both. Leaving one
    // unconnected would leave sheets grouped or checks pending.
    connect(Book, &SheetView::DblClick, this, [this](int row, int col) { BookDblClick(row, col); });
    connect(Book, &SheetView::KeyUp, this,
            [this](int key, Qt::KeyboardModifiers modifiers) { BookKeyUp(key, modifiers); });
    connect(Book, &SheetView::MouseUp, this, [this] { BookMouseUp(); });
    connect(Book, &SheetView::StartEdit, this, [this](QString &, bool &) { BookStartEdit(); });
    connect(Book, &SheetView::EndEdit, this, [this](const QString &, bool &) { BookEndEdit(); });
    connect(Book, &SheetView::CancelEdit, this, [this] { BookCancelEdit(); });
}

void TTableF1FM::EnableTableCommands()
{
    for (const char *name : kTableCommands)
        if (QAction *a = action(QString::fromLatin1(name)))
            a->setEnabled(true);
    if (QToolButton *b = button(QStringLiteral("sbOpen")))
        b->setEnabled(true);
    // imHideStr and the hide and sort buttons are turned on here but are not touched by
    // DisableTableCommands, so they stay on once a table has enabled them.
    if (QAction *a = action(QStringLiteral("imHideStr")))
        a->setEnabled(true);
    for (const char *name : {"sbHidRow", "sbHidCol", "SBSortUp", "SBSortDn"})
        if (QToolButton *b = button(QString::fromLatin1(name)))
            b->setEnabled(true);
}

// Leaves one action usable while the rest are off; a null keep switches off everything in the
// list. The sbOpen button is disabled whatever keep is.
void TTableF1FM::DisableTableCommands(QAction *keep)
{
    for (const char *name : kTableCommands)
        if (QAction *a = action(QString::fromLatin1(name)); a && a != keep)
            a->setEnabled(false);
    if (QToolButton *b = button(QStringLiteral("sbOpen")))
        b->setEnabled(false);
}

// Brings the buttons and menu marks in line with the active cell. It also has to run after a click
// that changed nothing, because Qt has by then flipped the clicked item's own mark. A horizontal
// alignment other than 2, 3 or 4 clears all three marks.
void TTableF1FM::syncFormatBar()
{
    m_formatBar->SyncFont();
    Workbook &b = book();
    const int h = b.HAlign();
    for (const auto &[tool, menu, value] : {std::tuple{"SBleft", "mAlignLeft", 2}, {"SBcenter", "mAlignCenter", 3},
                                            {"SBright", "mAlignRight", 4}}) {
        button(QString::fromLatin1(tool))->setChecked(h == value);
        action(QString::fromLatin1(menu))->setChecked(h == value);
    }
    const int v = b.VAlign();
    action(QStringLiteral("mVTop"))->setChecked(v == 1);
    action(QStringLiteral("mVCenter"))->setChecked(v == 2);
    action(QStringLiteral("mVBottom"))->setChecked(v == 3);
    action(QStringLiteral("mWrap"))->setChecked(b.WordWrap());
}

// The font last recorded by the format bar; runOwnFill hands this to FillPrescription as a
// callback.
platform::sheet::FontInfo TTableF1FM::LastRecordedFont() const { return m_formatBar->RecordedFont(); }

void TTableF1FM::FontSizeEntered(const QString &text) { m_formatBar->FontSizeEntered(text); }
void TTableF1FM::FontSizeEscape() { m_formatBar->FontSizeEscape(); }
void TTableF1FM::SetBold(bool on) { m_formatBar->SetBold(on); }
void TTableF1FM::SetItalic(bool on) { m_formatBar->SetItalic(on); }
void TTableF1FM::SetUnderline(bool on) { m_formatBar->SetUnderline(on); }
void TTableF1FM::HorizontalAlign(int align, bool press) { m_formatBar->HorizontalAlign(align, press); }

void TTableF1FM::VerticalAlign(int align)
{
    Workbook &b = book();
    const int current = b.VAlign();
    int value = align;
    // Choosing top or bottom again returns the cell to centre: 1 on a cell at 1 gives 2, while 3
    // on a cell at 1 gives 3.
    if (align != 2 && current == align)
        value = 2;
    // Centre on a centred cell changes nothing, but the click has flipped the menu mark, so the
    // marks are still refreshed.
    if (align == 2 && current == 2)
        return syncFormatBar();
    // SetAlignment writes horizontal, wrap and vertical at once, so the first two are passed back
    // unchanged to keep them.
    b.SetAlignment(b.HAlign(), b.WordWrap(), value, 0);
    syncFormatBar();
}

void TTableF1FM::BorderKindClick(int kind) { m_formatBar->BorderKindClick(kind); }

// A toggle: anything frozen, in either direction, is released completely; otherwise the rows above
// and the columns left of the selection are frozen.
void TTableF1FM::MfreezeClick()
{
    Workbook &b = book();
    if (b.FixedRows() > 0 || b.FixedCols() > 0) {
        b.SetFixedRows(0);
        b.SetFixedCols(0);
    } else {
        // The selected cell becomes the first one that scrolls: a selection starting at row 5,
        // column 3 fixes 4 rows and 2 columns. From row 1, column 1 both counts are 0 and nothing
        // is frozen.
        b.SetFixedRows(b.SelStartRow() - 1);
        b.SetFixedCols(b.SelStartCol() - 1);
    }
    // Read back from the workbook rather than assumed, so the mark clears when the selection was
    // in the top left cell.
    action(QStringLiteral("mFreeze"))->setChecked(b.FixedRows() > 0 || b.FixedCols() > 0);
}

void TTableF1FM::ZoomEntered(int percent) { m_formatBar->ZoomEntered(percent); }

void TTableF1FM::mBlankClick()
{
    Workbook &b = book();
    const platform::ui::kit::WaitCursor wait;
    const int current = b.Sheet();
    // Painting and selection events are off while the values are cleared, which keeps
    // BookSelChange from reacting to intermediate states.
    Book->SetRepaint(false);
    Book->SetDoSelChange(false);
    BlankValues(b);
    // The user's sheet is restored before events and painting come back, so the switch itself is
    // neither reported nor seen.
    b.SetSheet(current);
    Book->SetDoSelChange(true);
    Book->SetRepaint(true);
}

void TTableF1FM::SBrazupClick()
{
    ChangeDecimals(book(), true);
    Book->setFocus();
}

void TTableF1FM::SBrazdnClick()
{
    ChangeDecimals(book(), false);
    Book->setFocus();
}

// Besides refreshing the panels, this finishes the edit that BookStartEdit and BookEndEdit
// prepared: it ends the sheet group, then runs the clinic check or the period formatting. Each
// flag is cleared before its work starts, because that work can move the selection and lead back
// here.
void TTableF1FM::BookSelChange()
{
    Workbook &b = book();
    m_formatBar->SyncScale();
    m_formatBar->HideBorderPanel();
    CurrentRow = b.ActiveRow();
    CurrentCol = b.ActiveCol();
    m_panels[0]->setText(QStringLiteral("%1:%2").arg(CurrentRow).arg(CurrentCol));
    m_panels[2]->setText(b.ValidationRuleRC(CurrentRow, CurrentCol).isEmpty() ? QString() : QStringLiteral("Контроль"));
    // The edit has gone to all grouped sheets by now; the group is released first so that the
    // writes below do not spread to the other sheets.
    if (m_multiEdit) {
        m_multiEdit = false;
        SelectCurrentOnly(b);
    }
    // Returns at once, since checkClinicCode chooses the next cell itself. m_periodCheck stays set
    // and is dealt with at the next selection change.
    if (m_checkClinic) {
        m_checkClinic = false;
        checkClinicCode();
        return;
    }
    if (m_periodCheck) {
        // A date typed as a period start or end shows as month and year.
        m_periodCheck = false;
        // The active cell has already moved, so the edited one is taken from what BookStartEdit
        // stored.
        const int s = m_editSheet, r = m_editRow, c = m_editCol;
        const int S = SideColumnCount;
        // On the row service sheet the period sits in columns S+14 and S+15 of the rows below the
        // head; on the column service sheet it is turned round, in rows LastHeadRow+14 and +15 of
        // the columns right of S.
        const bool rowPeriod = s == RowServiceSheet(b) && r > LastHeadRow && (c == S + 14 || c == S + 15);
        const bool colPeriod = s == ColServiceSheet(b) && c > S && (r == LastHeadRow + 14 || r == LastHeadRow + 15);
        if (rowPeriod || colPeriod) {
            platform::sheet::CellFormat f = b.CellFormatSRC(s, r, c);
            // Only this one date format is replaced, so a format chosen differently is kept. The
            // stored date is unchanged, just its display.
            if (f.numberFormat == QLatin1String("m/d/yy")) {
                f.numberFormat = QStringLiteral("mmm/yy");
                b.SetCellFormatSRC(s, r, c, f);
            }
        }
    }
    button(QStringLiteral("SBmerge"))->setChecked(b.MergeCells());
    // Sheets numbered above the instances stop here and keep the previous status text and
    // alignment marks.
    if (b.Sheet() > InstanceCount(b))
        return;
    const int r = CurrentRow;
    // The rows are tested before the column, so a head cell in the side column counts as head; the
    // side column has its own text only below LastHeadRow.
    if (r < FirstHeadRow)
        setStatus(QStringLiteral("Редактирование заголовка"));
    else if (r <= LastHeadRow)
        setStatus(QStringLiteral("Редактирование шапки"));
    else if (CurrentCol == SideColumnCount)
        setStatus(QStringLiteral("Редактирование боковика"));
    else
        setStatus(QStringLiteral("Работа с данными"));
    syncFormatBar();
}

// Remembers the edited cell for the later handlers and decides how far the entry should reach by
// grouping sheets before it is stored. Arrow keys are held back until BookEndEdit or
// BookCancelEdit allows them again.
void TTableF1FM::BookStartEdit()
{
    Workbook &b = book();
    Book->SetAllowArrows(false);
    const int r = b.ActiveRow(), c = b.ActiveCol();
    m_editRow = r;
    m_editCol = c;
    m_editSheet = b.Sheet();
    m_editEnded = false;
    // An entry on a sheet past the instances, or in a workbook with fewer than three sheets, stays
    // on its own sheet.
    if (b.Sheet() > InstanceCount(b) || b.NumSheets() < 3)
        return;
    // Rows 21 to 90 and the side column below the head go to the sheets from RowSheets; other head
    // rows go to AllSheets. The first test wins, so a head row between 21 and 90 uses RowSheets.
    if ((r >= 21 && r <= 90) || (c == SideColumnCount && r > LastHeadRow)) {
        SelectSheets(b, RowSheets(b));
        m_multiEdit = true;
    } else if (r >= FirstHeadRow && r <= LastHeadRow) {
        SelectSheets(b, AllSheets(b));
        m_multiEdit = true;
    }
}

// Only raises flags. The checks read the cells and may move the selection, so they wait for
// BookSelChange.
void TTableF1FM::BookEndEdit()
{
    Book->SetAllowArrows(true);
    m_editEnded = true;
    m_periodCheck = true;
    // Row 9, one column right of the side column, holds the own-clinic code, and only on instance
    // sheets; the same cell on a service sheet is ordinary data.
    if (m_editRow == 9 && m_editCol == SideColumnCount + 1 && m_editSheet <= InstanceCount(book()))
        m_checkClinic = true;
}

// A cancelled edit need not move the selection, so the sheet group is released here instead of
// waiting for BookSelChange.
void TTableF1FM::BookCancelEdit()
{
    Book->SetAllowArrows(true);
    m_checkClinic = false;
    m_periodCheck = false;
    if (m_multiEdit) {
        m_multiEdit = false;
        SelectCurrentOnly(book());
    }
}

void TTableF1FM::checkClinicCode()
{
    Workbook &b = book();
    const int S = SideColumnCount;
    const QString code = b.TextRC(9, S + 1).trimmed();
    // Erasing the code also erases row 99 in the same column, so no detail of the former clinic
    // stays there. The selection goes back to the code cell.
    if (code.isEmpty()) {
        b.SetTextRC(99, S + 1, QString());
        b.SetSelection(9, S + 1, 9, S + 1);
        return;
    }
    std::optional<OwnClinic> clinic;
    if (Datamod && Datamod->cdsOurHospitals)
        clinic = FindOwnClinic(*Datamod->cdsOurHospitals, code);
    // With no directory loaded the code counts as not found. The typed code and the old row 99 are
    // left as they are, and the user is returned to the code cell to correct it.
    if (!clinic) {
        platform::ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
        b.SetSelection(9, S + 1, 9, S + 1);
        return;
    }
    WriteOwnClinic(b, *clinic);
    b.SetSelection(99, S + 1, 99, S + 1);
}

void TTableF1FM::BookDblClick(int, int)
{
    Workbook &b = book();
    // The row is taken from the active cell, not from the signal's arguments. Outside rows 1 to
    // 20, or without a registered picker, the double click does nothing here.
    if (b.ActiveRow() < 1 || b.ActiveRow() > 20 || !registry().HasPicker(QStringLiteral("OUR_HOSPITALS")))
        return;
    const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("OUR_HOSPITALS"), this);
    if (!picked)
        return;
    // Starts from the picker's code, name and key, and is replaced by the directory's full row
    // when the key is found there; otherwise the picked values are written.
    OwnClinic clinic{picked->code, picked->name, picked->key};
    if (Datamod && Datamod->cdsOurHospitals)
        if (const auto row = OwnClinicById(*Datamod->cdsOurHospitals, picked->key))
            clinic = *row;
    WriteOwnClinic(b, clinic);
    b.SetSelection(10, SideColumnCount + 1, 10, SideColumnCount + 1);
}

// A drag may have changed row or column sizes, so in page layout mode the page breaks are worked
// out again for the printer's page size.
void TTableF1FM::BookMouseUp()
{
    QAction *layoutMode = action(QStringLiteral("MPageParts"));
    if (layoutMode && layoutMode->isChecked())
        SetPageBreakMarks(book(), Book->PrinterPageSize());
}
