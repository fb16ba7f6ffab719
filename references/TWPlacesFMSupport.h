// What the work-places, work-kinds and drugs windows share: the search of
// the grid's selected column, applying a dataset's change log with its first
// refused row raised as an error, whole numbers typed by the user and the
// save-error box.
#pragma once

#include "references/ReferenceSearch.h"

#include <QString>

#include <exception>

class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

// Like FindNextName, over any field's text.
FindOutcome FindNextInField(platform::db::ClientDataSet &ds, const QString &fieldName, const TSearchState &state);
// The field of the grid's current column (the first column when none).
QString SelectedGridField(const platform::ui::DataGrid &grid);

// Searches the grid's selected column under the wait cursor and tells the
// user when there is no pattern or no match.
void FindInGridAndReport(platform::db::ClientDataSet &ds, const platform::ui::DataGrid &grid,
                         const TSearchState &state);

// Deletes the current coded row: refused with `usedText` while
// `usageTable.usageColumn` holds its code, else asked, deleted and applied;
// a failure is shown after `errorPrefix` and the row kept.
void DeleteCodedRow(platform::db::ClientDataSet &ds, const QString &codeField, const QString &nameField,
                    const QString &usageTable, const QString &usageColumn, const QString &usedText,
                    const QString &errorPrefix);

// ApplyUpdates without an error limit; the first refused row throws.
void ApplyChangesOrThrow(platform::db::ClientDataSet &ds);
// Drops the row being edited or inserted, else the pending changes.
void CancelPendingRow(platform::db::ClientDataSet &ds);

// A whole number with an optional sign; surrounding blanks allowed.
int ParseWholeNumber(const QString &text, bool *ok);
// `text` as a whole number or an EConvertError.
int WholeNumberOrThrow(const QString &text);

// "<prefix>\r<class name>  <message>" captioned with the application's title.
void ShowSaveError(const QString &prefix, const std::exception &e);
// The application's title as the boxes show it.
QString ApplicationTitle();
