/*
 * Shows one week of the repeating schedule as a grid, one row per element with its subject and
 * seven days, and starts the operations on the selected cell. The mode fixed at construction
 * decides between editing the schedule and booking a patient, and with it the visible bars, the
 * active commands and the meaning of a day cell. Values for the commands come from the current
 * record of Week, so the grid's current row and the dataset cursor have to agree. openWeek() is
 * the common path for reloading and puts both back on the wanted element. Copying a day takes two
 * steps: copy() remembers the source, and the next cell click finishes or abandons the operation.
 */
#include "schedule/TScheduleEditorForm.h"

#include "schedule/ScheduleClock.h"
#include "schedule/ScheduleColors.h"
#include "schedule/ScheduleCommands.h"
#include "schedule/ScheduleData.h"
#include "schedule/ScheduleGridPainting.h"
#include "schedule/ScheduleShared.h"
#include "schedule/TScheduleColorForm.h"
#include "schedule/TScheduleEditorDayForm.h"
#include "schedule/TScheduleEditorElementForm.h"
#include "schedule/TScheduleEditorPeriodForm.h"
#include "schedule/TScheduleEditorSettingsForm.h"
#include "schedule/TScheduleEditorSummaryForm.h"
#include "schedule/TScheduleRegistratorSummaryForm.h"

#include "core/ApplicationError.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Keys.h"

#include <QScopeGuard>
#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

using platform::db::ClientDataSet;

TScheduleEditorForm *CurrentScheduleEditor = nullptr;

namespace {

const QString kCopyMessage = QStringLiteral(
    "Операция копирования отменена! Копировать можно\r\nтолько в ещё незаполненный рабочий день.");

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The weekly grid paints every cell itself: its colour filled, black text
// two pixels in from the left and top.
class EditorCellDelegate : public QStyledItemDelegate
{
public:
    EditorCellDelegate(TScheduleEditorForm *editor) : QStyledItemDelegate(editor), m_editor(editor) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Cell() decides text, colour and weight, the difference between the two modes included.
        // The base class's paint is not called, so this delegate draws no selection or focus mark.
        const ScheduleEditorCell cell = m_editor->Cell(index.row(), index.column());
        painter->save();
        painter->fillRect(option.rect, cell.background);
        QFont font = option.font;
        font.setBold(cell.bold);
        painter->setFont(font);
        painter->setPen(Qt::black);
        painter->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, cell.text);
        painter->restore();
    }

private:
    TScheduleEditorForm *m_editor;
};

// A day's title is never cut: its column is at least as wide as the title
// (today's in bold), whatever widths the settings restored.
void fitDayTitles(platform::ui::DataGrid *grid, int todayColumn)
{
    QHeaderView *header = grid->horizontalHeader();
    const QAbstractItemModel *model = grid->model();
    // Column 0 holds the subject and keeps its width; only the seven day columns are fitted.
    for (int c = 1; c <= 7 && c < model->columnCount(); ++c) {
        const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QFont bold = header->font();
        bold.setBold(true);
        // Today's title is drawn bold, so the difference between its bold and normal widths is
        // added to the header's own hint. With a hint of 100, a normal width of 80 and a bold
        // width of 86, the column needs 106 pixels.
        const int extra = c == todayColumn ? QFontMetrics(bold).horizontalAdvance(title)
                                                 - header->fontMetrics().horizontalAdvance(title)
                                           : 0;
        const int need = header->sectionSizeHint(c) + extra;
        // Columns only ever grow here, so a wider one set by the user or restored from the
        // settings is kept.
        if (grid->columnWidth(c) < need)
            grid->setColumnWidth(c, need);
    }
}

// Today's column title is bold and underlined.
class WeekHeader : public QHeaderView
{
public:
    WeekHeader(const TScheduleEditorForm *editor) : QHeaderView(Qt::Horizontal), m_editor(editor) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->save();
        // The font has to be set on the painter before the base class draws the title, and the
        // save and restore around it keep bold and underline away from the other sections.
        if (logicalIndex == m_editor->TodayColumn()) {
            QFont font = painter->font();
            font.setBold(true);
            font.setUnderline(true);
            painter->setFont(font);
        }
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
    }

private:
    const TScheduleEditorForm *m_editor;
};

} // namespace

TScheduleEditorForm::TScheduleEditorForm(QWidget *owner, int patientId, int userId, bool bookingMode,
                                         ScheduleData &data)
    : QDialog(owner), RegistratorMode(bookingMode), UserId(userId), m_data(data)
{
    setObjectName(QStringLiteral("ScheduleEditorForm"));
    setWindowTitle(QStringLiteral("Редактор расписания"));

    Week = new ClientDataSet(this);
    Week->setObjectName(QStringLiteral("cdsEditor"));
    lbPatient = new QLabel(this);
    lbPatient->setObjectName(QStringLiteral("lbPatient"));

    DBGrid = new platform::ui::DataGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid->setHorizontalHeader(new WeekHeader(this));
    DBGrid->setItemDelegate(new EditorCellDelegate(this));
    DBGrid->setDataSet(Week);
    using Column = platform::ui::DataSetGridModel::Column;
    QVector<Column> columns;
    columns.append(Column{QStringLiteral("SUBJECT"), QStringLiteral("Врач / Кабинет")});
    // Fixes the mapping used throughout the form: grid column c from 1 to 7 shows field D(c-1), so
    // Monday is column 1 and D0. The titles stay empty until ShowWeek() knows the dates.
    for (int d = 0; d < 7; ++d)
        columns.append(Column{QStringLiteral("D%1").arg(d), QString()});
    DBGrid->gridModel()->setColumns(columns);

    acFirst = scheduleCommand(this, "acFirst", QStringLiteral("Первая"), Qt::Key_Home, [this] { ShowWeek(0); });
    acPrior = scheduleCommand(this, "acPrior", QStringLiteral("Предыдущая"), Qt::Key_PageUp,
                              [this] { ShowWeek(WeekNo - 1); });
    acNext = scheduleCommand(this, "acNext", QStringLiteral("Следующая"), Qt::Key_PageDown,
                             [this] { ShowWeek(WeekNo + 1); });
    acLast = scheduleCommand(this, "acLast", QStringLiteral("Последняя"), Qt::Key_End,
                             [this] { ShowWeek(LoopWeeks - 1); });
    acClose = scheduleCommand(this, "acClose", QStringLiteral("Закрыть"), Qt::Key_Escape, [this] { accept(); });
    acInsert = scheduleCommand(this, "acInsert", QStringLiteral("Вставить..."), Qt::Key_Insert, [this] { insert(); });
    acDelete = scheduleCommand(this, "acDelete", QStringLiteral("Удалить"), Qt::Key_Delete, [this] { remove(); });
    acEdit = scheduleCommand(this, "acEdit", QStringLiteral("Редактировать..."), Qt::Key_Return, [this] { edit(); });
    // Qt treats the main Return key and the keypad Enter as different keys, so both are assigned.
    acEdit->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    acCopy = scheduleCommand(this, "acCopy", QStringLiteral("Копировать"), {}, [this] { copy(); });
    acDistribute = scheduleCommand(this, "acDistribute", QStringLiteral("Распространить..."), {},
                                   [this] { distribute(); });
    acDistribute->setToolTip(QStringLiteral("Распространить расписание первой недели на все последующие недели"));
    acInternet = scheduleCommand(this, "acInternet", QStringLiteral("Интернет..."), {}, [this] { publish(); });
    acBlock = scheduleCommand(this, "acBlock", QStringLiteral("Заблокировать"), {},
                              [this] { m_data.BlockDay(currentElement(), SelectedDate()); });
    acUnblock = scheduleCommand(this, "acUnblock", QStringLiteral("Разблокировать"), {},
                                [this] { m_data.UnblockDay(currentElement(), SelectedDate()); });
    acRefresh = scheduleCommand(this, "acRefresh", QStringLiteral("Обновить"), Qt::Key_F5, [this] { RefreshWeek(); });
    acSummary = scheduleCommand(this, "acSummary", QStringLiteral("Сводка..."), Qt::Key_F8, [this] { summary(); });
    acColor = scheduleCommand(this, "acColor", QStringLiteral("Цвет..."), Qt::Key_F9, [this] {
        TScheduleColorForm colors(this);
        colors.exec();
        // The list is reloaded however the colour dialog was closed, and the cells then take their
        // colours afresh through Cell().
        RefreshWeek();
    });
    acSettings = scheduleCommand(this, "acSettings", QStringLiteral("Установки..."), Qt::Key_F12,
                                 [this] { settings(); });
    acHelp = scheduleCommand(this, "acHelp", QStringLiteral("Вызов справки"), Qt::Key_F1,
                             [this] { ShowScheduleHelp(objectName()); });

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->addMenu(QStringLiteral("Неделя"))->addActions({acFirst, acPrior, acNext, acLast, acClose});
    MainMenu->addMenu(QStringLiteral("Правка"))
        ->addActions({acInsert, acDelete, acEdit, acCopy, acDistribute, acInternet, acBlock, acUnblock});
    MainMenu->addMenu(QStringLiteral("Вид"))->addActions({acRefresh, acSummary, acColor, acSettings});
    MainMenu->addMenu(QStringLiteral("Помощь"))->addAction(acHelp);
    tbEditing = new QToolBar(this);
    tbEditing->setObjectName(QStringLiteral("tbEditing"));
    tbEditing->addActions({acPrior, acNext, acInsert, acDelete, acEdit, acCopy, acDistribute, acRefresh, acSummary});
    tbBooking = new QToolBar(this);
    tbBooking->setObjectName(QStringLiteral("tbBooking"));
    tbBooking->addActions({acFirst, acPrior, acNext, acLast, acEdit, acRefresh, acSummary, acColor, acHelp});
    tbBooking->addWidget(lbPatient);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    lbClock = new QLabel(StatusBar);
    lbClock->setObjectName(QStringLiteral("lbClock"));
    lbWeek = new QLabel(StatusBar);
    lbWeek->setObjectName(QStringLiteral("lbWeek"));
    StatusBar->addWidget(lbClock);
    StatusBar->addWidget(lbWeek);

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu);
    layout->addWidget(tbEditing);
    layout->addWidget(tbBooking);
    layout->addWidget(DBGrid, 1);
    layout->addWidget(StatusBar);

    // Booking mode drops the menu and the editing bar and suspends the commands that change the
    // schedule. Navigation, editing of a day, refresh, summary, colours and help stay active
    // because the booking bar offers them. UpdateCommands() must leave the suspended ones alone in
    // this mode.
    if (RegistratorMode) {
        layout->setMenuBar(nullptr);
        MainMenu->hide();
        tbEditing->hide();
        suspendScheduleCommands(this, {acInsert, acDelete, acCopy, acDistribute, acInternet, acBlock, acUnblock,
                                       acSettings});
    } else {
        tbBooking->hide();
        DBGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
        DBGrid->addActions({acInsert, acDelete, acEdit, acCopy, acDistribute, acInternet, acBlock, acUnblock});
    }

    connect(DBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TScheduleEditorForm::UpdateCommands);
    connect(DBGrid, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { CellClicked(index.row(), index.column()); });
    // A double click on the subject column always means inserting an element, even on a filled
    // row; replacing the subject is reached through acEdit. On a day column an empty cell inserts
    // a period and a filled one opens the day.
    platform::ui::kit::onDoubleClick(DBGrid->viewport(), [this] {
        if (SelectedColumn() == 0 || cellValue(SelectedColumn()).isEmpty())
            runScheduleCommand(acInsert);
        else
            runScheduleCommand(acEdit);
        return true;
    });

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this,
            [this] { lbClock->setText(ScheduleNow().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))); });

    SetPatient(patientId);
    resize(1000, 600);
    UpdateCommands();
}

TScheduleEditorForm::~TScheduleEditorForm()
{
    // Without this the global pointer would dangle after the form is destroyed. It is compared
    // first so that destroying one editor does not clear a pointer to another.
    if (CurrentScheduleEditor == this)
        CurrentScheduleEditor = nullptr;
}

void TScheduleEditorForm::SetPatient(int patientId)
{
    // A patient is accepted only in booking mode; in editing mode the id is forced to 0, which
    // also switches off the move to the district element in ShowWeek().
    PatientId = RegistratorMode ? patientId : 0;
    if (PatientId > 0)
        lbPatient->setText(SchedulePatientCaption(m_data, PatientId));
}

int TScheduleEditorForm::currentElement() const
{
    // Missing or non-numeric text converts to 0, which the form treats as "no element": openWeek()
    // then skips the search and the element dialog offers no timetable copy.
    return scheduleText(*Week, QStringLiteral("ID_ELEMENT")).toInt();
}

QString TScheduleEditorForm::currentSubject() const
{
    return scheduleText(*Week, QStringLiteral("SUBJECT"));
}

// Takes a grid column but no row: the value comes from the current record of Week. Move the
// dataset cursor before calling it for another row, as CellClicked() does.
QString TScheduleEditorForm::cellValue(int column) const
{
    if (column < 0)
        return {};
    return column == 0 ? currentSubject() : scheduleText(*Week, QStringLiteral("D%1").arg(column - 1));
}

int TScheduleEditorForm::SelectedColumn() const
{
    const QModelIndex current = DBGrid->currentIndex();
    // With no current cell the answer is 0, the subject column, so callers then act on the element
    // and not on a day.
    return current.isValid() ? current.column() : 0;
}

void TScheduleEditorForm::SelectCell(int row, int column)
{
    DBGrid->setCurrentIndex(DBGrid->model()->index(row, column));
    // Called explicitly because Qt does not emit currentChanged when the index stays the same,
    // although the data under it may have changed.
    UpdateCommands();
}

QDate TScheduleEditorForm::SelectedDate() const
{
    // Weeks are counted from the Monday of the current week. WeekNo 2 and column 3 give 7 * 2 + 2
    // = 16 days after that Monday, a Wednesday. The subject column is treated like column 1 and
    // gives Monday.
    return ScheduleMonday(ScheduleToday()).addDays(7 * WeekNo + std::max(SelectedColumn() - 1, 0));
}

bool TScheduleEditorForm::CopyPending() const
{
    return m_copyPending;
}

// Both arguments are worked out by the caller before the list is reopened, because the old record
// and the current cell cannot be relied on afterwards. An element of 0 means no particular row is
// wanted.
void TScheduleEditorForm::openWeek(int element, int column)
{
    reopenScheduleList(DBGrid, *Week, [&] { m_data.OpenEditorWeek(*Week, WeekNo, RegistratorMode ? 1 : 0); });
    if (element != 0)
        Week->Locate(QStringLiteral("ID_ELEMENT"), element);
    // RecNo counts from 1 and model rows from 0, hence the subtraction. An empty list has no row
    // to select, so the grid is then left without a new current cell.
    if (!Week->IsEmpty())
        DBGrid->setCurrentIndex(DBGrid->model()->index(Week->RecNo() - 1, std::clamp(column, 0, 7)));
    fitDayTitles(DBGrid, m_todayColumn);
    UpdateCommands();
}

// Any week number may be passed, since it is brought into the loop here; the navigation commands
// simply add or subtract one. The order matters: loop length, week number, rows, then titles and
// commands that depend on them.
void TScheduleEditorForm::ShowWeek(int week)
{
    // The loop length is read again on each call because it can change while the form is open. It
    // is kept at 1 or more, as the clamp below needs an upper bound that is not under 0. With four
    // weeks, a request for 7 becomes 3 and one for -1 becomes 0.
    LoopWeeks = std::max(m_data.ReadLoop(), 1);
    WeekNo = std::clamp(week, 0, LoopWeeks - 1);
    int element = Week->Active() ? currentElement() : 0;
    // For a patient, the element of his district takes precedence over the row that was current,
    // so each change of week returns to it. Without a district element the previous row is kept.
    if (PatientId > 0)
        if (const auto district = m_data.DistrictElement(PatientId))
            element = *district;
    openWeek(element, SelectedColumn());

    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QDate monday = ScheduleMonday(ScheduleToday()).addDays(7 * WeekNo);
    const QString today = russian.toString(ScheduleToday(), QStringLiteral("ddd, d MMM yyyy"));
    // Stays -1 when today is not in the displayed week, so no title is marked.
    m_todayColumn = -1;
    auto *model = DBGrid->gridModel();
    for (int d = 0; d < 7; ++d) {
        const QString title = russian.toString(monday.addDays(d), QStringLiteral("ddd, d MMM yyyy"));
        model->column(QStringLiteral("D%1").arg(d)).title = title;
        // The text includes day, month and year, so at most one of the seven titles can match.
        if (title == today)
            m_todayColumn = d + 1;
    }
    // The titles were changed directly in the column objects, so the header has to be told. The
    // widths are fitted again afterwards because openWeek() measured the titles of the previous
    // week.
    emit model->headerDataChanged(Qt::Horizontal, 0, 7);
    fitDayTitles(DBGrid, m_todayColumn);

    // With one or two weeks, previous and next already reach every week, so the jumps to the ends
    // appear only from three weeks on.
    acFirst->setVisible(LoopWeeks > 2);
    acLast->setVisible(LoopWeeks > 2);
    acFirst->setEnabled(WeekNo > 0);
    acPrior->setEnabled(WeekNo > 0);
    acNext->setEnabled(WeekNo < LoopWeeks - 1);
    acLast->setEnabled(WeekNo < LoopWeeks - 1);
    lbWeek->setText(QStringLiteral("Неделя %1 из %2").arg(WeekNo + 1).arg(LoopWeeks));
    UpdateCommands();
}

void TScheduleEditorForm::RefreshWeek()
{
    // Unlike ShowWeek(), this keeps the loop length, the week number and the titles as they are
    // and returns to the same element, not to the patient's district.
    openWeek(Week->Active() ? currentElement() : 0, SelectedColumn());
}

bool TScheduleEditorForm::LocateSubject(const QString &subject)
{
    if (!Week->Active() || !Week->Locate(QStringLiteral("SUBJECT"), subject))
        return false;
    // Locate moves the dataset cursor only; the grid's current cell is set to follow it, in the
    // column already selected.
    DBGrid->setCurrentIndex(DBGrid->model()->index(Week->RecNo() - 1, SelectedColumn()));
    UpdateCommands();
    return true;
}

ScheduleEditorCell TScheduleEditorForm::Cell(int row, int column) const
{
    ScheduleEditorCell cell;
    cell.background = ScheduleColor(ScheduleColorKey::Empty);
    // The grid may ask for cells while the list is closed, or for a row past its end; such a cell
    // is painted blank in the empty colour.
    if (!Week->Active() || row < 0 || row >= Week->RecordCount())
        return cell;
    const auto text = [&](const QString &field) { return ScheduleRowText(*Week, row, field); };
    if (column == 0) {
        cell.background = ScheduleColor(text(QStringLiteral("SUBJ_KIND")) == QLatin1String("0")
                                            ? ScheduleColorKey::Doctor
                                            : ScheduleColorKey::Room);
        cell.bold = text(QStringLiteral("INTERNET")) == QLatin1String("1");
        cell.text = text(QStringLiteral("SUBJECT"));
        return cell;
    }
    const QString value = text(QStringLiteral("D%1").arg(column - 1));
    // In editing mode the day's text is shown as it comes. Column 7, Sunday, has the busy colour
    // whether or not it is filled; the other days are coloured only when they hold something.
    if (!RegistratorMode) {
        if (column == 7)
            cell.background = ScheduleColor(ScheduleColorKey::Busy);
        else if (!value.isEmpty())
            cell.background = ScheduleColor(ScheduleColorKey::WorkDay);
        cell.text = value;
        return cell;
    }
    if (value.isEmpty())
        return cell;
    // In booking mode a day holds three parts separated by semicolons: the text to show, the
    // number booked and the number bookable. "text;5;12" leaves 7 and is painted as a working day,
    // while "text;12;12" leaves 0 and is painted as busy. A missing or unreadable number counts as
    // 0, so text without numbers also comes out busy.
    const QStringList parts = value.split(QLatin1Char(';'));
    const int booked = parts.value(1).trimmed().toInt();
    const int bookable = parts.value(2).trimmed().toInt();
    cell.background = ScheduleColor(bookable - booked < 1 ? ScheduleColorKey::Busy : ScheduleColorKey::WorkDay);
    cell.text = parts.value(0).trimmed();
    return cell;
}

// Derives the enabling from the current cell, the mode and a pending copy. It has to run after
// each change of any of these; the grid's currentChanged signal covers only moves of the cell.
void TScheduleEditorForm::UpdateCommands()
{
    const bool rows = Week->Active() && !Week->IsEmpty();
    const int column = SelectedColumn();
    const bool filled = rows && !cellValue(column).isEmpty();
    const bool filledDay = filled && column >= 1;
    const bool editing = !RegistratorMode;
    // While a copy waits for its target, the commands that change or open something are off. Week
    // navigation is not touched, so the target may lie in another week than the source.
    const bool free = !m_copyPending;
    if (editing) {
        // Inserting an element works even in an empty list, or the first one could never be added;
        // inserting a period needs a row to belong to.
        acInsert->setEnabled(free && (column == 0 || rows));
        acDelete->setEnabled(free && filled);
        acCopy->setEnabled(free && filledDay);
        acBlock->setEnabled(free && filledDay);
        acUnblock->setEnabled(free && filledDay);
        // The last week has no later ones to fill, so the command is off there.
        acDistribute->setEnabled(free && WeekNo < LoopWeeks - 1);
        acInternet->setEnabled(free && rows);
        acSettings->setEnabled(free);
        acSummary->setEnabled(filledDay);
    } else {
        acSummary->setEnabled(true);
    }
    acEdit->setEnabled(free && filled);
}

// Matters only while a copy is pending; an ordinary click is left to the grid's own selection.
void TScheduleEditorForm::CellClicked(int row, int column)
{
    if (!m_copyPending)
        return;
    // Copy mode ends before anything else happens, so a wrong target or a refusal by the database
    // cannot leave the form waiting for another click.
    m_copyPending = false;
    DBGrid->viewport()->unsetCursor();
    // The dataset cursor is moved to the clicked row explicitly, since cellValue() and
    // currentElement() below read the target from it. Record numbers start at 1, so row 0 is
    // record 1.
    if (row >= 0 && Week->Active() && row < Week->RecordCount())
        Week->SetRecNo(row + 1);
    DBGrid->setCurrentIndex(DBGrid->model()->index(row, column));
    // Only an empty day can receive a copy. The subject column and a filled day both lead to the
    // message, and the user has to start the copy again.
    if (column >= 1 && cellValue(column).isEmpty()) {
        m_data.CopyDay(CopyElementId, CopyWorkDate, currentElement(), SelectedDate());
        RefreshWeek();
    } else {
        ShowErrorMessage(kCopyMessage);
        UpdateCommands();
    }
}

void TScheduleEditorForm::insert()
{
    if (dayColumn()) {
        // The reload follows whatever the outcome of the dialog, so the grid shows what the
        // database now holds.
        RunPeriodDialog(this, currentSubject(), SelectedDate(), currentElement(), m_data, LastGridInterval,
                        LastGridEndTime);
        RefreshWeek();
    } else {
        elementDialog(false);
    }
}

void TScheduleEditorForm::remove()
{
    if (dayColumn()) {
        const QDate day = SelectedDate();
        if (!AskConfirmation(QStringLiteral("Вы действительно хотите удалить рабочий день ")
                             + day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("\r\n у ")
                             + quoted(currentSubject()) + QLatin1Char('?')))
            return;
        m_data.DeleteDay(currentElement(), day);
    } else {
        if (!AskConfirmation(QStringLiteral("Вы действительно хотите удалить элемент расписания\r\n")
                             + quoted(currentSubject()) + QLatin1Char('?')))
            return;
        // The INTERNET value as loaded in the list goes along with the id, so the data layer
        // receives the state the user was looking at.
        m_data.DeleteElement(currentElement(), Week->FieldByName(QStringLiteral("INTERNET")).Value());
    }
    RefreshWeek();
}

void TScheduleEditorForm::edit()
{
    if (dayColumn()) {
        // Booking needs an existing working day, so an empty cell does nothing. For the subject
        // column a registrar gets no dialog at all, as replacing an element belongs to editing
        // mode.
        if (RegistratorMode && cellValue(SelectedColumn()).isEmpty())
            return;
        ShowDayEditor(this, lbPatient->text(), PatientId, UserId, currentSubject(), SelectedDate(), currentElement(),
                      m_data);
        RefreshWeek();
    } else if (!RegistratorMode) {
        elementDialog(true);
    }
}

void TScheduleEditorForm::elementDialog(bool replace)
{
    QString chosen;
    {
        // The inner block destroys the dialog before the grid is reloaded, so the caption is
        // copied out first.
        TScheduleEditorElementForm dialog(this, currentSubject(), currentElement(), replace);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.ChosenSubject;
    }
    RefreshWeek();
    // Searched only after the reload, because an inserted or renamed row is not in the old list.
    // The search is by caption, since the dialog returns no id for a new element. After a cancel
    // the text is empty and the row restored by RefreshWeek() stays current.
    if (!chosen.isEmpty())
        LocateSubject(chosen);
}

void TScheduleEditorForm::copy()
{
    // The source is stored as element and date, not as a cell, so it survives changes of row and
    // week until CellClicked() uses it.
    CopyElementId = currentElement();
    CopyWorkDate = SelectedDate();
    m_copyPending = true;
    DBGrid->viewport()->setCursor(Qt::DragCopyCursor);
    UpdateCommands();
}

void TScheduleEditorForm::distribute()
{
    if (!AskConfirmation(QStringLiteral("Очистить расписание последующих недель у\r\n") + quoted(currentSubject())
                         + QStringLiteral("\r\n") + QStringLiteral("и заполнить их расписанием текущей недели?")))
        return;
    // The source is the week on display, which is passed by its number counted from 0.
    m_data.Distribute(currentElement(), WeekNo);
}

void TScheduleEditorForm::publish()
{
    const bool shown = scheduleText(*Week, QStringLiteral("INTERNET")) != QLatin1String("0");
    const QString question = shown ? QStringLiteral("Скрыть в Интернете расписание у ")
                                   : QStringLiteral("Отобразить в Интернете расписание у ");
    if (!AskConfirmation(question + quoted(currentSubject()) + QLatin1Char('?')))
        return;
    // The guard reloads the list on leaving the method, even when the data layer throws, so a
    // refused change still ends with the current flag on screen. It is created after the question,
    // so declining causes no reload.
    auto refresh = qScopeGuard([this] { RefreshWeek(); });
    m_data.PublishElement(currentElement(), shown ? QStringLiteral("0") : QStringLiteral("1"),
                          Week->FieldByName(QStringLiteral("INTERNET")).Value());
}

void TScheduleEditorForm::summary()
{
    if (!RegistratorMode) {
        ShowScheduleSummary(this, currentSubject(), SelectedDate(), currentElement(), m_data);
        return;
    }
    // The registrar's summary lists bookings, which may be on other elements and dates than the
    // selected cell. The callback therefore opens the day from the booking's own subject, date and
    // element, and passes its start time so that the list moves to that slot.
    TScheduleRegistratorSummaryForm bookings(this, lbPatient->text(), UserId, PatientId, m_data,
                                             [this](const ScheduleBooking &b) {
                                                 ShowDayEditor(this, lbPatient->text(), PatientId, UserId, b.subject,
                                                               b.date, b.element, m_data, b.start);
                                             });
    bookings.exec();
}

void TScheduleEditorForm::settings()
{
    try {
        TScheduleEditorSettingsForm dialog(this, m_data);
        dialog.exec();
    } catch (const std::exception &e) {
        ShowApplicationError(e);
    }
    // ShowWeek() is used rather than RefreshWeek() because the settings may alter the loop: it
    // reads the length again and, if the loop became shorter, brings the week number back into
    // range.
    ShowWeek(WeekNo);
}

void TScheduleEditorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance on restoring a minimised
    // window. Handling it like a first showing would throw the user back to the first week.
    if (event->spontaneous())
        return;
    RestoreFormBounds(this);
    ShowWeek(0);
    // The timer fires for the first time only after a second, so the clock is filled once by hand.
    lbClock->setText(ScheduleNow().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    Timer->start();
}

void TScheduleEditorForm::hideEvent(QHideEvent *event)
{
    // Minimising also sends a hide event, but a spontaneous one; the clock and the open list are
    // then left as they are. Only a real closing stops the timer, closes the list and saves the
    // bounds.
    if (!event->spontaneous()) {
        Timer->stop();
        closeScheduleList(DBGrid, *Week);
        SaveFormBounds(this);
    }
    QDialog::hideEvent(event);
}
