/*
 * Runs the window over the odd and even house lists: it turns clicks, keys and typed values into
 * calls on HouseLists and shows the errors these throw. Both sides get the same controls, and
 * handlers take an odd flag to pick their side and list. UpdateActions derives what is enabled or
 * visible from the selection, the panels and the current rows, after operations and on a timer.
 * Disabled grids stand for an open one-house panel or a running save, while JobRunning keeps save
 * and refresh apart and the window open. A successful save goes on to a refresh.
 */
#include "houses/THousesOnDistrictsFM.h"

#include "core/Registry.h"
#include "core/CurrentPatient.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "houses/THousePatientsFM.h"
#include "platform/db/ExceptionText.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/RowColours.h"
#include "platform/ui/kit/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using houses::HouseField;
using houses::HouseInput;
using houses::HouseLists;
using houses::HouseSaveOutcome;
using houses::HouseValues;
using platform::db::Bookmark;
using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;

namespace {

const QString kOddTitle = QStringLiteral("Нечетные дома");
const QString kEvenTitle = QStringLiteral("Четные дома");
// The colour of the desktop background, on which selected rows are drawn.
const QColor kDesktop(0x3A, 0x6E, 0xA5);

// Saved rows in the regular font, unsaved ones in bold fuchsia; selected
// rows on the desktop's colour.
platform::ui::kit::RowLook houseRow(const platform::db::ClientDataSet &rows, int row)
{
    // Only the value 1 counts as saved; a list without the field has its rows drawn as unsaved.
    const platform::db::Field *f = rows.FindField(QStringLiteral("F_SAVED"));
    const bool saved = f && rows.ValueAt(row, f->Index()).toInt() == 1;
    const QPalette base = QApplication::palette();
    platform::ui::kit::RowLook look;
    look.highlight = kDesktop;
    if (saved) {
        look.text = base.color(QPalette::WindowText);
        look.highlightedText = base.color(QPalette::Window);
    } else {
        look.bold = true;
        look.text = QColor(Qt::magenta);
        look.highlightedText = QColor(Qt::magenta);
    }
    look.background = base.color(QPalette::Window);
    return look;
}

// textEdited comes from the user's typing only, so the setText inside does not call this handler
// again. setText moves the cursor to the end, hence the saved position: typing "a" between the
// digits of "12" gives "1A2" with the cursor still after the A.
void upperCaseInput(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(at);
        }
    });
}

QLineEdit *labelledEdit(QGridLayout *grid, int row, const QString &caption, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

// Sets the focus at once. A null, disabled or hidden widget is passed over and the focus stays
// where it was, so callers that aim at a button bring its enabled state up to date first.
void focusSoon(QWidget *w)
{
    if (w && w->isEnabled() && !w->isHidden())
        w->setFocus();
}

} // namespace

// Builds the controls and connects the lists' progress to the bar, but binds no data: the lists
// are filled after construction, and Activate attaches them to the grids once the window shows.
THousesOnDistrictsFM::THousesOnDistrictsFM(TDatamod &dm, QWidget *owner)
    : platform::ui::kit::Window(owner), m_dm(dm), m_lists(std::make_unique<HouseLists>(dm))
{
    setObjectName(QStringLiteral("HousesOnDistrictsFM"));
    setWindowTitle(QStringLiteral("Распределение домов по участкам"));
    setMinimumSize(760, 400);
    resize(900, 560);
    // Set before buildSide, which takes the captions, object names and shortcuts from this flag
    // and copies it into its handlers.
    m_odd.odd = true;
    m_even.odd = false;

    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    // Together with the minimum width of 180 for each panel, this keeps both lists in view however
    // the splitter is dragged.
    splitter->setChildrenCollapsible(false);
    for (Side *side : {&m_odd, &m_even}) {
        auto *panel = new QWidget(splitter);
        panel->setMinimumWidth(180);
        buildSide(*side, panel);
        splitter->addWidget(panel);
    }
    layout->addWidget(splitter, 1);

    prbProgress = new QProgressBar(this);
    prbProgress->setObjectName(QStringLiteral("prbProgress"));
    prbProgress->hide();
    layout->addWidget(prbProgress);
    auto *buttons = new QHBoxLayout;
    btnSave = new QPushButton(QStringLiteral("Сохранить в БД"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setToolTip(QStringLiteral("Обновить на основе данных пациентов"));
    btnRefresh->hide();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnRefresh);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &THousesOnDistrictsFM::Save);
    connect(btnRefresh, &QPushButton::clicked, this, &THousesOnDistrictsFM::RefreshLists);

    m_lists->OnProgressStart = [this](int maximum) {
        // Qt shows a bar with the range 0 to 0 as a busy indicator without end, so a job with no
        // records gets a maximum of 1.
        prbProgress->setRange(0, std::max(maximum, 1));
        prbProgress->setValue(0);
        prbProgress->show();
    };
    m_lists->OnProgressStep = [this] {
        prbProgress->setValue(prbProgress->value() + 1);
        // The job runs in the window's own thread, so the bar is repainted only if events are
        // handled here. User input is held back, but timers still fire, so UpdateActions can run
        // in the middle of a save or refresh.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    PrintPreview = [this](platform::ui::GridPrinter &printer) { printer.Preview(this); };
    ShowPatients = [](QDialog &window) { window.exec(); };

    // Moving to another row or changing the selection is not connected to UpdateActions; this
    // timer brings the buttons and panels into line, after some 150 ms at most while the event
    // loop is free.
    auto *idle = new QTimer(this);
    idle->setInterval(150);
    connect(idle, &QTimer::timeout, this, &THousesOnDistrictsFM::UpdateActions);
    idle->start();
}

THousesOnDistrictsFM::~THousesOnDistrictsFM() = default;

// Builds one side from top to bottom: header, toolbar, grid and the two panels, both hidden at
// first. The object names are put together from the part, so the odd side has acAddOdd and
// dbgOddHouses where the even side has acAddEven and dbgEvenHouses.
void THousesOnDistrictsFM::buildSide(Side &side, QWidget *parent)
{
    const bool odd = side.odd;
    const QString part = odd ? QStringLiteral("Odd") : QStringLiteral("Even");
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(2, 2, 2, 2);

    side.header = new QLabel(odd ? kOddTitle : kEvenTitle, parent);
    side.header->setObjectName(QStringLiteral("lbl%1Houses").arg(part));
    side.header->setStyleSheet(QStringLiteral("font-weight: bold; color: blue;"));
    layout->addWidget(side.header);

    side.toolbar = new QToolBar(parent);
    side.toolbar->setObjectName(QStringLiteral("tlb%1Houses").arg(part));
    // Both sides use the same letters and differ by Alt: adding is Ctrl+A for the odd houses and
    // Ctrl+Alt+A for the even ones.
    const QString alt = odd ? QString() : QStringLiteral("Alt+");
    const auto action = [&](const QString &name, const QString &hint, const QString &key) {
        QAction *a = side.toolbar->addAction(hint);
        a->setObjectName(QStringLiteral("ac%1%2").arg(name, part));
        a->setToolTip(hint);
        // An action with a key is added to the window as well as to the toolbar, so its shortcut
        // is not tied to the toolbar alone. An empty key, as for closing, means no shortcut.
        if (!key.isEmpty()) {
            a->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + alt + key));
            a->setShortcutContext(Qt::WindowShortcut);
            addAction(a);
        }
        return a;
    };
    side.acAdd = action(QStringLiteral("Add"), QStringLiteral("Добавить"), QStringLiteral("A"));
    side.acChange = action(QStringLiteral("Change"), QStringLiteral("Изменить"), QStringLiteral("E"));
    side.acDelete = action(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("D"));
    side.acPrint = action(QStringLiteral("Print"), QStringLiteral("Напечатать"), QStringLiteral("P"));
    side.acClose = action(QStringLiteral("Close"), QStringLiteral("Закрыть"), QString());
    connect(side.acAdd, &QAction::triggered, this, [this, odd] { AddHouse(odd); });
    connect(side.acChange, &QAction::triggered, this, [this, odd] { ChangeHouse(odd); });
    connect(side.acDelete, &QAction::triggered, this, [this, odd] { DeleteHouse(odd); });
    connect(side.acPrint, &QAction::triggered, this, [this, odd] { PrintList(odd); });
    connect(side.acClose, &QAction::triggered, this, &QDialog::accept);
    layout->addWidget(side.toolbar);

    side.grid = new platform::ui::DataGrid(parent);
    side.grid->setObjectName(QStringLiteral("dbg%1Houses").arg(part));
    side.grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    side.grid->setItemDelegate(new platform::ui::kit::RowColours(side.grid, houseRow));
    // The grid's own one-column sort gives way to the sort markers.
    QObject::disconnect(side.grid->horizontalHeader(), &QHeaderView::sectionClicked, side.grid, nullptr);
    connect(side.grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, odd](int section) { headerClicked(odd, section); });
    layout->addWidget(side.grid, 1);
    // The sort markers are two parallel lists: entry i of sortDescending is the direction of field
    // i, so they must grow and shrink together. The start is street name, house number and
    // building, all ascending.
    side.sortFields = {QStringLiteral("F_STREET_NAME"), QStringLiteral("F_HOUSE_NUMBER"), QStringLiteral("F_KORPUS_NAME")};
    side.sortDescending = {false, false, false};

    // The district of several houses.
    side.pnlSeveral = new QWidget(parent);
    side.pnlSeveral->setObjectName(odd ? QStringLiteral("pnlForOddHouses") : QStringLiteral("pnlForEvenHouses"));
    {
        auto *row = new QHBoxLayout(side.pnlSeveral);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(QStringLiteral("Введите код участка"), side.pnlSeveral));
        side.edSeveralDistrict = new QLineEdit(side.pnlSeveral);
        side.edSeveralDistrict->setObjectName(QStringLiteral("ed%1Districts").arg(part));
        row->addWidget(side.edSeveralDistrict);
        side.btnSeveralSave = new QPushButton(QStringLiteral("Запомнить"), side.pnlSeveral);
        side.btnSeveralSave->setObjectName(QStringLiteral("btn%1SeveralSave").arg(part));
        side.btnSeveralClose = new QPushButton(QStringLiteral("Закрыть"), side.pnlSeveral);
        side.btnSeveralClose->setObjectName(QStringLiteral("btn%1SeveralClose").arg(part));
        row->addWidget(side.btnSeveralSave);
        row->addWidget(side.btnSeveralClose);
    }
    // UpdateActions shows this panel while more than one row is selected; no button opens it.
    side.pnlSeveral->hide();
    layout->addWidget(side.pnlSeveral);
    connect(side.btnSeveralSave, &QPushButton::clicked, this, [this, odd] { SaveSeveralHouses(odd); });
    connect(side.btnSeveralClose, &QPushButton::clicked, this, [this, odd] { CloseSeveralPanel(odd); });

    // One house.
    side.pnlDeal = new QWidget(parent);
    side.pnlDeal->setObjectName(QStringLiteral("pnlDeal%1").arg(part));
    {
        auto *grid = new QGridLayout(side.pnlDeal);
        grid->setContentsMargins(0, 0, 0, 0);
        side.edStreet = labelledEdit(grid, 0, QStringLiteral("Код улицы"), QStringLiteral("ed%1Street").arg(part),
                                     side.pnlDeal);
        side.edHouse = labelledEdit(grid, 1, QStringLiteral("Номер дома"), QStringLiteral("ed%1House").arg(part),
                                    side.pnlDeal);
        side.edBuilding = labelledEdit(grid, 2, QStringLiteral("Корпус"), QStringLiteral("ed%1Korpus").arg(part),
                                       side.pnlDeal);
        side.edBuilding->setMaxLength(10);
        // Acts on typing only: a building put in by openDealPanel is shown as the list holds it,
        // because setText does not emit textEdited.
        upperCaseInput(side.edBuilding);
        side.edDistrict = labelledEdit(grid, 3, QStringLiteral("Код участка"),
                                       QStringLiteral("ed%1District").arg(part), side.pnlDeal);
        auto *row = new QHBoxLayout;
        side.btnDealSave = new QPushButton(QStringLiteral("Запомнить"), side.pnlDeal);
        side.btnDealSave->setObjectName(QStringLiteral("btn%1DealSave").arg(part));
        side.btnDealClose = new QPushButton(QStringLiteral("Закрыть"), side.pnlDeal);
        side.btnDealClose->setObjectName(QStringLiteral("btn%1DealClose").arg(part));
        row->addWidget(side.btnDealSave);
        row->addWidget(side.btnDealClose);
        grid->addLayout(row, 4, 0, 1, 2);
    }
    side.pnlDeal->hide();
    layout->addWidget(side.pnlDeal);
    connect(side.btnDealSave, &QPushButton::clicked, this, [this, odd] { SaveOneHouse(odd); });
    connect(side.btnDealClose, &QPushButton::clicked, this, [this, odd] { CloseDealPanel(odd); });

    // Keys of the panels.
    Side *s = &side;
    // Enter leads from the street through the house and the building to the district. The handlers
    // keep a pointer to the side, which is a member of the window and so lives as long as its
    // edits.
    kit::onEnter(side.edStreet, [s] { focusSoon(s->edHouse); return true; });
    kit::onEnter(side.edHouse, [s] { focusSoon(s->edBuilding); return true; });
    kit::onEnter(side.edBuilding, [s] { focusSoon(s->edDistrict); return true; });
    kit::onEnter(side.edDistrict, [this, s] {
        // focusSoon passes over a disabled button, so the button's state is worked out from the
        // edits before the focus moves.
        UpdateActions();
        focusSoon(s->btnDealSave);
        return true;
    });
    const auto pickStreet = [this, s] {
        PickStreet(s->edStreet);
        // Looks at the edit, not at the outcome of the pick: a code that was there before also
        // sends the focus on when the pick is cancelled.
        if (!s->edStreet->text().trimmed().isEmpty())
            focusSoon(s->edHouse);
        return true;
    };
    // Makes the handler for one district edit and the button that follows it, so that the
    // one-house and the several-houses panels share the code for F3 and the double click.
    const auto pickDistrict = [this, s](QLineEdit *edit, QPushButton *next) {
        return [this, s, edit, next] {
            PickDistrict(edit);
            UpdateActions();
            if (!edit->text().trimmed().isEmpty())
                focusSoon(next);
            return true;
        };
    };
    kit::onKey(side.edStreet, Qt::Key_F3, pickStreet);
    kit::onDoubleClick(side.edStreet, pickStreet);
    kit::onKey(side.edDistrict, Qt::Key_F3, pickDistrict(side.edDistrict, side.btnDealSave));
    kit::onDoubleClick(side.edDistrict, pickDistrict(side.edDistrict, side.btnDealSave));
    kit::onKey(side.edSeveralDistrict, Qt::Key_F3, pickDistrict(side.edSeveralDistrict, side.btnSeveralSave));
    kit::onDoubleClick(side.edSeveralDistrict, pickDistrict(side.edSeveralDistrict, side.btnSeveralSave));
    kit::onEnter(side.edSeveralDistrict, [s] { focusSoon(s->btnSeveralSave); return true; });
    for (QLineEdit *edit : {side.edStreet, side.edHouse, side.edBuilding, side.edDistrict})
        kit::onKey(edit, Qt::Key_Escape, [this, odd] { CloseDealPanel(odd); return true; });
    kit::onKey(side.edSeveralDistrict, Qt::Key_Escape, [this, odd] { CloseSeveralPanel(odd); return true; });
    // Enter in the grid goes to the district code while the several-houses panel shows, otherwise
    // to the button that saves to the database. With the one-house panel open it moves nothing.
    kit::onEnter(side.grid, [this, s] {
        if (!s->pnlSeveral->isHidden())
            focusSoon(s->edSeveralDistrict);
        else if (s->pnlDeal->isHidden())
            focusSoon(btnSave);
        return true;
    });
    // The one-house save button depends on these two edits alone, so it follows them at each
    // change without waiting for the timer. The building and the district may stay blank.
    for (QLineEdit *edit : {side.edStreet, side.edHouse})
        connect(edit, &QLineEdit::textChanged, this, &THousesOnDistrictsFM::UpdateActions);
}

// ---------------------------------------------------------------- activation

// The lists are bound, sorted and put on their first rows when the window
// shows, not at every activation: a box closing over the window must not
// move the row a command is about to act on.
void THousesOnDistrictsFM::Showing()
{
    // The zero timer runs Activate from the event loop, after the handling of the show event has
    // returned, so a save started there does not hold up the showing.
    QTimer::singleShot(0, this, &THousesOnDistrictsFM::Activate);
}

// Does its work once. A call during a job returns before the flag is set, so a later one can still
// do it. The flag is set ahead of the save, whose progress steps handle events and could otherwise
// let a second activation in.
void THousesOnDistrictsFM::Activate()
{
    if (JobRunning || m_activated)
        return;
    m_activated = true;
    for (Side *side : {&m_odd, &m_even}) {
        ClientDataSet &list = m_lists->List(side->odd);
        // A list that was not opened is left unbound; UpdateActions keeps the commands that need a
        // row disabled for it.
        if (!list.Active())
            continue;
        if (!m_bound) {
            side->grid->setDataSet(&list);
            side->grid->gridModel()->setColumns({
                {QStringLiteral("F_STREET_KOD"), QStringLiteral("Код улицы"), 45},
                {QStringLiteral("F_STREET_NAME"), QStringLiteral("Улица"), 100},
                {QStringLiteral("F_HOUSE_NUMBER"), QStringLiteral("Дом"), 42},
                {QStringLiteral("F_KORPUS_NAME"), QStringLiteral("Корпус"), side->odd ? 57 : 56},
                {QStringLiteral("F_DISTRICT_KOD"), QStringLiteral("Участок"), 61},
            });
            QHeaderView *header = side->grid->horizontalHeader();
            // The street name takes whatever width is left over, and the other four columns keep
            // the widths given above.
            for (int c = 0; c < 5; ++c)
                header->setSectionResizeMode(c, c == 1 ? QHeaderView::Stretch : QHeaderView::Fixed);
            header->setMinimumSectionSize(30);
        }
        // The sort comes before First, so that the window opens on the first row of the shown
        // order.
        ApplySort(side->odd);
        list.First();
    }
    // Binding counts as done only when both lists were open.
    m_bound = m_lists->cdsOddHouses.Active() && m_lists->cdsEvenHouses.Active();
    UpdateActions();
    // The built table is saved as soon as the window shows.
    if (SaveOnActivate)
        Save();
}

bool THousesOnDistrictsFM::CloseQuery()
{
    // Neither Esc, the title bar nor a close command ends the window while a
    // job runs.
    return !JobRunning;
}

void THousesOnDistrictsFM::Closed()
{
    // The patients' districts and addresses may have changed.
    currentPatient().NotifyPatientsChanged();
}

// ---------------------------------------------------------------- sorting and selection

void THousesOnDistrictsFM::ApplySort(bool odd)
{
    // Turns the markers into a single index, built anew at each call. The starting markers give
    // the key F_STREET_NAME;F_HOUSE_NUMBER;F_KORPUS_NAME and an empty descending part.
    Side &side = SideOf(odd);
    ClientDataSet &list = m_lists->List(odd);
    if (!list.Active())
        return;
    if (list.IndexExists(QStringLiteral("HOUSES_SORT"))) {
        // The list is taken off the index before the index is deleted, since it may be the one in
        // use.
        list.SetIndexName(QString());
        list.DeleteIndex(QStringLiteral("HOUSES_SORT"));
    }
    if (side.sortFields.isEmpty())
        return;
    // The descending fields are named a second time, apart from the key: with the house number
    // turned, the key keeps its three fields and this list holds F_HOUSE_NUMBER alone. value()
    // gives false past the end, so a missing direction means ascending.
    QStringList descending;
    for (int i = 0; i < side.sortFields.size(); ++i)
        if (side.sortDescending.value(i))
            descending << side.sortFields.at(i);
    list.AddIndex(QStringLiteral("HOUSES_SORT"), side.sortFields.join(QLatin1Char(';')), platform::db::IxCaseInsensitive,
                  descending.join(QLatin1Char(';')));
    list.SetIndexName(QStringLiteral("HOUSES_SORT"));
    if (side.grid->gridModel()) {
        QHeaderView *header = side.grid->horizontalHeader();
        // The header can carry one arrow, so it marks the first field only; the further sort
        // fields have no sign in the grid. A field without a column gives a negative number, and
        // the arrow is hidden.
        const int column = side.grid->gridModel()->modelColumn(side.sortFields.first());
        header->setSortIndicatorShown(column >= 0);
        if (column >= 0)
            header->setSortIndicator(column, side.sortDescending.value(0) ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}

// A plain click sorts by one column, a click with Ctrl combines columns. The selection is dropped
// in both cases, even when the click turns out to sort nothing.
void THousesOnDistrictsFM::headerClicked(bool odd, int section)
{
    Side &side = SideOf(odd);
    side.grid->clearSelection();
    if (!side.grid->gridModel())
        return;
    // The street code offers no sorting, and a section without a field is ignored; the markers
    // stay as they were.
    const QString field = side.grid->gridModel()->fieldAt(section);
    if (field.isEmpty() || field == QLatin1String("F_STREET_KOD"))
        return;
    const int at = side.sortFields.indexOf(field);
    if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
        // Ctrl adds the column to the markers, or turns its direction.
        if (at >= 0) {
            side.sortDescending[at] = !side.sortDescending[at];
        } else {
            // The new field goes last and so only orders rows that the earlier fields leave equal:
            // Ctrl on the house number, after a sort by street, puts the houses in order within
            // each street.
            side.sortFields << field;
            side.sortDescending << false;
        }
    } else {
        // Descending needs this column to be the sole marker already and ascending. From the three
        // starting markers, the first click on the street gives the street alone, ascending; the
        // second turns it to descending, and the third back to ascending.
        const bool descending = at == 0 && side.sortFields.size() == 1 && !side.sortDescending.value(0);
        side.sortFields = {field};
        side.sortDescending = {descending};
    }
    ApplySort(odd);
}

// Turns the selected grid rows into bookmarks by visiting their records one after another.
// Bookmarks are handed out instead of row numbers because a changed district can move a row when
// the list is sorted by it. A closed list or a grid without a selection model gives an empty
// result.
QVector<Bookmark> THousesOnDistrictsFM::SelectedRows(bool odd) const
{
    const Side &side = odd ? m_odd : m_even;
    ClientDataSet &list = m_lists->List(odd);
    QVector<Bookmark> out;
    if (!list.Active() || !side.grid->selectionModel())
        return out;
    QList<int> rows;
    for (const QModelIndex &index : side.grid->selectionModel()->selectedRows())
        rows << index.row();
    // Puts the rows in the order of the list, whatever order they were selected in.
    std::sort(rows.begin(), rows.end());
    // The walk below moves the list's current record, so its place is kept and the grid is held
    // still until the place is restored.
    const Bookmark here = list.GetBookmark();
    list.DisableControls();
    for (int r : rows) {
        if (r >= list.RecordCount())
            continue;
        // Grid rows count from 0 and record numbers from 1: the grid's row 4 is record 5. A row
        // beyond the last record was skipped above.
        list.SetRecNo(r + 1);
        out << list.GetBookmark();
    }
    if (list.BookmarkValid(here))
        list.GotoBookmark(here);
    list.EnableControls();
    return out;
}

// ---------------------------------------------------------------- the update rule

void THousesOnDistrictsFM::UpdateActions()
{
    // Two or more selected rows bring the several-houses panel up; one or none takes it away. Both
    // sides are settled before the next step, which reads the visibility of both panels.
    for (Side *side : {&m_odd, &m_even}) {
        const bool several = side->grid->selectionModel() && side->grid->selectionModel()->selectedRows().size() > 1;
        side->pnlSeveral->setVisible(several);
        side->btnSeveralSave->setEnabled(several);
    }
    // One condition for both toolbars: an open panel or a running save on either side turns off
    // the commands of both, so the lists are edited from one place at a time.
    const bool toolbars = m_odd.grid->isEnabled() && m_even.grid->isEnabled() && m_odd.pnlSeveral->isHidden() &&
                          m_even.pnlSeveral->isHidden();
    for (Side *side : {&m_odd, &m_even}) {
        ClientDataSet &list = m_lists->List(side->odd);
        const bool rows = list.Active() && !list.IsEmpty();
        // The field is read only when the list has a current row; a closed or empty list counts as
        // not saved.
        const bool saved = rows && list.FieldByName(QStringLiteral("F_SAVED")).AsInteger() == 1;
        side->toolbar->setEnabled(toolbars);
        side->acAdd->setEnabled(toolbars);
        side->acClose->setEnabled(toolbars);
        side->acChange->setEnabled(toolbars && rows);
        side->acPrint->setEnabled(toolbars && rows);
        // Deleting needs a saved row, because HouseLists::DeleteHouse removes the row's record
        // from HOUSES along with it.
        side->acDelete->setEnabled(toolbars && rows && saved);
        side->btnDealSave->setEnabled(!side->edStreet->text().trimmed().isEmpty() &&
                                      !side->edHouse->text().trimmed().isEmpty());
    }
    // A change waiting in either list is enough, as the save writes both. The button is also off
    // while a panel is open.
    btnSave->setEnabled(m_lists->PendingChanges() > 0 && toolbars);
}

// ---------------------------------------------------------------- save and refresh

void THousesOnDistrictsFM::showError(const QString &sentence, const std::exception &e, const QString &separator)
{
    platform::ui::error(platform::db::exceptionErrorText(sentence, e, {separator, QStringLiteral("\n")}),
                        QStringLiteral("Ошибка"));
}

void THousesOnDistrictsFM::Save()
{
    if (JobRunning)
        return;
    // The grids go off before the work starts. The progress steps let the timer run UpdateActions
    // during the save, and it keeps the toolbars and the save button disabled because it finds the
    // grids disabled.
    m_odd.grid->setEnabled(false);
    m_even.grid->setEnabled(false);
    JobRunning = true;
    bool saved = false;
    {
        kit::WaitCursor wait;
        ClientDataSet &odd = m_lists->cdsOddHouses, &even = m_lists->cdsEvenHouses;
        // A closed list has no place to remember, so it gets an empty bookmark; the loop that
        // restores the places skips closed lists.
        const Bookmark oddHere = odd.Active() ? odd.GetBookmark() : Bookmark{};
        const Bookmark evenHere = even.Active() ? even.GetBookmark() : Bookmark{};
        odd.DisableControls();
        even.DisableControls();
        try {
            m_lists->SaveLists();
            saved = true;
            prbProgress->setValue(prbProgress->maximum());
        } catch (const std::exception &e) {
            // The box appears while JobRunning is still set, so a save or refresh asked for
            // meanwhile returns at once and the window stays open. After the box, the steps below
            // run just as they do after success.
            showError(QStringLiteral("Ошибка при сохранении домов в участках"), e);
        }
        JobRunning = false;
        m_odd.grid->setEnabled(true);
        m_even.grid->setEnabled(true);
        odd.EnableControls();
        even.EnableControls();
        prbProgress->hide();
        // Each open list returns to the row it stood on, or goes to its first row when the
        // bookmark no longer holds.
        for (auto [list, here] : {std::pair{&odd, oddHere}, std::pair{&even, evenHere}}) {
            if (!list->Active())
                continue;
            if (list->BookmarkValid(here))
                list->GotoBookmark(here);
            else
                list->First();
        }
    }
    // Only a complete save is followed by the refresh. After a failure the unsaved changes are
    // still pending, and UpdateActions enables the save button for another try. JobRunning had to
    // be cleared above, or RefreshLists would return without doing anything.
    if (saved) {
        // The pause blocks the window's thread, so nothing is redrawn or handled until it ends.
        if (HouseLists::SavePauseMs > 0)
            QThread::msleep(HouseLists::SavePauseMs);
        RefreshLists();
    }
    UpdateActions();
}

void THousesOnDistrictsFM::RefreshLists()
{
    if (JobRunning)
        return;
    kit::WaitCursor wait;
    JobRunning = true;
    // The refresh can append rows and so shift the others, so no selection is carried across it.
    // This also makes UpdateActions hide the several-houses panels.
    m_odd.grid->clearSelection();
    m_even.grid->clearSelection();
    try {
        m_lists->Refresh();
    } catch (const std::exception &e) {
        platform::ui::error(platform::db::exceptionErrorText(QStringLiteral("Ошибка при обновлении таблицы домов"), e,
                                                             {QStringLiteral("\n\n"), QStringLiteral("\n")}),
                            kit::applicationTitle());
    }
    // Reached after an error as well: a JobRunning left set would refuse every later save and
    // refresh and keep the window from closing.
    prbProgress->hide();
    JobRunning = false;
    UpdateActions();
}

// ---------------------------------------------------------------- house edits

void THousesOnDistrictsFM::openDealPanel(bool odd, houses::HouseEditMode mode)
{
    Side &side = SideOf(odd);
    // With both grids disabled, UpdateActions turns off the toolbars and the save to the database.
    // CloseDealPanel and SaveOneHouse enable the grids again, and a new way out of the panel would
    // have to do the same.
    m_odd.grid->setEnabled(false);
    m_even.grid->setEnabled(false);
    side.pnlDeal->show();
    QString street, house, building, district;
    // An addition starts with four empty edits, a change with the values of the list's current
    // row.
    if (mode == houses::HouseEditMode::Change) {
        const HouseValues v = HouseLists::RowValues(m_lists->List(odd));
        street = QString::number(v.street);
        house = QString::number(v.house);
        building = v.building;
        // A row without a district shows an empty edit, not 0.
        district = v.district.isNull() || !v.district.isValid() ? QString() : QString::number(v.district.toInt());
    }
    side.edStreet->setText(street);
    side.edHouse->setText(house);
    side.edBuilding->setText(building);
    side.edDistrict->setText(district);
    // Kept until the panel is saved: SaveOneHouse passes it on, and it decides there between a new
    // row and a change of the current one.
    HouseEditMode = mode;
    UpdateActions();
    side.edStreet->setFocus();
}

void THousesOnDistrictsFM::AddHouse(bool odd)
{
    // The action's state guards the method too, so a direct call opens nothing while the command
    // is off.
    if (SideOf(odd).acAdd->isEnabled())
        openDealPanel(odd, houses::HouseEditMode::Add);
}

void THousesOnDistrictsFM::ChangeHouse(bool odd)
{
    if (SideOf(odd).acChange->isEnabled())
        openDealPanel(odd, houses::HouseEditMode::Change);
}

// Leaves the panel without saving. The typed values can stay in the hidden edits, because
// openDealPanel fills all four again.
void THousesOnDistrictsFM::CloseDealPanel(bool odd)
{
    SideOf(odd).pnlDeal->hide();
    m_odd.grid->setEnabled(true);
    m_even.grid->setEnabled(true);
    UpdateActions();
}

void THousesOnDistrictsFM::CloseSeveralPanel(bool odd)
{
    Side &side = SideOf(odd);
    side.pnlSeveral->hide();
    // The selection must go with the panel: with two rows still selected, the UpdateActions below
    // would show it again at once.
    side.grid->clearSelection();
    UpdateActions();
}

// Checks the edits, saves the house, then closes the panel and finds the row again. Refused input,
// a change that changes nothing and an address already listed leave the panel open for another
// try; a failed save closes it just as a successful one does.
void THousesOnDistrictsFM::SaveOneHouse(bool odd)
{
    Side &side = SideOf(odd);
    // The button's state stands for the first check: a street or house that is empty or holds only
    // blanks ends the method here, without a message.
    UpdateActions();
    if (!side.btnDealSave->isEnabled())
        return;
    const HouseInput typed{side.edStreet->text(), side.edHouse->text(), side.edBuilding->text(), side.edDistrict->text()};
    HouseValues values;
    if (const auto refused = m_lists->CheckHouse(typed, odd, values)) {
        platform::ui::error(refused.message, QStringLiteral("Ошибка"));
        QLineEdit *edit = refused.field == HouseField::Street  ? side.edStreet
                          : refused.field == HouseField::House ? side.edHouse
                                                               : side.edDistrict;
        edit->setFocus();
        return;
    }
    HouseSaveOutcome outcome = HouseSaveOutcome::Unchanged;
    try {
        outcome = m_lists->SaveHouse(odd, HouseEditMode, typed, values);
    } catch (const std::exception &e) {
        showError(odd ? QStringLiteral("Ошибка при сохранении нечетного дома в БД")
                      : QStringLiteral("Ошибка при сохранении дома в БД"),
                  e);
        outcome = HouseSaveOutcome::Changed;  // the closing steps follow
    }
    // The row already holds these values, so there is nothing to sort or look up, and the grids
    // stay disabled behind the open panel.
    if (outcome == HouseSaveOutcome::Unchanged)
        return;
    if (outcome == HouseSaveOutcome::Found) {
        platform::ui::messages().show({QStringLiteral("Сообщение"), QStringLiteral("Такой дом найден."),
                                       platform::ui::MessageIcon::Information, platform::ui::MessageButton::Ok});
        side.edStreet->setFocus();
        return;
    }
    ClientDataSet &list = m_lists->List(odd);
    ApplySort(odd);
    side.pnlDeal->hide();
    side.grid->clearSelection();
    m_odd.grid->setEnabled(true);
    m_even.grid->setEnabled(true);
    // Comes after the grids are enabled, because Qt gives no focus to a disabled widget.
    side.grid->setFocus();
    // Looks the house up by street, number and building; the false at the end leaves the district
    // out. The result counts from 0 and record numbers from 1, so a match at 7 is record 8. After
    // a failed save the address may not be in the list: the result is then -1 and the current row
    // is left alone.
    const int at = HouseLists::FindRow(list, values.street, values.house, values.building.toUpper(), {}, false);
    if (at >= 0)
        list.SetRecNo(at + 1);
    UpdateActions();
}

// Gives one district to all the selected rows. A refused code keeps the panel and the selection so
// that it can be corrected; once the change has been tried, both are cleared, also after an error.
void THousesOnDistrictsFM::SaveSeveralHouses(bool odd)
{
    Side &side = SideOf(odd);
    if (side.pnlSeveral->isHidden())
        return;
    QVariant district;
    if (const auto refused = m_lists->CheckDistrict(side.edSeveralDistrict->text(), district)) {
        platform::ui::error(refused.message, QStringLiteral("Ошибка"));
        side.edSeveralDistrict->setFocus();
        return;
    }
    try {
        kit::WaitCursor wait;
        // A blank code arrives here as a null district, which takes the district away from the
        // selected houses. The rows are collected only now, after the code has been accepted.
        m_lists->SetDistrict(odd, SelectedRows(odd), district);
    } catch (const std::exception &e) {
        showError(odd ? QStringLiteral("Ошибка при массовом изменении участка нечетных домов")
                      : QStringLiteral("Ошибка при массовом изменении участка четных домов"),
                  e);
    }
    side.pnlSeveral->hide();
    side.grid->clearSelection();
    side.grid->setFocus();
    side.edSeveralDistrict->clear();
    UpdateActions();
}

// Deletes the current row after a confirmation. The patients of the house are listed only when the
// deletion succeeded and there were some.
void THousesOnDistrictsFM::DeleteHouse(bool odd)
{
    Side &side = SideOf(odd);
    if (!side.acDelete->isEnabled())
        return;
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить дом ?"), QStringLiteral("Подтверждение"),
                               platform::ui::MessageButton::No) != platform::ui::MessageButton::Yes)
        return;
    // Filled by the deletion and shown by the patients window below. It is declared out here so
    // that it outlives that window, whose grid is bound to it.
    ClientDataSet patients;
    QString title;
    bool deleted = false;
    {
        // The block ends the wait cursor before the list of patients opens.
        kit::WaitCursor wait;
        try {
            m_lists->DeleteHouse(odd, patients, title);
            deleted = true;
        } catch (const std::exception &e) {
            showError(odd ? QStringLiteral("Ошибка при удалении нечетного дома")
                          : QStringLiteral("Ошибка при удалении четного дома"),
                      e);
        }
    }
    if (deleted && patients.Active() && !patients.IsEmpty()) {
        THousePatientsFM window(this);
        window.SetPatients(&patients);
        // The street, number and building head the printed list, so the sheet tells which house
        // its patients belonged to.
        window.Printer().settings.title = title;
        ShowPatients(window);
    }
    UpdateActions();
}

void THousesOnDistrictsFM::PrintList(bool odd)
{
    Side &side = SideOf(odd);
    ClientDataSet &list = m_lists->List(odd);
    if (!list.Active() || list.IsEmpty())
        return;
    // The grid stays still while the print works on the list; the row is put back before the
    // controls are enabled again.
    list.DisableControls();
    const Bookmark here = list.GetBookmark();
    side.grid->clearSelection();
    QFont font = side.grid->font();
    font.setPointSize(10);
    side.grid->setFont(font);
    platform::ui::GridPrinter printer(side.grid);
    // The sheet is headed by the label above the grid, so it says whether the houses are odd or
    // even.
    printer.settings.title = side.header->text();
    printer.settings.fontFamily = QStringLiteral("Arial");
    printer.settings.fontPointSize = 10;
    printer.settings.marginsMm = {2, 2, 2, 2};
    PrintPreview(printer);
    if (list.BookmarkValid(here))
        list.GotoBookmark(here);
    // The screen size is set to 8 points outright, not taken from the font the grid had before.
    font.setPointSize(8);
    side.grid->setFont(font);
    list.EnableControls();
}

// ---------------------------------------------------------------- pickers

void THousesOnDistrictsFM::PickDistrict(QLineEdit *edit)
{
    // Without the REF_REGISTER_EDIT right no book opens: F3 and the double click leave the edit as
    // it is, and the code can still be typed.
    if (!CurrentUser.REF_REGISTER_EDIT)
        return;
    // The book's window is reached through a link in the registry, not called directly; while
    // nothing is linked there, the pick does nothing.
    const auto open = registry().Link(links::ReferenceBookWindow);
    if (!open)
        return;
    ReferenceBookCall call;
    call.book = QStringLiteral("Участки");
    call.editMode = 0;
    call.caption = QStringLiteral("Участки");
    // A pick that yields nothing leaves the code in the edit untouched.
    if (const auto picked = open(this, call))
        edit->setText(picked->code);
}

// Works like PickDistrict with the streets book, under the same right and through the same link.
void THousesOnDistrictsFM::PickStreet(QLineEdit *edit)
{
    if (!CurrentUser.REF_REGISTER_EDIT)
        return;
    const auto open = registry().Link(links::ReferenceBookWindow);
    if (!open)
        return;
    ReferenceBookCall call;
    call.book = QStringLiteral("Улицы");
    call.editMode = 0;
    call.caption = QStringLiteral("Улицы");
    if (const auto picked = open(this, call)) {
        edit->setText(picked->code);
        // The edit holds only the code, so the name of the picked street goes into the tooltip,
        // where it can be checked.
        edit->setToolTip(picked->name);
    }
}
