/*
 * Shows a list of found patients in a grid without editing and turns the user's choice into the
 * dialog's result. The window keeps no copy of the list: SetFound binds the caller's data set to
 * the grid, sets up the columns and preselects the current record.
 */
#include "patients/TFindPatFM.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

TFindPatFM::TFindPatFM(QWidget *parent) : platform::ui::kit::Window(parent)
{
    setObjectName(QStringLiteral("FindPatFM"));
    setWindowTitle(QStringLiteral("Найденные пациенты. Enter - выбор"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    dbgFindPatients = new platform::ui::DataGrid(this);
    dbgFindPatients->setObjectName(QStringLiteral("dbgFindPatients"));
    dbgFindPatients->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgFindPatients->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click would otherwise be able to open a cell editor instead of just choosing the
    // row.
    dbgFindPatients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgFindPatients->horizontalHeader()->hide();
    layout->addWidget(dbgFindPatients);
    connect(dbgFindPatients, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    resize(760, 260);
}

void TFindPatFM::SetFound(platform::db::ClientDataSet *found)
{
    dbgFindPatients->setDataSet(found);
    auto *model = dbgFindPatients->gridModel();
    // Without a model there is nothing to give columns to, and the preselection is skipped too.
    if (!model)
        return;
    using Column = platform::ui::DataSetGridModel::Column;
    model->setColumns({Column{QStringLiteral("LAST_NAME"), {}, 110}, Column{QStringLiteral("FIRST_NAME"), {}, 80},
                       Column{QStringLiteral("MIDDLE_NAME"), {}, 110}, Column{QStringLiteral("BIRTHDAY"), {}, 0},
                       Column{QStringLiteral("POLICY_SERIA"), {}, 56}, Column{QStringLiteral("POLICY_NUM"), {}, 120},
                       Column{QStringLiteral("FULL_ADDRESS"), {}, 220}});
    // RecNo counts from 1 and grid rows from 0: record 3 selects row 2.
    if (found && found->Active() && found->RecNo() > 0)
        dbgFindPatients->selectRow(found->RecNo() - 1);
}

void TFindPatFM::keyPressEvent(QKeyEvent *event)
{
    // Return is the main key, Enter the keypad's.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    platform::ui::kit::Window::keyPressEvent(event);
}
