// What the code-and-name book windows share besides their shell: the search
// of the grid's selected column and whole numbers typed by the user.
#pragma once

#include "references/ReferenceSearch.h"

#include <QString>

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

// Like FindNextName, over any field's text.
// The field of the grid's current column (the first column when none).
QString SelectedGridField(const platform::ui::DataGrid &grid);

// Searches the grid's selected column under the wait cursor and tells the
// user when there is no pattern or no match.
void FindInGridAndReport(platform::db::ClientDataSet &ds, const platform::ui::DataGrid &grid,
                         const TSearchState &state);

// A whole number with an optional sign; surrounding blanks allowed.
int ParseWholeNumber(const QString &text, bool *ok);
// `text` as a whole number or an EConvertError.
int WholeNumberOrThrow(const QString &text);
