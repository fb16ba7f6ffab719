/*
 * Searches or filters the dataset behind a grid, using a column picked from a list of the grid's
 * own columns. Prepare fills that list from the grid's model and sets the filter buttons by the
 * dataset's state. FindClick moves the dataset to a matching row and closes the window, while the
 * two filter handlers leave it open. The filter lives in the dataset and outlasts the dialog, so
 * the next opening reads its state again.
 */
#include "immunisation/TfrmFind.h"

#include "immunisation/ImunSystem.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Forms.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kit = platform::ui::kit;
using platform::db::ClientDataSet;

namespace {

// Gives null for a missing grid, model or dataset, so callers have a single check to make. m_grid
// is a QPointer and turns null by itself if the grid is destroyed.
ClientDataSet *dataSetOf(const platform::ui::DataGrid *grid)
{
    return grid && grid->gridModel() ? grid->gridModel()->dataSet() : nullptr;
}

} // namespace

TfrmFind::TfrmFind(platform::ui::DataGrid *grid, QWidget *owner) : QDialog(owner), m_grid(grid)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Фильтр и поиск"));
    grdColumns = new QTableWidget(0, 2, this);
    grdColumns->setObjectName(QStringLiteral("grdColumns"));
    grdColumns->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Колонка")});
    grdColumns->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdColumns->setSelectionMode(QAbstractItemView::SingleSelection);
    grdColumns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdColumns->verticalHeader()->hide();
    grdColumns->horizontalHeader()->setStretchLastSection(true);
    edtValue = kit::lineEdit(this, "edtValue");
    chbWholeWord = new QCheckBox(QStringLiteral("Слово целеком"), this);
    chbWholeWord->setObjectName(QStringLiteral("chbWholeWord"));
    chbCase = new QCheckBox(QStringLiteral("Учитывать регистр"), this);
    chbCase->setObjectName(QStringLiteral("chbCase"));
    btnFind = kit::button(this, "btnFind", QStringLiteral("Найти"), true);
    btnFilterOn = kit::button(this, "btnFilterOn", QStringLiteral("Включить фильтр"));
    btnFilterOff = kit::button(this, "btnFilterOff", QStringLiteral("Выключить фильтр"));
    connect(btnFind, &QPushButton::clicked, this, &TfrmFind::FindClick);
    connect(btnFilterOn, &QPushButton::clicked, this, &TfrmFind::FilterOnClick);
    connect(btnFilterOff, &QPushButton::clicked, this, &TfrmFind::FilterOffClick);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Значение"), edtValue);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnFind);
    buttons->addWidget(btnFilterOn);
    buttons->addWidget(btnFilterOff);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdColumns);
    layout->addLayout(form);
    layout->addWidget(chbWholeWord);
    layout->addWidget(chbCase);
    layout->addLayout(buttons);
    // Runs here as well as in showEvent, so the list and buttons are already valid before the
    // window is first shown.
    Prepare();
}

void TfrmFind::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Prepare();
}

void TfrmFind::Prepare()
{
    // Prepare runs more than once, so the old rows are removed first; otherwise each column would
    // be listed again.
    grdColumns->setRowCount(0);
    ClientDataSet *ds = dataSetOf(m_grid);
    if (m_grid && m_grid->gridModel()) {
        const auto *model = m_grid->gridModel();
        for (int c = 0; c < model->columnCount(); ++c) {
            const int r = grdColumns->rowCount();
            grdColumns->insertRow(r);
            // The first cell holds the field name, which currentField() later reads back; the
            // second holds the title the user knows.
            grdColumns->setItem(r, 0, new QTableWidgetItem(model->fieldAt(c)));
            grdColumns->setItem(r, 1, new QTableWidgetItem(model->headerData(c, Qt::Horizontal).toString()));
        }
    }
    // With a row selected from the start, currentField() has a field to give unless the grid has
    // no columns.
    if (grdColumns->rowCount() > 0)
        grdColumns->setCurrentCell(0, 0);
    setFilterButtons(ds && ds->Filtered());
}

QString TfrmFind::currentField() const
{
    const int r = grdColumns->currentRow();
    return r >= 0 && grdColumns->item(r, 0) ? grdColumns->item(r, 0)->text() : QString();
}

void TfrmFind::setFilterButtons(bool filtered)
{
    btnFilterOn->setEnabled(!filtered);
    btnFilterOff->setEnabled(filtered);
}

void TfrmFind::FindClick()
{
    // The text is not trimmed here, so a search for spaces is allowed, unlike in FilterOnClick.
    if (edtValue->text().isEmpty()) {
        platform::ui::warning(QStringLiteral("Пустое значение"));
        return;
    }
    ClientDataSet *ds = dataSetOf(m_grid);
    const QString field = currentField();
    if (ds && ds->Active() && !field.isEmpty()) {
        // Both boxes work in reverse: an unticked box adds an option. With neither ticked the
        // search takes partial matches and ignores case; with both ticked the options stay 0.
        unsigned options = 0;
        if (!chbWholeWord->isChecked())
            options |= platform::db::LoPartialKey;
        if (!chbCase->isChecked())
            options |= platform::db::LoCaseInsensitive;
        ds->Locate(field, edtValue->text(), options);
    }
    accept();
}

void TfrmFind::FilterOnClick()
{
    const QString value = edtValue->text().trimmed();
    ClientDataSet *ds = dataSetOf(m_grid);
    const QString field = currentField();
    if (value.isEmpty() || !ds || !ds->Active() || field.isEmpty())
        return;
    QString quoted = value;
    // A quote inside the value would end the literal early, so it is doubled: O'Neil becomes
    // 'O''Neil'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    // The filter is switched off while its options and text change, and takes effect once both are
    // in place.
    ds->SetFiltered(false);
    ds->SetFilterOptions(platform::db::FoCaseInsensitive);
    // Both values go into one arg() call, which replaces the markers in a single pass, so a "%1"
    // typed by the user stays as text.
    ds->SetFilter(QStringLiteral("[%1] = '%2'").arg(field, quoted));
    ds->SetFiltered(true);
    setFilterButtons(true);
}

void TfrmFind::FilterOffClick()
{
    if (ClientDataSet *ds = dataSetOf(m_grid)) {
        ds->SetFiltered(false);
        // The text is cleared too, so no old condition remains if filtering is switched on again
        // elsewhere.
        ds->SetFilter(QString());
    }
    setFilterButtons(false);
}

// Blocks until the window is closed. A null grid is accepted: the window then has no owner and
// lists no columns.
void ShowFindDialog(platform::ui::DataGrid *grid)
{
    TfrmFind form(grid, grid ? grid->window() : nullptr);
    form.exec();
}
