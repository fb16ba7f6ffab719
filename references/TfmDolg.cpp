/*
 * Sets up the shared directory dialog of TfmDolgBase for medical posts and adds a bulk load from a
 * DBF file. The base receives the data module's FcdsDolg dataset together with the table names,
 * key fields and messages it works with; this class adds the columns, the name limit and the
 * import. Datamod must exist before the dialog is constructed.
 */
#include "references/TfmDolg.h"

#include "references/TfmDolgLoad.h"

#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>

namespace ui = platform::ui;
namespace kit = platform::ui::kit;

TfmDolg::TfmDolg(QWidget *parent)
    : TfmDolgBase(PostsDataSet(),
                  {QStringLiteral("DOLG"), QStringLiteral("spIDDolg"), QStringLiteral("DOCTORS"),
                   QStringLiteral("KOD_DOLG"), QStringLiteral("Должность с таким кодом уже есть в справочнике"),
                   QStringLiteral("Этот код должности имеется в записях по врачам.\r\rУдаление невозможно."),
                   QStringLiteral("Ошибка при сохранении должности:"), true},
                  parent)
{
    setObjectName(QStringLiteral("fmDolg"));
    setWindowTitle(QStringLiteral("Врачебные должности"));
    addSelect();
    edName->setMaxLength(70);
    QVector<ui::DataSetGridModel::Column> columns;
    columns.append({QStringLiteral("KOD"), QStringLiteral("Код"), 60});
    columns.append({QStringLiteral("NAME"), QStringLiteral("Название"), 120});
    // The columns come before the header calls below, which address sections by number: 0 is KOD,
    // 1 is NAME.
    Grid()->gridModel()->setColumns(columns);
    Grid()->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    // NAME is the last section, so it takes the remaining width and its 120 is only a starting
    // value, while KOD stays fixed at 60.
    Grid()->horizontalHeader()->setStretchLastSection(true);
    Grid()->horizontalHeader()->setSortIndicatorShown(true);
    Grid()->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
}

platform::db::ClientDataSet *TfmDolg::PostsDataSet()
{
    return Datamod->dataSet(QStringLiteral("FcdsDolg"));
}

void TfmDolg::LoadFromDbf(const QString &path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const LoadOutcome outcome = TfmDolgLoad::LoadPosts(Datamod->SQLConnection1, path);
    // The normal cursor returns before any message box appears.
    QApplication::restoreOverrideCursor();
    // A refusal ends here with the rows on screen untouched.
    if (outcome.result == LoadOutcome::Result::Refused) {
        ui::error(outcome.message);
        return;
    }
    // Any other outcome reopens the rows, a failed load included, so the grid is refreshed before
    // the error is shown.
    reopenKeepingCursor();
    if (outcome.result == LoadOutcome::Result::Failed)
        kit::showError(QString(), platform::db::Error(platform::db::ErrorKind::Database, outcome.message),
                       {QString(), QStringLiteral("  ")});
}
