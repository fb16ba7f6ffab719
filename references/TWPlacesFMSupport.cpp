/*
 * Parses whole numbers typed by the user, once with a flag for failure and once with an exception,
 * and runs a search of the grid's current column, turning its outcome into a message.
 */
#include "references/TWPlacesFMSupport.h"

#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/WaitCursor.h"


using platform::db::ClientDataSet;
using platform::db::Error;
using platform::db::ErrorKind;

QString SelectedGridField(const platform::ui::DataGrid &grid)
{
    const int column = grid.currentIndex().isValid() ? grid.currentIndex().column() : 0;
    return grid.gridModel()->fieldAt(column);
}

int ParseWholeNumber(const QString &text, bool *ok)
{
    return text.trimmed().toInt(ok);
}

int WholeNumberOrThrow(const QString &text)
{
    bool ok = false;
    const int value = ParseWholeNumber(text, &ok);
    // An empty text fails here as well; the message quotes the text as it was passed in.
    if (!ok)
        throw Error(ErrorKind::Conversion, QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

void FindInGridAndReport(ClientDataSet &ds, const platform::ui::DataGrid &grid, const TSearchState &state)
{
    FindOutcome outcome;
    {
        // The inner block ends before the message boxes, so the wait cursor is gone when one of
        // them opens.
        platform::ui::kit::WaitCursor wait;
        outcome = FindNextInField(ds, SelectedGridField(grid), state);
    }
    if (outcome == FindOutcome::NoPattern)
        platform::ui::information(QStringLiteral("Не указана модель поиска"));
    else if (outcome == FindOutcome::NotFound)
        platform::ui::information(QStringLiteral("Не найдено"));
}
