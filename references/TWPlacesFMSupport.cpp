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

FindOutcome FindNextInField(ClientDataSet &ds, const QString &fieldName, const TSearchState &state)
{
    if (state.SearchText.isEmpty())
        return FindOutcome::NoPattern;
    if (!ds.Active() || ds.IsEmpty())
        return FindOutcome::NotFound;
    const bool upwards = state.SearchDirection == 1;
    const auto bookmark = ds.GetBookmark();
    ds.DisableControls();
    bool found = false;
    try {
        if (state.SearchSubset == 0)
            upwards ? ds.Last() : ds.First();
        else
            upwards ? ds.Prior() : ds.Next();
        while (!(upwards ? ds.Bof() : ds.Eof())) {
            const QString value = ds.FieldByName(fieldName).AsString().trimmed().toUpper();
            found = state.SearchWholeWord ? value == state.SearchText : value.contains(state.SearchText);
            if (found)
                break;
            upwards ? ds.Prior() : ds.Next();
        }
        if (!found)
            ds.GotoBookmark(bookmark);
    } catch (...) {
        ds.EnableControls();
        throw;
    }
    ds.EnableControls();
    return found ? FindOutcome::Found : FindOutcome::NotFound;
}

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
    if (!ok)
        throw Error(ErrorKind::Conversion, QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

void FindInGridAndReport(ClientDataSet &ds, const platform::ui::DataGrid &grid, const TSearchState &state)
{
    FindOutcome outcome;
    {
        platform::ui::kit::WaitCursor wait;
        outcome = FindNextInField(ds, SelectedGridField(grid), state);
    }
    if (outcome == FindOutcome::NoPattern)
        platform::ui::information(QStringLiteral("Не указана модель поиска"));
    else if (outcome == FindOutcome::NotFound)
        platform::ui::information(QStringLiteral("Не найдено"));
}
