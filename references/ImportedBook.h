// Writing the rows a workbook import gathered in a book's dataset over the
// book's table. The old rows go only together with the new ones: the table
// is emptied and refilled in one transaction, and a row the database
// refuses keeps the old book whole (the count of refused rows is shown),
// as the other loads of whole books do.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform::db { class ClientDataSet; }

struct ImportedBookResult
{
    bool Replaced = false;
    QStringList Refused; // names of the rows the database did not take
    QString FirstError;  // the database's words for the first of them
    // The book could not be emptied (a right missing, a write refused): the
    // box that says so, for the window to show at once.
    std::optional<platform::ui::Message> Refusal;
};

// Walks `rows` from the first; a row whose trimmed F_NAME is blank is not
// written. `insertRow` writes the current row (a new key included) and
// throws platform::db::Error when the database refuses it. Shows no box.
ImportedBookResult ReplaceBookRows(platform::db::ClientDataSet &rows, const QString &table,
                                   const std::function<void(platform::db::ClientDataSet &)> &insertRow);

// Whether the import gathered any row, also rows a filter of the window
// hides (a book of another territory's insurers is a book all the same).
bool HasImportedRows(platform::db::ClientDataSet &rows);

// The message for a replacement that was refused row by row.
QString RefusedRowsText(const ImportedBookResult &result);
