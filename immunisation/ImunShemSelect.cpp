/*
 * Gathers what a batch of hand-made plan entries needs: scheme steps picked in a grid, patients
 * collected in a list, and a day. The constructor opens the step query on the main connection and
 * builds the widgets, and the patient search then feeds the list through AddPatients. Closing with
 * OK writes nothing. The choices live only in the widgets until AddEntries reads them back through
 * SelectedSteps and ListedPatients, so the dialog object has to be kept until that call is done.
 */
#include "immunisation/ImunShemSelect.h"

#include "core/TDatamod.h"
#include "immunisation/ImunPatientSelect.h"
#include "immunisation/ImunPlanRoutines.h"
#include "immunisation/ImunSystem.h"
#include "platform/ui/Actions.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>

TfrmShemaSelect::TfrmShemaSelect(QWidget *owner) : QDialog(owner)
{
    // The step query below runs on Datamod's connection, so without a data module the dialog
    // refuses to be built and its creator gets the exception.
    if (!Datamod)
        throw std::logic_error("no data module");
    setObjectName(QStringLiteral("frmShemaSelect"));
    setWindowTitle(QStringLiteral("Выбор комплекса"));

    cdsShem.setObjectName(QStringLiteral("cdsShem"));
    cdsShem.SetConnection(&Datamod->SQLConnection1);
    // The inner joins leave out a step whose ID_VID or IDI is NULL or has no match, so such a step
    // cannot be chosen here.
    cdsShem.SetCommandText(QStringLiteral(
        "select IMUN_SHEM.IDS, IMUN_SHEM.MIN_TO_A, IMUN_SHEM.MAX_TO_A, IMUN_VID.NAME_VID, IMUN_SHEM.IDI, "
        "IMUN_SHEM.ID_VID, IMUN.NAME_IMUN from IMUN_SHEM inner join IMUN on IMUN.IDI = IMUN_SHEM.IDI "
        "inner join IMUN_VID on IMUN_SHEM.ID_VID = IMUN_VID.IDV"));
    cdsShem.ReadOnly = true;
    grdShem = new platform::ui::DataGrid(this);
    grdShem->setObjectName(QStringLiteral("grdShem"));
    grdShem->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdShem->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdShem->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cdsShem.Open();
    grdShem->setDataSet(&cdsShem);
    grdShem->gridModel()->setColumns({GridColumn("NAME_IMUN", "Комплекс"), GridColumn("NAME_VID", "Вид"),
                                      GridColumn("MIN_TO_A", "мин. воз."), GridColumn("MAX_TO_A", "макс. воз")});

    // The planned day, today at first, is always given.
    auto *start = platform::ui::kit::dateBox(this, "dtpStart", QDate::currentDate());
    platform::ui::kit::keepDateSet(start);
    dtpStart = start;

    lvwPat = new QTreeWidget(this);
    lvwPat->setObjectName(QStringLiteral("lvwPat"));
    lvwPat->setRootIsDecorated(false);
    lvwPat->setColumnCount(2);
    lvwPat->setHeaderHidden(true);
    lvwPat->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwPat->setColumnWidth(0, 0);
    // Column 0 holds the patient's key as text. It is hidden from the user, but ListedPatients
    // reads the key back from it, so it must stay the first column.
    lvwPat->setColumnHidden(0, true);
    lvwPat->setColumnWidth(1, 200);

    acAddPat = platform::ui::addWindowAction(this, "acAddPat", QStringLiteral("Добавить пациентов"));
    acAddPat->setIconText(QStringLiteral("Выбор пациентов"));
    acDelPat = platform::ui::addWindowAction(this, "acDelPat", QStringLiteral("Удалить пациента"));
    connect(acAddPat, &QAction::triggered, this, &TfrmShemaSelect::AddPatClick);
    connect(acDelPat, &QAction::triggered, this, &TfrmShemaSelect::DelPatClick);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({acAddPat, acDelPat});

    btnSelect = new QPushButton(QStringLiteral("Выбрать"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    connect(btnSelect, &QPushButton::clicked, this, &QDialog::accept);

    auto *date = new QHBoxLayout;
    date->addWidget(new QLabel(QStringLiteral("Дата планируемой прививки"), this));
    date->addWidget(dtpStart);
    date->addStretch();
    date->addWidget(btnSelect);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdShem, 2);
    layout->addLayout(date);
    layout->addWidget(bar);
    layout->addWidget(lvwPat, 1);
    resize(600, 560);
    updateCommands();
}

TfrmShemaSelect::~TfrmShemaSelect() = default;

// Keeps the text column as wide as the list, but never under 200: a viewport of 580 gives 580, one
// of 150 gives 200 and the list scrolls.
void TfrmShemaSelect::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    lvwPat->setColumnWidth(1, std::max(200, lvwPat->viewport()->width()));
}

// Has to run after every change of the list. It looks at whether patients are listed, not at
// whether one is selected, so removing with no selection is possible and changes nothing.
void TfrmShemaSelect::updateCommands()
{
    acDelPat->setEnabled(lvwPat->topLevelItemCount() > 0);
}

void TfrmShemaSelect::AddPatients(const QVector<QPair<int, QString>> &patients)
{
    for (const auto &[id, text] : patients)
        lvwPat->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::number(id), text}));
    updateCommands();
}

void TfrmShemaSelect::AddPatClick()
{
    // Declared outside the try so that the search window outlives the block that builds it; a
    // failed build shows the error and leaves the list as it was.
    std::unique_ptr<TfrmPatSelect> search;
    try {
        search = std::make_unique<TfrmPatSelect>(this);
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QString(), e);
        return;
    }
    // The closing code of the search is not looked at: what its Result holds afterwards decides
    // what is added.
    search->exec();
    AddPatients(search->Result);
}

void TfrmShemaSelect::DelPatClick()
{
    // Deleting a tree item also takes it out of its tree, and selectedItems() returns a list of
    // its own, so no separate removal is needed.
    qDeleteAll(lvwPat->selectedItems());
    updateCommands();
}

QVector<int> TfrmShemaSelect::SelectedSteps() const
{
    QVector<int> out;
    if (!grdShem->selectionModel() || !cdsShem.Active())
        return out;
    QList<int> rows;
    for (const QModelIndex &index : grdShem->selectionModel()->selectedRows())
        rows << index.row();
    // The selection model does not promise rows in grid order, so they are sorted: rows picked as
    // 5, 2, 3 give their steps as 2, 3, 5.
    std::sort(rows.begin(), rows.end());
    const int ids = cdsShem.FieldByName(QStringLiteral("IDS")).Index();
    // The grid's row number is used directly as the dataset's row number, which holds only while
    // the grid shows the rows in the dataset's own order.
    for (int row : rows)
        out << cdsShem.ValueAt(row, ids).toInt();
    return out;
}

QVector<int> TfrmShemaSelect::ListedPatients() const
{
    QVector<int> out;
    for (int i = 0; i < lvwPat->topLevelItemCount(); ++i)
        out << lvwPat->topLevelItem(i)->text(0).toInt();
    return out;
}

void TfrmShemaSelect::AddEntries(int planId)
{
    AddPlanEntries(Datamod->SQLConnection1, planId, SelectedSteps(), ListedPatients(), dtpStart->date());
}
