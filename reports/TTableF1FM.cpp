// The report-table window: opening, showing, storing, locking, closing,
// outside files and printing; the commands hand their work to
// ReportTable.h and ReportFill.h.
#include "reports/TTableF1FM.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "reports/api/ReportLinks.h"
#include "statforms/api/StatFormLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/GuardedWork.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/WaitCursor.h"
#include "reports/CatalogueRoutines.h"
#include "reports/ReportFill.h"
#include "reports/ReportIdentify.h"
#include "reports/ReportTable.h"
#include "reports/ReportWriteBacks.h"
#include "reports/TCalcPriorityFM.h"
#include "reports/TProtocolFM.h"
#include "reports/TfmPeriodMKB.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::sheet::SheetView;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;
using namespace reports;

// Set by the constructor and cleared by the destructor; a second window takes it over from the
// first.
TTableF1FM *TableF1FM = nullptr;
std::function<bool(SheetView &, bool)> TTableF1FM::PrintHook;

void reports::showBoxes(const CommandOutcome &outcome)
{
    for (const platform::ui::Message &box : outcome.boxes)
        platform::ui::showBox(box);
}

namespace {

ClientDataSet *templateRow() { return Datamod ? Datamod->dataSet(QStringLiteral("cdsF1Tables")) : nullptr; }

// Gives the code of the current template row in upper case, which the comparisons with literals
// such as ZAM rely on: a stored "zam" still matches. The result is empty when there is no data
// module, the dataset is closed or the field is missing.
QString templateCode()
{
    ClientDataSet *cds = templateRow();
    if (!cds || !cds->Active() || !cds->FindField(QStringLiteral("KODALT")))
        return {};
    return cds->FieldByName(QStringLiteral("KODALT")).AsString().toUpper();
}

// The name of the table the window shows, for its caption.
QString templateName()
{
    ClientDataSet *cds = templateRow();
    if (!cds || !cds->Active() || cds->IsEmpty() || !cds->FindField(QStringLiteral("NAMEFOLDER")))
        return {};
    return cds->FieldByName(QStringLiteral("NAMEFOLDER")).AsString().trimmed();
}

// The position in this list, counted from one, is the filter number OpenOutsideFile takes, so the
// order must stay in step with its types table and its filter tests. The third entry,
// Excel97/2000, becomes filter 3 and reads types[3], which is 4.
const QStringList kOutsideFilters = {
    QStringLiteral("Ведрис 3.5 (*.vts)"),       QStringLiteral("Ведрис 3.5 (*.xls)"),
    QStringLiteral("Excel97/2000 (*.xls)"),      QStringLiteral("Текстовые файлы (*.txt *.prn *.csv)"),
    QStringLiteral("dBase (*.dbf)"),             QStringLiteral("Лист Ведрис (*.vts)"),
    QStringLiteral("Лист Ведрис (*.xls)"),       QStringLiteral("Excel 95 (*.xls)"),
};

} // namespace

// The name becomes the object name by which action() finds the command later. An empty run leaves
// the action disabled. A null menu leaves it reachable by its shortcut, as for acLock, which is
// why an action with keys is also added to the window itself.
QAction *TTableF1FM::newCommand(QMenu *menu, const char *name, const QString &text, std::function<void()> run,
                               const QKeySequence &keys)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) {
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    if (run)
        connect(a, &QAction::triggered, this, [run] { run(); });
    else
        a->setEnabled(false);
    if (menu)
        menu->addAction(a);
    return a;
}

TTableF1FM::TTableF1FM(QWidget *owner)
    : QDialog(owner)
{
    TableF1FM = this;
    setObjectName(QStringLiteral("TableF1FM"));
    setProperty("helpContext", 17);
    setWindowState(windowState() | Qt::WindowMaximized);
    // The order matters: FormCreate works on Book and looks up actions and buttons that
    // buildLayout creates.
    buildLayout();
    FormCreate();
}

TTableF1FM::~TTableF1FM()
{
    if (TableF1FM == this)
        TableF1FM = nullptr;
}

Workbook &TTableF1FM::book() const { return *Book->book(); }

// These lookups depend on the object names given in newCommand and in the tool lambda. findChild
// returns null for an unknown name, and many callers use the result without a test, so a renamed
// command must be renamed at each lookup too.
QAction *TTableF1FM::action(const QString &name) const { return findChild<QAction *>(name); }
QToolButton *TTableF1FM::button(const QString &name) const { return findChild<QToolButton *>(name); }
QString TTableF1FM::StatusText() const { return m_panels[1]->text(); }
void TTableF1FM::setStatus(const QString &text) { m_panels[1]->setText(text); }

void TTableF1FM::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *menus = new QMenuBar(this);
    menus->setObjectName(QStringLiteral("MainMenu"));
    layout->setMenuBar(menus);
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar"));
    layout->addWidget(tools);
    Book = new SheetView(this);
    Book->setObjectName(QStringLiteral("Book"));
    layout->addWidget(Book, 1);
    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StBar"));
    layout->addWidget(m_status);
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(m_status);
        m_panels[i]->setObjectName(QStringLiteral("StBarPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(i == 1 ? 300 : i == 2 ? 200 : 50);
        m_status->addWidget(m_panels[i]);
    }
    pbLoad = new QProgressBar(m_status);
    pbLoad->setObjectName(QStringLiteral("pbLoad"));
    pbLoad->setMaximumWidth(200);
    pbLoad->hide();
    m_status->addPermanentWidget(pbLoad);

    const auto tool = [this, tools](const char *name, const QString &hint, std::function<void()> run = {}) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(hint);
        b->setToolTip(hint);
        if (run)
            connect(b, &QToolButton::clicked, this, [run] { run(); });
        else
            b->setEnabled(false);
        tools->addWidget(b);
        return b;
    };

    QMenu *file = menus->addMenu(QStringLiteral("Таблица"));
    newCommand(file, "mOpen", QStringLiteral("Открыть внешний файл"), [this] { mOpenClick(); });
    newCommand(file, "imSave", QStringLiteral("Сохранить "), [this] { imSaveClick(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
    newCommand(file, "Msave", QStringLiteral("Сохранить как .."), [this] { MsaveClick(); });
    newCommand(file, "imHTMLPage", QStringLiteral("Сохранить как HTML-страницу"), [this] { imHTMLPageClick(); });
    newCommand(file, "imExit", QStringLiteral("Выход"), [this] { close(); });

    QMenu *edit = menus->addMenu(QStringLiteral("Правка"));
    edit->setObjectName(QStringLiteral("Medit"));
    newCommand(edit, "Mins", QStringLiteral("Вставить"), [this] {
        const auto r = InsertAtSelection(book());
        if (r.box)
            platform::ui::showBox(*r.box);
        if (!r.status.isEmpty())
            setStatus(r.status);
    }, QKeySequence(Qt::CTRL | Qt::Key_I));
    newCommand(edit, "Mdel", QStringLiteral("Удалить"), [this] {
        const auto r = DeleteAtSelection(book());
        if (r.box)
            platform::ui::showBox(*r.box);
        if (!r.status.isEmpty())
            setStatus(r.status);
    }, QKeySequence(Qt::CTRL | Qt::Key_D));
    newCommand(edit, "MinsSheet", QStringLiteral("Вставить лист"), [this] { InsertSheet(book()); });
    newCommand(edit, "MdelSheet", QStringLiteral("Удалить лист"), [this] {
        if (const auto r = DeleteSheets(book()); r.box)
            platform::ui::showBox(*r.box);
    });
    QAction *text = newCommand(edit, "ShowSText", QStringLiteral("Сопроводительный текст"), [this] {
        ShowAccompanyingText(book(), action(QStringLiteral("ShowSText"))->isChecked());
    });
    text->setCheckable(true);
    newCommand(edit, "imOperationsCells", QStringLiteral("Операции"), [this] { MOperationsClick(); });

    QMenu *view = menus->addMenu(QStringLiteral("Вид"));
    view->setObjectName(QStringLiteral("Mview"));
    QMenu *hide = view->addMenu(QStringLiteral("Скрыть"));
    // The triggered signal arrives after the check mark has flipped, so isChecked already gives
    // the new state. The toolbar button sbHidRow just triggers this action, and the setChecked
    // here brings the button into line; setChecked emits no clicked signal, so the two do not call
    // each other in a loop. The column pair works the same way.
    QAction *hideRows = newCommand(hide, "imHideStr", QStringLiteral("Cтроки"), [this] {
        const bool on = action(QStringLiteral("imHideStr"))->isChecked();
        button(QStringLiteral("sbHidRow"))->setChecked(on);
        HideMarkedRows(book(), on);
    });
    QAction *hideCols = newCommand(hide, "imHideCol", QStringLiteral("Колонки"), [this] {
        const bool on = action(QStringLiteral("imHideCol"))->isChecked();
        button(QStringLiteral("sbHidCol"))->setChecked(on);
        HideMarkedCols(book(), on);
    });
    QAction *zero = newCommand(view, "imZero", QStringLiteral("Показать нули"), [this] {
        const bool on = action(QStringLiteral("imZero"))->isChecked();
        WriteSetting(book(), 2, on ? 1 : 0);
        book().SetShowZeroValues(on);
    });
    for (QAction *a : {hideRows, hideCols, zero})
        a->setCheckable(true);
    // Checked: empty rows (columns) shown.
    newCommand(view, "imZeroStr", QStringLiteral("Показать пустые строки"), [this] {
        HideEmptyRows(book(), !action(QStringLiteral("imZeroStr"))->isChecked());
    })->setCheckable(true);
    newCommand(view, "imZeroCol", QStringLiteral("Показать пустые колонки"), [this] {
        HideEmptyCols(book(), !action(QStringLiteral("imZeroCol"))->isChecked());
    })->setCheckable(true);
    QAction *editPanel = newCommand(view, "Meditpanel", QStringLiteral("Строка редактирования"), [this] {
        book().SetShowEditBar(action(QStringLiteral("Meditpanel"))->isChecked());
    });
    editPanel->setCheckable(true);

    QMenu *ident = menus->addMenu(QStringLiteral("Идентификация"));
    ident->setObjectName(QStringLiteral("Mident"));
    newCommand(ident, "MhiddenS", QStringLiteral("Отметка скрытых строк"), [this] { MhiddenSClick(); })->setCheckable(true);
    newCommand(ident, "MhiddenC", QStringLiteral("Отметка скрытых колонок"), [this] { MhiddenCClick(); })->setCheckable(true);

    QMenu *calc = menus->addMenu(QStringLiteral("Вычисления"));
    calc->setObjectName(QStringLiteral("Calculations"));
    QAction *autoCalc = newCommand(calc, "AutoCalc", QStringLiteral("Автопересчет"), [this] {
        book().SetAutoRecalc(action(QStringLiteral("AutoCalc"))->isChecked());
    });
    autoCalc->setCheckable(true);
    autoCalc->setChecked(true);
    QMenu *recalc = calc->addMenu(QStringLiteral("Пересчет"));
    recalc->menuAction()->setObjectName(QStringLiteral("Mrecalc"));
    newCommand(recalc, "ThisPage", QStringLiteral("Текущий лист"), [this] { ThisPageClick(); });
    newCommand(recalc, "AllPages", QStringLiteral("Все листы"), [this] { AllPagesClick(); });
    newCommand(calc, "MOperations", QStringLiteral("Операции"), [this] { MOperationsClick(); });
    newCommand(calc, "Prior", QStringLiteral("Приоритет"), [this] { PriorClick(); });
    QMenu *formula = calc->addMenu(QStringLiteral("Формула над..."));
    formula->menuAction()->setObjectName(QStringLiteral("Mformula"));
    newCommand(formula, "MformStr", QStringLiteral("строкой"), [this] { MformStrClick(); });
    newCommand(formula, "MformCol", QStringLiteral("колонкой"), [this] { MformColClick(); });
    QMenu *views = calc->addMenu(QStringLiteral("Просмотр формул над..."));
    views->menuAction()->setObjectName(QStringLiteral("MviewFormula"));
    newCommand(views, "FViewSTR", QStringLiteral("строками"), [this] { FViewSTRClick(); })->setCheckable(true);
    newCommand(views, "FViewCOL", QStringLiteral("колонками"), [this] { FViewCOLClick(); })->setCheckable(true);
    // Makes a submenu of mutually exclusive placements numbered from 1 in list order. The number
    // goes into *target and into the given settings row. applySettings turns a placement back into
    // an action name through its own arrays, so both orders must agree: ItogDown is second here,
    // has the number 2 and is found again as rows[1].
    const auto placement = [&](const QString &title, std::initializer_list<std::pair<const char *, const char *>> items,
                               int settingRow, int *target) {
        QMenu *m = calc->addMenu(title);
        m->menuAction()->setObjectName(settingRow == 9 ? QStringLiteral("MitogRows") : QStringLiteral("MitogCols"));
        auto *group = new QActionGroup(this);
        int number = 0;
        for (const auto &[name, caption] : items) {
            const int value = ++number;
            QAction *a = newCommand(m, name, QString::fromUtf8(caption), [this, settingRow, target, value] {
                *target = value;
                WriteSetting(book(), settingRow, value);
            });
            a->setCheckable(true);
            group->addAction(a);
        }
    };
    placement(QStringLiteral("Итоги по строкам"), {{"ItogUp", "Вверху"}, {"ItogDown", "Внизу"}, {"ItogNoRow", "Нет"}}, 9,
              &RowTotalsPlacement);
    placement(QStringLiteral("Итоги по столбцам"), {{"ItogRight", "Справа"}, {"ItogLeft", "Слева"}, {"ItogNoCol", "Нет"}},
              10, &ColumnTotalsPlacement);
    QMenu *control = calc->addMenu(QStringLiteral("Установка условий контроля"));
    control->setObjectName(QStringLiteral("ControlEntry"));
    newCommand(control, "ConRow", QStringLiteral("Над строкой"), [this] { ControlEntryClick(1); });
    newCommand(control, "ConCol", QStringLiteral("Над колонкой"), [this] { ControlEntryClick(2); });
    control->setEnabled(registry().IsRegistered(QStringLiteral("TfmControl")));
    newCommand(calc, "MControl", QStringLiteral("Контроль"), [] {});
    newCommand(calc, "MViewControl", QStringLiteral("Просмотр условий контроля"), [this] { MViewControlClick(); });

    QMenu *fill = menus->addMenu(QStringLiteral("Данные"));
    newCommand(fill, "miQuery", QStringLiteral("Заполнить данными (обработка запроса)"), [this] { sbQueryClick(); });
    newCommand(nullptr, "acLock", QStringLiteral("Блокировка"), [this] { acLockExecute(); }, QKeySequence(Qt::CTRL | Qt::Key_A));

    tool("sbOpen", QStringLiteral("Открыть внешний файл"), [this] { mOpenClick(); });
    tool("sbSave", QStringLiteral("Сохранить"), [this] { imSaveClick(); });
    tool("SBprt", QStringLiteral("Печать "), [this] { SBprtClick(); });
    tool("sbQuery", QStringLiteral("Сформировать из БД"), [this] { sbQueryClick(); });
    tool("SBSortUp", QStringLiteral("Сортировка по возрастанию"), [this] { SortBody(book(), true); });
    tool("SBSortDn", QStringLiteral("Сортировка по убыванию"), [this] { SortBody(book(), false); });
    auto *hidRow = tool("sbHidRow", QStringLiteral("Скрыть строки"), [this] {
        action(QStringLiteral("imHideStr"))->trigger();
    });
    auto *hidCol = tool("sbHidCol", QStringLiteral("Скрыть колонки"), [this] {
        action(QStringLiteral("imHideCol"))->trigger();
    });
    for (auto *b : {hidRow, hidCol})
        b->setCheckable(true);
    tool("sbSheet", QStringLiteral("Список листов"), [this] { sbSheetClick(); });
    tool("sbCheck", QStringLiteral("Контроль данных   Alt+K"), [this] { MControlClick(); })
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_K));
    tool("sbApteka", QStringLiteral("Аптека"));
    tool("sbImportUs", QStringLiteral("Импорт"));
    tool("sbDBF", QStringLiteral("DBF"));
    tool("sbPrnAll", QStringLiteral("Печать пачки талонов"), [this] {
        if (const auto open = registry().Link(links::DistrictPassportDialog))
            open(this, links::ReportTableContext{Book, CurrentTableCode, LastHeadRow});
    });
    buildFillCommands(fill);

    connect(Book, &SheetView::ValidationFailed, this,
            [this](sheet::ValidationFailedArgs &args) { BookValidationFailed(args); });
    connect(Book, &SheetView::KeyDown, this,
            [this](int &key, Qt::KeyboardModifiers modifiers) { BookKeyDown(key, modifiers); });
    connect(Book, &SheetView::Click, this, [this](int row, int col) {
        if (PrescriptionPrintPending)
            firstTouch();
        else if (m_mode == Mode::MarkRows || m_mode == Mode::MarkCols)
            markClick(row, col);
    });
    buildEditCommands(menus, tools);
    buildPrintCommands(file, view, tools);
    connect(Book, &SheetView::SelChange, this, [this] {
        BookSelChange();
        // The service sheets are not reached by the tabs: a switch that is
        // still there once the command that made it has finished goes back.
        QTimer::singleShot(0, this, [this] {
            Workbook &b = book();
            // This runs after the command, so it sees the mode that command ended in. A mode may
            // stay on a service sheet on purpose, and a workbook of fewer than three sheets is
            // left alone.
            if (m_mode != Mode::None || b.NumSheets() < 3)
                return;
            if (b.Sheet() > InstanceCount(b)) {
                // With 3 instances, landing on sheet 4 returns to the last instance shown, cut to
                // the range 1 to 3 in case sheets have been deleted since.
                b.SetSheet(std::max(1, std::min(m_lastInstance, InstanceCount(b))));
                SelectCurrentOnly(b);
            } else {
                m_lastInstance = b.Sheet();
            }
        });
    });
    connect(Book, &SheetView::Modified, this, [this] {
        if (book().NumSheets() > 1)
            SelectCurrentOnly(book());
    });
}

// Fills the window from one of three sources. A file named after the template code, such as
// LR1.VTS in the program folder, wins over the stored block; without such a file the TABF1 field
// is read; if there is no block, or it cannot be read, InitNewTable makes a new table. Settings
// and the starting selection then follow from whatever was loaded.
void TTableF1FM::FormCreate()
{
    SideColumnCount = 2;
    CurrentRow = 1;
    CurrentCol = 1;
    Workbook &b = book();
    const QString code = templateCode();
    const QString override = FileInFolder(ProgramFolder(), code + QStringLiteral(".VTS"));
    const bool overridden = !code.isEmpty() && QFileInfo(override).isFile();
    QByteArray blob;
    if (ClientDataSet *cds = templateRow(); cds && cds->Active() && cds->FindField(QStringLiteral("TABF1"))) {
        blob = cds->FieldByName(QStringLiteral("TABF1")).AsBytes();
        // The field's value is kept even when a file overrides it, because imSaveClick passes it
        // to StoreWorkbook as the state the edits started from.
        m_readWorkbook = cds->FieldByName(QStringLiteral("TABF1")).Value();
    }
    bool stored = false;
    if (!overridden && !blob.isEmpty()) {
        QString error;
        if (b.ReadFromBlob(blob, &error)) {
            stored = true;
            // For these two codes the stored block is shown as it is: returning here skips the
            // layout, the settings, the starting selection and KeepReadValues.
            if (code == QStringLiteral("ИМПОРТ") || code == QLatin1String("ZAM"))
                return;
            b.SetSheet(1);
            QString layoutError;
            if (!ReadLayout(b, &layoutError))
                platform::ui::error(QStringLiteral("EConvertError  ") + layoutError);
            b.SetShowTabs(true);
        } else {
            // Nothing of the stored table could be read: a new table stands in,
            // and closing does not offer to overwrite the stored one with it.
            platform::ui::error(QStringLiteral("EReadError  ") + error);
            m_unreadable = true;
        }
    }
    if (!stored) {
        // InitNewTable comes first, so the override file is read over a ready table. A failed read
        // or layout is reported, and the method still carries on to the settings.
        InitNewTable(b);
        if (overridden) {
            int type = sheet::kFileOwn;
            QString error;
            if (!b.Read(override, type, &error))
                platform::ui::error(QStringLiteral("EReadError  ") + error);
            b.SetSheet(1);
            QString layoutError;
            if (!ReadLayout(b, &layoutError))
                platform::ui::error(QStringLiteral("EConvertError  ") + layoutError);
        }
    }
    applySettings();
    afterLayoutRead();
    // A list kept as a table shows what its fill read.
    KeepReadValues(b);
}

// Carries the saved settings into menus and buttons. setChecked does not emit triggered, so no
// command runs and no setting is written back while the marks are being set. A workbook with fewer
// than three sheets is skipped, which also leaves the command states as they were.
void TTableF1FM::applySettings()
{
    Workbook &b = book();
    if (b.NumSheets() < 3)
        return;
    const TableSettings s = ReadSettings(b);
    action(QStringLiteral("Meditpanel"))->setChecked(s.editBar);
    b.SetShowEditBar(s.editBar);
    const char *rows[] = {"ItogUp", "ItogDown", "ItogNoRow"};
    const char *cols[] = {"ItogRight", "ItogLeft", "ItogNoCol"};
    // A placement outside 1 to 3 marks no item, and the test keeps the index inside the array; 2
    // gives rows[1], ItogDown.
    if (RowTotalsPlacement >= 1 && RowTotalsPlacement <= 3)
        action(QString::fromLatin1(rows[RowTotalsPlacement - 1]))->setChecked(true);
    if (ColumnTotalsPlacement >= 1 && ColumnTotalsPlacement <= 3)
        action(QString::fromLatin1(cols[ColumnTotalsPlacement - 1]))->setChecked(true);
    action(QStringLiteral("imZero"))->setChecked(s.showZeros);
    // The setting says hide and the menu item says show, hence the negation.
    action(QStringLiteral("imZeroStr"))->setChecked(!s.hideEmptyRows);
    action(QStringLiteral("imZeroCol"))->setChecked(!s.hideEmptyCols);
    action(QStringLiteral("imHideStr"))->setChecked(s.hideMarkedRows);
    button(QStringLiteral("sbHidRow"))->setChecked(s.hideMarkedRows);
    action(QStringLiteral("imHideCol"))->setChecked(s.hideMarkedCols);
    button(QStringLiteral("sbHidCol"))->setChecked(s.hideMarkedCols);
    enableTableCommands(true);
    EnableTableCommands();
}

// Sets the opening view: scrolled to the title rows above the header, with the first visible body
// cell selected. With FirstHeadRow 40 and TitleRowCount 5 the top row is 35; a result below 1
// becomes 1.
void TTableF1FM::afterLayoutRead()
{
    Workbook &b = book();
    b.SetTopRow(std::max(1, FirstHeadRow - int(TitleRowCount)));
    b.SetLeftCol(SideColumnCount);
    // Hidden rows are passed over: with LastHeadRow 50 and rows 51 and 52 hidden, row 53 is
    // selected. If no visible row is found, the first body row is taken, hidden or not. Columns
    // follow the same rule from column 3.
    int row = LastHeadRow + 1;
    for (int r = LastHeadRow + 1; r <= b.LastRow(); ++r)
        if (!b.RowHidden(r)) {
            row = r;
            break;
        }
    int col = 3;
    for (int c = 3; c <= std::max(3, b.LastCol()); ++c)
        if (!b.ColHidden(c)) {
            col = c;
            break;
        }
    b.SetSelection(row, col, row, col);
    action(QStringLiteral("ShowSText"))->setChecked(!(b.RowHidden(21) && b.RowHidden(11)));
    button(QStringLiteral("sbSheet"))->setEnabled(b.NumSheets() > 3);
}

// Runs on each show event, so it must bear repeating. It puts the template code into
// CurrentTableCode, which closeEvent and MControlClick read, then shows or hides the buttons that
// belong to particular tables and picks up the lock and the starting sheet.
void TTableF1FM::FormShow()
{
    // A window opened without a caption is named after its table.
    if (windowTitle().isEmpty())
        setWindowTitle(templateName());
    CurrentTableCode = templateCode();
    const QString code = CurrentTableCode;
    const auto show = [this](const char *name, bool on) { button(QString::fromLatin1(name))->setVisible(on); };
    static const QStringList apteka = {QStringLiteral("LR1"), QStringLiteral("LR3"), QStringLiteral("LR4"),
                                       QStringLiteral("ZAM"), QStringLiteral("ZZ")};
    show("sbApteka", apteka.contains(code));
    show("sbImportUs", code == QLatin1String("ZAM"));
    // Cell (50, 2) holds a list kind; SP, DN and DN1 bring up the sbDBF button, labelled XML
    // unless the table's own code is DBF.
    const QString b50 = book().TextRC(50, 2).trimmed();
    const bool listKind = b50 == QLatin1String("SP") || b50 == QLatin1String("DN") || b50 == QLatin1String("DN1");
    show("sbDBF", code == QLatin1String("DBF") || listKind);
    button(QStringLiteral("sbDBF"))->setText(listKind && code != QLatin1String("DBF") ? QStringLiteral("XML")
                                                                                      : QStringLiteral("DBF"));
    show("sbPrnAll", code == QStringLiteral("ТАЛОНЫ"));
    button(QStringLiteral("sbPrnAll"))->setEnabled(registry().Link(links::DistrictPassportDialog) != nullptr);
    SideColumnCount = 2;
    // A non-empty cell (1, 2) marks the table as locked. It is read at showing, so a change by
    // acLockExecute reaches this flag at the next showing. The tests on the flag do not hold back
    // user ID 0, who alone can run that command.
    m_tableLocked = !book().TextRC(1, 2).isEmpty();
    m_lastInstance = std::max(1, std::min(book().Sheet(), InstanceCount(book())));
    // The fill command is offered where its target exists.
    const FillTarget target = FillTargetFor(code);
    bool fillable = target.kind == FillTarget::Sql || target.kind == FillTarget::Sqlm;
    // A dialog target counts as present if its command is registered, has a link or is one of the
    // window's own fills; sbQueryClick turns to the same sources when it runs the fill.
    if (target.kind == FillTarget::Dialog)
        fillable = registry().IsRegistered(target.command) || registry().HasLink(target.command)
                   || ownFillEnabled(target.command);
    button(QStringLiteral("sbQuery"))->setEnabled(fillable);
    action(QStringLiteral("miQuery"))->setEnabled(fillable);
    Book->setFocus();
}

void TTableF1FM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Stores the whole workbook as one block and returns true only when the store went through.
// closeEvent relies on false to keep the window open, whether the cause is the lock, a missing
// Datamod or a failed store.
bool TTableF1FM::imSaveClick()
{
    if (m_tableLocked && CurrentUser.ID != 0) {
        platform::ui::information(QStringLiteral("Изменение доступно только администратору!"));
        return false;
    }
    if (!Datamod)
        return false;
    const QByteArray block = book().WriteToBlob();
    const auto failure = platform::db::runGuarded(Datamod->SQLConnectF1Tables, [&] {
        // m_readWorkbook is the block as last read or stored. After a failure it stays unchanged,
        // so another attempt is compared with the same old state.
        reports::CatalogueRoutines::StoreWorkbook(Datamod->SQLConnectF1Tables, ReportCode, block, m_readWorkbook);
    });
    if (failure) {
        // Refused: the window keeps the edits and says what to do with them.
        if (failure->kind() == platform::db::ErrorKind::UpdateConflict)
            platform::ui::warning(failure->message());
        else
            platform::ui::error(platform::db::errorText(QString(), *failure, {QString(), QStringLiteral("  ")}));
        return false;
    }
    // The next store compares with this one.
    m_readWorkbook = block;
    return true;
}

// Toggles the lock mark in cell (1, 2) and does nothing for users other than ID 0. The change is
// made in the open workbook alone, so it lasts only if the table is then stored.
void TTableF1FM::acLockExecute()
{
    if (CurrentUser.ID != 0)
        return;
    Workbook &b = book();
    if (!b.TextRC(1, 2).isEmpty()) {
        b.ClearRange(1, 2, 1, 2, sheet::kClearValues);
        platform::ui::information(QStringLiteral("Изменение будет доступно всем!"));
    } else {
        b.SetTextRC(1, 2, QStringLiteral("1"));
        platform::ui::information(QStringLiteral("Изменение будет доступно только администратору!"));
    }
}

// QDialog's reject would hide the window without a close event, and the question about saving
// would be skipped. closeEvent finishes with done, not reject, so this does not loop.
void TTableF1FM::reject()
{
    close();
}

// Decides between closing at once and asking to save. Cancel and a failed store ignore the event,
// leaving the window open with its edits; the other paths end in done(Rejected), so a caller of
// exec cannot tell Yes from No by the result.
void TTableF1FM::closeEvent(QCloseEvent *event)
{
    PrescriptionPrintPending = false;
    const QString code = CurrentTableCode;
    // In these cases the window closes without asking and without storing: the user lacks
    // REPORTS_EDIT, the code is one of the three listed, the table is locked against this user, or
    // the stored table could not be read. firstTouch uses this by setting the code to ИМПОРТ
    // before it closes the window.
    const bool quiet = !CurrentUser.REPORTS_EDIT || code == QStringLiteral("ИМПОРТ") || code == QLatin1String("ZAM")
        || code == QStringLiteral("СТОИМОСТЬ") || (m_tableLocked && CurrentUser.ID != 0) || m_unreadable;
    if (quiet) {
        event->accept();
        done(QDialog::Rejected);
        return;
    }
    const auto answer = platform::ui::askYesNoCancel(QStringLiteral("Сохранить таблицу ?"),
                                                     QStringLiteral("Подтверждение"));
    if (answer == platform::ui::MessageButton::Cancel) {
        event->ignore();
        return;
    }
    Workbook &b = book();
    b.SetSheet(1);
    for (int s = 2; s <= InstanceCount(b); ++s)
        b.SetSheetSelected(s, false);
    if (answer == platform::ui::MessageButton::Yes) {
        // The menu handler of Meditpanel changes the view alone, so its state is written to the
        // settings here, in row 11.
        if (b.NumSheets() >= 3)
            WriteSetting(b, 11, action(QStringLiteral("Meditpanel"))->isChecked() ? 1 : 0);
        // A failed store keeps the window and its edits.
        if (!imSaveClick()) {
            event->ignore();
            return;
        }
    }
    event->accept();
    done(QDialog::Rejected);
}

// Reads an outside file into the window and returns true on success. Filters 1, 2 and 8 are taken
// as report tables with a layout to read, filter 3 as a plain workbook; 4 to 7 are refused at the
// start without touching anything.
bool TTableF1FM::OpenOutsideFile(const QString &path, int filter)
{
    if (filter >= 4 && filter <= 7)
        return false;
    static const int types[] = {0, 12, 11, 4, 3, 12, 12, 11, 4};
    // The clamp keeps the index valid when the dialog's filter is not in the list: indexOf then
    // gives -1, the filter becomes 0 and entry 1 is used.
    int type = types[std::clamp(filter, 1, 8)];
    Workbook &b = book();
    QString error;
    const bool asTable = filter == 1 || filter == 2 || filter == 8;
    // The file goes into a scratch workbook first, so a failed read does not leave the open one
    // half overwritten.
    Workbook scratch;
    bool ok = scratch.Read(path, type, &error);
    if (ok && asTable) {
        b.ReadFromBlob(scratch.WriteToBlob());
        b.SetDefaultFontCharSet(204);
        b.SetSheet(1);
        SelectCurrentOnly(b);
        QString layoutError;
        ok = ReadLayout(b, &layoutError);
        if (ok) {
            for (int s : Instances(b)) {
                b.SetSheet(s);
                SelectCurrentOnly(b);
                for (int r = FirstHeadRow; r <= LastHeadRow; ++r)
                    b.SetRowText(r, QStringLiteral("---"));
            }
            b.SetShowTabs(true);
            b.SetSheet(1);
            SelectCurrentOnly(b);
            b.SetSelection(LastHeadRow + 1, 3, LastHeadRow + 1, 3);
            button(QStringLiteral("sbSheet"))->setEnabled(b.NumSheets() > 3);
        }
    } else if (ok) {
        b.ReadFromBlob(scratch.WriteToBlob());
        b.SetSheet(1);
    }
    // ok can be false because the file was unreadable or because its layout was. For a table the
    // window then gets a new one, since b may already hold the file's contents; for filter 3 the
    // old workbook stays. ForgetReadValues is called in both cases.
    if (!ok) {
        platform::ui::error(QStringLiteral("Ошибка при открытии. Возможен неверный формат"));
        if (asTable)
            InitNewTable(b);
        ForgetReadValues(b);
        return false;
    }
    KeepReadValues(b);
    return true;
}

void TTableF1FM::mOpenClick()
{
    QFileDialog dialog(this, QStringLiteral("Открыть внешний файл-таблицу"));
    dialog.setNameFilters(kOutsideFilters);
    dialog.setDefaultSuffix(QStringLiteral("VTS"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenOutsideFile(dialog.selectedFiles().first(), int(kOutsideFilters.indexOf(dialog.selectedNameFilter())) + 1);
}

// Prints through PrintHook when one is set, where true means Printed and false Failed, and
// otherwise through the view. Failed and NoPrinter share one error box; other results pass without
// a box.
SheetView::PrintResult TTableF1FM::PrintSheet(SheetView &view, bool showDialog)
{
    SheetView::PrintResult result = SheetView::PrintResult::NoPrinter;
    if (PrintHook) {
        result = PrintHook(view, showDialog) ? SheetView::PrintResult::Printed : SheetView::PrintResult::Failed;
    } else {
        // Without a printer the dialog comes with its file printer chosen,
        // which keeps the document: nothing to warn about.
        if (!SheetView::PrinterInstalled())
            showDialog = true;
        result = view.Print(showDialog);
    }
    if (result == SheetView::PrintResult::Failed || result == SheetView::PrintResult::NoPrinter)
        platform::ui::error(QStringLiteral("Печать не выполнена"));
    return result;
}

SheetView::PrintResult TTableF1FM::print(bool showDialog)
{
    return PrintSheet(*Book, showDialog);
}

bool TTableF1FM::SBprtClick()
{
    return print(ShowPrintSetup) == SheetView::PrintResult::Printed;
}

// Finishes a pending prescription: the first click or key prints without the dialog and closes the
// window, whatever the print result. Setting the code to ИМПОРТ makes closeEvent take its quiet
// path, so nobody is asked to save, and closeEvent clears PrescriptionPrintPending. With
// ShowPrintSetup on, nothing happens here.
void TTableF1FM::firstTouch()
{
    if (!PrescriptionPrintPending || ShowPrintSetup)
        return;
    print(false);
    CurrentTableCode = QStringLiteral("ИМПОРТ");
    close();
}

// Takes the sheet view's keys in a fixed order: a pending print first, then Escape, then the Ctrl
// combinations. key is a reference, and 0 is written back for a key dealt with here.
void TTableF1FM::BookKeyDown(int &key, Qt::KeyboardModifiers modifiers)
{
    if (PrescriptionPrintPending) {
        firstTouch();
        key = 0;
        return;
    }
    Workbook &b = book();
    if (key == Qt::Key_Escape) {
        // The first Escape leaves an open mode, and the next one may close the window. It closes
        // only from an instance sheet whose row 2 is hidden; otherwise Escape is swallowed with no
        // effect.
        if (m_mode != Mode::None) {
            leaveModes();
        } else if (b.Sheet() <= InstanceCount(b) && b.RowHidden(2)) {
            close();
        }
        key = 0;
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        // Ctrl+End and Ctrl+Home go to the last and first instance: with 4 instances, End gives
        // sheet 4 and Home sheet 1. With three sheets or fewer, or on a service sheet, the key is
        // passed on unchanged.
        if (b.NumSheets() > 3 && b.Sheet() <= InstanceCount(b)) {
            if (key == Qt::Key_End || key == Qt::Key_Home) {
                b.SetSheet(key == Qt::Key_End ? InstanceCount(b) : 1);
                SelectCurrentOnly(b);
                key = 0;
            }
        }
        // Ctrl+F7 uncovers what is hidden on a mode's service sheet: columns from 3 on the row
        // sheet, rows below the header on the column sheet.
        if (key == Qt::Key_F7 && m_mode != Mode::None) {
            if (b.Sheet() == RowServiceSheet(b))
                b.SetColHidden(3, 256, false);
            else if (b.Sheet() == ColServiceSheet(b))
                b.SetRowHidden(LastHeadRow + 1, b.MaxRow(), false);
            key = 0;
        }
    }
}

// The window shows the message itself, so the view's own is turned off through showMessage. While
// ControlCheckRunning is set no box appears here, so a running check is not stopped by one.
void TTableF1FM::BookValidationFailed(sheet::ValidationFailedArgs &args)
{
    if (!ControlCheckRunning)
        platform::ui::error(args.message.trimmed().isEmpty() ? QStringLiteral("Нарушено условие контроля")
                                                             : args.message);
    args.showMessage = false;
    args.action = 0;
}

// Fills the table by the target that belongs to its code. Both SQL kinds run under a wait cursor
// in an inner scope, so the cursor is back to normal before showBoxes opens a message. Without
// Datamod nothing is filled.
void TTableF1FM::sbQueryClick()
{
    CurrentTableCode = templateCode();
    const FillTarget target = FillTargetFor(CurrentTableCode);
    if (!Datamod)
        return;
    // Remembered values are dropped before a dialog opens or a fill starts, so cancelling the
    // period dialog does not bring them back.
    if (target.kind != FillTarget::None)
        ForgetReadValues(book());
    switch (target.kind) {
    case FillTarget::None:
        return;
    case FillTarget::Sql: {
        CommandOutcome outcome;
        {
            platform::ui::kit::WaitCursor wait;
            outcome = RunSqlFill(*Datamod, book());
        }
        showBoxes(outcome);
        return;
    }
    case FillTarget::Sqlm: {
        const QString b50 = book().TextRC(50, 2).trimmed();
        // SP and kinds starting with DN go to the window's own TfmSpisDD fill, apart from DN1: DN
        // and DN2 match, DN1 goes on to the period dialog below.
        if (b50 == QLatin1String("SP") || (b50.startsWith(QLatin1String("DN")) && b50 != QLatin1String("DN1"))) {
            runOwnFill(QStringLiteral("TfmSpisDD"));
            return;
        }
        TfmPeriodMKB dialog(this);
        dialog.Book = &book();
        if (dialog.exec() != QDialog::Accepted)
            return;
        CommandOutcome outcome;
        {
            platform::ui::kit::WaitCursor wait;
            outcome = RunSqlmFill(*Datamod, book(), dialog.Choice());
        }
        showBoxes(outcome);
        return;
    }
    case FillTarget::Dialog:
        // The tests run in order of preference: the period link, the two window links, the
        // window's own fills, and last the registry, when runOwnFill returns false. A matching
        // link name ends the search even if nothing is registered for it.
        if (target.command == QLatin1String(links::PeriodFillDialog.name)) {
            ReportKind = 0;
            if (const auto open = registry().Link(links::PeriodFillDialog))
                open(this, links::ReportTableContext{Book, CurrentTableCode, LastHeadRow}, target.variant);
            return;
        }
        // The district passport and forms 039/007 come as window links.
        for (const auto link : {links::DistrictPassportDialog, links::VisitRegisterDialog})
            if (target.command == QLatin1String(link.name)) {
                if (const auto open = registry().Link(link))
                    open(this, links::ReportTableContext{Book, CurrentTableCode, LastHeadRow});
                return;
            }
        if (!runOwnFill(target.command))
            registry().Run(target.command, this);
        return;
    }
}

// For ZAM this button joins texts instead of checking conditions. Selection events are off during
// both kinds of work, so BookSelChange does not answer moves made by the routines, and they are on
// again before a box or the protocol opens.
void TTableF1FM::MControlClick()
{
    Workbook &b = book();
    if (CurrentTableCode == QLatin1String("ZAM")) {
        Book->SetDoSelChange(false);
        JoinZamTexts(b);
        Book->SetDoSelChange(true);
        return;
    }
    Book->SetDoSelChange(false);
    const ControlFindings findings = CheckControlConditions(b, windowTitle());
    Book->SetDoSelChange(true);
    if (findings.errors == 0) {
        platform::ui::information(QStringLiteral("Ошибки не обнаружены"));
        return;
    }
    ShowProtocolWindow(QStringLiteral("Протокол ошибок"), findings.text);
}

void TTableF1FM::MViewControlClick()
{
    const QString text = ListControlConditions(book(), windowTitle());
    if (text.isEmpty()) {
        platform::ui::information(QStringLiteral("Условия контроля в текущем листе не обнаружены"));
        return;
    }
    ShowProtocolWindow(QStringLiteral("Условия контроля"), text);
}

void TTableF1FM::ThisPageClick()
{
    for (const QString &fault : RecalcSheet(book(), book().Sheet()))
        platform::ui::information(fault);
}

void TTableF1FM::AllPagesClick()
{
    for (const QString &fault : RecalcAllPages(book()))
        platform::ui::information(fault);
}

// The dialog is made on first use and kept as a child of the window. RecalcOrder and CollectLevels
// change only when it is accepted; the order is also written to settings row 8.
void TTableF1FM::PriorClick()
{
    if (!m_priority)
        m_priority = new TCalcPriorityFM(this);
    m_priority->SetOrder(RecalcOrder);
    if (m_priority->exec() != QDialog::Accepted)
        return;
    RecalcOrder = m_priority->Order();
    CollectLevels = m_priority->CollectLevels();
    WriteSetting(book(), 8, RecalcOrder);
}

// Copies the active cell to the row service sheet, into the same row at RowFormulaColumn(). That
// sheet is made current as the target, and the source sheet's number is passed in; afterwards the
// user is put back on the same sheet and cell. Cells in the header or left of column 3 are
// refused.
void TTableF1FM::MformStrClick()
{
    Workbook &b = book();
    const int r = b.ActiveRow(), c = b.ActiveCol();
    if (r <= LastHeadRow || c < 3)
        return;
    const int current = b.Sheet();
    b.SetSheet(RowServiceSheet(b));
    SelectCurrentOnly(b);
    b.CopyRange(r, RowFormulaColumn(), r, RowFormulaColumn(), nullptr, current, r, c, r, c);
    b.SetSheet(current);
    SelectCurrentOnly(b);
    b.SetSelection(r, c, r, c);
}

// The column counterpart: the cell goes to the row 21 below the header on the column service sheet
// and keeps its column. With LastHeadRow 50, cell (60, 7) is copied to (71, 7).
void TTableF1FM::MformColClick()
{
    Workbook &b = book();
    const int r = b.ActiveRow(), c = b.ActiveCol();
    if (r <= LastHeadRow || c < 3)
        return;
    const int current = b.Sheet();
    b.SetSheet(ColServiceSheet(b));
    SelectCurrentOnly(b);
    b.CopyRange(LastHeadRow + 21, c, LastHeadRow + 21, c, nullptr, current, r, c, r, c);
    b.SetSheet(current);
    SelectCurrentOnly(b);
    b.SetSelection(r, c, r, c);
}

// Switches table commands off while a mode shows a service sheet and on again afterwards.
// EnableTableCommands, whose name differs only in the first letter, is a separate function and is
// called after this one when the commands come back on.
void TTableF1FM::enableTableCommands(bool on)
{
    for (const char *name : {"Mins", "Mdel", "MinsSheet", "MdelSheet", "ShowSText", "ThisPage", "AllPages", "Prior",
                             "MformStr", "MformCol", "MControl", "MViewControl", "imHideStr", "imHideCol", "imZero",
                             "imZeroStr", "imZeroCol"})
        if (QAction *a = action(QString::fromLatin1(name)))
            a->setEnabled(on);
    for (const char *name : {"SBSortUp", "SBSortDn", "sbHidRow", "sbHidCol", "sbCheck"})
        if (QToolButton *b = button(QString::fromLatin1(name)))
            b->setEnabled(on);
}

// Shows the formula column of the row service sheet; a second call goes back. leaveModes runs
// first, so a mode already open is undone before this one changes the sheet. m_mode, the check
// mark and the disabled commands are set after it, because leaveModes resets them.
void TTableF1FM::FViewSTRClick()
{
    if (m_mode == Mode::FormulaRows) {
        leaveModes();
        return;
    }
    Workbook &b = book();
    leaveModes();
    m_mode = Mode::FormulaRows;
    action(QStringLiteral("FViewSTR"))->setChecked(true);
    enableTableCommands(false);
    action(QStringLiteral("FViewCOL"))->setEnabled(false);
    b.SetSheet(RowServiceSheet(b));
    SelectCurrentOnly(b);
    setStatus(QStringLiteral("Формулы над строками"));
    b.SetTextRC(91, 2, QStringLiteral("Формулы над строками"));
    b.SetShowTabs(false);
    b.SetShowFormulas(true);
    b.SetColWidth(2, 2, 3584);
    b.SetColWidth(RowFormulaColumn(), RowFormulaColumn(), 7680);
    // The columns between the side column and the formula column are hidden, and the column limit
    // ends the sheet there; leaveModes undoes both.
    b.SetColHidden(3, RowFormulaColumn() - 1, true);
    b.SetColHidden(RowFormulaColumn(), false);
    b.SetMaxCol(RowFormulaColumn());
    b.SetShowRowHeading(true);
    b.SetShowColHeading(true);
    b.SetSelection(LastHeadRow + 1, RowFormulaColumn(), LastHeadRow + 1, RowFormulaColumn());
}

// The counterpart for columns, ending at the row 21 below the header on the column service sheet.
// With LastHeadRow 50, rows 51 to 70 are hidden and row 71 is the last one. The edit bar is forced
// on here; leaveModes sets it back from Meditpanel.
void TTableF1FM::FViewCOLClick()
{
    if (m_mode == Mode::FormulaCols) {
        leaveModes();
        return;
    }
    Workbook &b = book();
    leaveModes();
    m_mode = Mode::FormulaCols;
    action(QStringLiteral("FViewCOL"))->setChecked(true);
    enableTableCommands(false);
    action(QStringLiteral("FViewSTR"))->setEnabled(false);
    b.SetSheet(ColServiceSheet(b));
    SelectCurrentOnly(b);
    setStatus(QStringLiteral("Формулы над колонками"));
    b.SetTextRC(91, 2, QStringLiteral("Формулы над колонками"));
    b.SetShowTabs(false);
    b.SetRowHidden(LastHeadRow + 1, LastHeadRow + 20, true);
    b.SetRowHidden(LastHeadRow + 21, false);
    b.SetMaxRow(LastHeadRow + 21);
    b.SetShowFormulas(true);
    b.SetShowEditBar(true);
    b.SetShowRowHeading(true);
    b.SetShowColHeading(true);
    b.SetColWidth(2, 2, 7168);
    b.SetSelection(LastHeadRow + 21, 3, LastHeadRow + 21, 3);
}

void TTableF1FM::MhiddenSClick()
{
    if (m_mode == Mode::MarkRows) {
        leaveModes();
        return;
    }
    Workbook &b = book();
    leaveModes();
    m_mode = Mode::MarkRows;
    action(QStringLiteral("MhiddenS"))->setChecked(true);
    enableTableCommands(false);
    b.SetSheet(RowServiceSheet(b));
    SelectCurrentOnly(b);
    b.SetShowTabs(false);
    b.SetColHidden(3, false);
    b.SetMaxCol(3);
    b.SetSelection(LastHeadRow + 1, 3, LastHeadRow + 1, 3);
}

// Marks for columns live in the first row below the header of the column service sheet, so that
// row is shown and made the last one.
void TTableF1FM::MhiddenCClick()
{
    if (m_mode == Mode::MarkCols) {
        leaveModes();
        return;
    }
    Workbook &b = book();
    leaveModes();
    m_mode = Mode::MarkCols;
    action(QStringLiteral("MhiddenC"))->setChecked(true);
    enableTableCommands(false);
    b.SetSheet(ColServiceSheet(b));
    SelectCurrentOnly(b);
    b.SetShowTabs(false);
    b.SetRowHidden(LastHeadRow + 1, false);
    b.SetMaxRow(LastHeadRow + 1);
    b.SetSelection(LastHeadRow + 1, 3, LastHeadRow + 1, 3);
}

// Toggles the hide mark of one row or column. In row mode a click counts in column 3 below the
// header, in column mode in row LastHeadRow + 1 from column 3 on; others are ignored. A cell with
// nothing but blanks counts as unmarked.
void TTableF1FM::markClick(int row, int col)
{
    Workbook &b = book();
    const bool rows = m_mode == Mode::MarkRows;
    if (rows ? (col != 3 || row <= LastHeadRow) : (row != LastHeadRow + 1 || col < 3))
        return;
    const bool mark = b.TextRC(row, col).trimmed().isEmpty();
    if (mark)
        b.SetTextRC(row, col, kHideMark);
    else
        b.ClearRange(row, col, row, col, sheet::kClearValues);
    const int current = b.Sheet();
    // If marked rows are being hidden, the new mark takes effect at once on the sheets from
    // RowSheets; otherwise only the mark is written. The column branch indexes from zero, so
    // column 3 is cols[2], while rows are passed as they are.
    if (rows && action(QStringLiteral("imHideStr"))->isChecked())
        for (int s : RowSheets(b))
            b.sheetData(s).rowForWrite(row).hidden = mark;
    if (!rows && action(QStringLiteral("imHideCol"))->isChecked())
        for (int s : ColumnSheets(b))
            b.sheetData(s).cols[col - 1].hidden = mark;
    b.SetSheet(current);
}

// Undoes the current mode and returns to an instance sheet. The marking and formula cases reverse
// what their entry methods changed and expect the service sheet to be current still; the common
// tail then restores tabs, sheet and commands. With no mode open it returns at once, so the entry
// methods can call it freely.
void TTableF1FM::leaveModes()
{
    Workbook &b = book();
    switch (m_mode) {
    case Mode::None:
        return;
    case Mode::MarkRows:
        b.SetMaxCol(256);
        b.SetColHidden(3, true);
        action(QStringLiteral("MhiddenS"))->setChecked(false);
        break;
    case Mode::MarkCols:
        b.SetMaxRow(16384);
        b.SetRowHidden(LastHeadRow + 1, true);
        action(QStringLiteral("MhiddenC"))->setChecked(false);
        break;
    case Mode::FormulaRows:
        b.SetShowFormulas(false);
        b.SetMaxCol(256);
        // The columns as the side identification last left them.
        b.SetColHidden(3, SideColumnCount + 23, false);
        RestoreSideColumns(b, m_sideSnapshot);
        b.SetColWidth(2, 2, 7168);
        action(QStringLiteral("FViewSTR"))->setChecked(false);
        action(QStringLiteral("FViewCOL"))->setEnabled(true);
        break;
    case Mode::FormulaCols:
        b.SetShowEditBar(action(QStringLiteral("Meditpanel"))->isChecked());
        b.SetShowFormulas(false);
        b.SetRowHidden(LastHeadRow + 1, LastHeadRow + 23, false);
        b.SetMaxRow(16384);
        action(QStringLiteral("FViewCOL"))->setChecked(false);
        action(QStringLiteral("FViewSTR"))->setEnabled(true);
        break;
    case Mode::SideIdent:
        // Taken as side identification ends, for the FormulaRows case to put back later.
        m_sideSnapshot = SideColumnsSnapshot(b);
        action(QStringLiteral("mIdbok"))->setChecked(false);
        Book->SetDoSelChange(true);
        break;
    }
    m_mode = Mode::None;
    b.SetShowTabs(true);
    // The last instance shown is cut to the instances that exist now and does not go below sheet
    // 1.
    b.SetSheet(std::max(1, std::min(m_lastInstance, InstanceCount(b))));
    SelectCurrentOnly(b);
    m_lastUsedRow = b.LastRow();
    enableTableCommands(true);
    EnableTableCommands();
}
