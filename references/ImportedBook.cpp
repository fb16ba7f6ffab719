#include "references/ImportedBook.h"
#include "core/routines/ReferenceRoutines.h"

#include "core/TDatamod.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "core/routines/RightCheck.h"

#include <QScopeGuard>

namespace {

// Enough names to find the rows in the workbook without a box of pages.
constexpr int kNamesShown = 20;

} // namespace

ImportedBookResult ReplaceBookRows(platform::db::ClientDataSet &rows, const QString &table,
                                   const std::function<void(platform::db::ClientDataSet &)> &insertRow)
{
    ImportedBookResult result;
    auto &connection = Datamod->SQLConnection1;
    platform::db::TransactionGuard guard(connection);
    const platform::db::ApplyResult cleared = ReferenceRoutines(*Datamod).ClearReferenceTable(table);
    if (!cleared.written) {
        result.Refusal = routines::WriteErrorBox(cleared);
        return result; // the guard rolls back
    }
    // Every imported row counts, also those a filter of the window hides.
    const bool filtered = rows.Filtered();
    rows.SetFiltered(false);
    const auto refilter = qScopeGuard([&] { rows.SetFiltered(filtered); });
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString name = rows.FieldByName(QStringLiteral("F_NAME")).AsString();
        if (name.trimmed().isEmpty())
            continue;
        // A refused statement leaves the transaction usable, so every row
        // is tried and the count is complete.
        if (const auto error = platform::db::runGuarded(connection, [&] { insertRow(rows); })) {
            if (result.Refused.isEmpty())
                result.FirstError = error->kindName() + QStringLiteral("\r") + error->message();
            result.Refused << name;
        }
    }
    if (!result.Refused.isEmpty()) {
        guard.rollback();
        return result;
    }
    guard.commit();
    result.Replaced = true;
    return result;
}

bool HasImportedRows(platform::db::ClientDataSet &rows)
{
    const bool filtered = rows.Filtered();
    rows.SetFiltered(false);
    const bool any = !rows.IsEmpty();
    rows.SetFiltered(filtered);
    return any;
}

QString RefusedRowsText(const ImportedBookResult &result)
{
    QStringList names = result.Refused.mid(0, kNamesShown);
    if (result.Refused.size() > kNamesShown)
        names << QStringLiteral("…");
    return QStringLiteral("База данных не приняла строк: %1. Справочник оставлен без изменений.\r\r%2\r\r%3")
        .arg(result.Refused.size())
        .arg(names.join(QStringLiteral("\r")), result.FirstError);
}
