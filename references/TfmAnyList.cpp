/*
 * Shows a one-column modal list over whichever dataset dsW points at, and leaves the chosen row as
 * that dataset's current row. By default this is cdsW, which borrows connection, statement and
 * parameter values from sdsW at the moment it opens, so the caller must fill sdsW first. Dataset
 * changes and SetColumnField both lead to bindGrid, so the field may be named before or after the
 * data is opened.
 */
#include "references/TfmAnyList.h"

#include "platform/db/dataset/DataSetProvider.h"
#include "platform/db/dataset/DataSource.h"
#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Keys.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace kit = platform::ui::kit;

using platform::db::ClientDataSet;

TfmAnyList *fmAnyList = nullptr;

TfmAnyList::TfmAnyList(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAnyList"));
    sdsW = new ClientDataSet(this);
    sdsW->setObjectName(QStringLiteral("sdsW"));
    // Without the data module the list is still built, but with no connection.
    sdsW->SetConnection(Datamod ? &Datamod->SQLConnection1 : nullptr);
    dspW = new DataSetProvider(QStringLiteral("dspW"), sdsW, this);
    cdsW = new ClientDataSet(this);
    cdsW->setObjectName(QStringLiteral("cdsW"));
    cdsW->BeforeOpen = [this](ClientDataSet &cds) {
        ClientDataSet *source = dspW->DataSet();
        if (!source)
            return;
        cds.SetConnection(source->GetConnection());
        cds.SetCommandText(source->CommandText());
        auto &params = cds.Params();
        // The loop walks cdsW's own parameters after the statement is set and matches them to
        // sdsW's by name, not position; one with no namesake in sdsW is left as it stands.
        for (int i = 0; i < params.Count(); ++i)
            if (auto *p = source->Params().FindParam(params[i].Name)) {
                params[i].Value = p->Value;
                params[i].DataType = p->DataType;
            }
    };
    dsW = new DataSource(QStringLiteral("dsW"), this);
    dsW->SetDataSet(cdsW);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grW = new platform::ui::DataGrid(this);
    grW->setObjectName(QStringLiteral("grW"));
    grW->horizontalHeader()->setVisible(false);
    grW->verticalHeader()->setVisible(false);
    grW->horizontalHeader()->setStretchLastSection(true);
    kit::onEnter(grW, [this] {
        accept();
        return true;
    });
    layout->addWidget(grW);
    resize(549, 563);

    // Both signals are needed: dsW reports being pointed at another dataset, cdsW reports changes
    // of its own.
    connect(dsW, &DataSource::dataSetChanged, this, &TfmAnyList::bindGrid);
    connect(cdsW, &ClientDataSet::dataSetChanged, this, &TfmAnyList::bindGrid);
    connect(grW, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
}

TfmAnyList::~TfmAnyList()
{
    // Another instance may have taken over the global pointer, so it is cleared only if it still
    // refers to this one.
    if (fmAnyList == this)
        fmAnyList = nullptr;
}

void TfmAnyList::SetColumnField(const QString &fieldName)
{
    m_field = fieldName;
    bindGrid();
}

void TfmAnyList::bindGrid()
{
    ClientDataSet *ds = dsW->DataSet();
    if (!ds)
        return;
    if (!grW->gridModel() || grW->gridModel()->dataSet() != ds)
        grW->setDataSet(ds);
    // A field can be checked only on an open dataset; until then the column waits for a later
    // call.
    if (!m_field.isEmpty() && ds->Active() && ds->FindField(m_field)) {
        platform::ui::DataSetGridModel::Column column;
        column.fieldName = m_field;
        // Columns already showing just this field are left alone, so repeated signals do not reset
        // them.
        if (grW->gridModel()->columns().size() != 1 || grW->gridModel()->columns()[0].fieldName != m_field)
            grW->gridModel()->setColumns({column});
    }
}

