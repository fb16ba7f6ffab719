/*
 * Lists the SUBJECT column of a client data set in a grid and closes with accept() on a double
 * click or Enter. The dialog hands back no value of its own, only accepted or rejected.
 */
#include "admin/TfmElemRasp.h"

#include "platform/db/dataset/DataSource.h"
#include "admin/TUserParamsFM.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Keys.h"

#include <QHeaderView>
#include <QVBoxLayout>

TfmElemRasp::TfmElemRasp(QWidget *parent, platform::db::ClientDataSet *elements) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmElemRasp"));
    setWindowTitle(QStringLiteral("Представлены в расписании:"));
    // A data set passed in wins over the one of the users' dialog; with neither, the grid stays
    // without data and columns.
    if (!elements && UserParamsFM)
        elements = UserParamsFM->dsSim->DataSet();
    DBGrid1 = new platform::ui::DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    if (elements) {
        DBGrid1->setDataSet(elements);
        DBGrid1->gridModel()->setColumns({{QStringLiteral("SUBJECT"), QStringLiteral("Элемент расписания"), 0, true}});
    }
    DBGrid1->setShowGrid(true);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    platform::ui::kit::onEnter(DBGrid1, [this] { return DBGrid1KeyDown(Qt::Key_Return); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
    resize(420, 360);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TfmElemRasp::DBGrid1DblClick);
}

void TfmElemRasp::DBGrid1DblClick() { accept(); }

// Other keys return false and leave the dialog open.
bool TfmElemRasp::DBGrid1KeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    accept();
    return true;
}
