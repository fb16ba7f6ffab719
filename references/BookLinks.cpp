/*
 * Provides the list, search and import dialogs of the reference books as links in the registry, so
 * callers reach them by link and not through the form classes. The list pickers share one routine
 * that sets up a modal window over the caller's data set; the choice is then read from that data
 * set or from the grid's selection. Search and import likewise work on a data set owned by the
 * caller.
 */
#include "references/BookLinks.h"

#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSource.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include <QCursor>
#include "platform/ui/kit/WaitCursor.h"
#include "references/ImportedBook.h"
#include "references/ReferenceSearch.h"
#include "references/TFindBoxFM.h"
#include "references/TImportRefFM.h"
#include "references/TReferencesFM.h"
#include "platform/ui/data/DataGrid.h"

#include <QItemSelectionModel>

#include <algorithm>

using platform::db::ClientDataSet;

namespace {

bool pickFromList(QWidget *parent, const ReferenceListCall &call,
                  const std::function<void(TReferencesFM &)> &beforeClose = {})
{
    if (!Datamod || !call.dataSet)
        return false;
    DataSource source(QStringLiteral("dsReferenceList"));
    source.SetDataSet(call.dataSet);
    StoredProc generator(QStringLiteral("spReferenceList"), call.generatorProc, &Datamod->SQLConnection1);
    // Declared after the data source and the generator it points to, so it is destroyed before
    // them.
    TReferencesFM window(parent);
    // The global points at a local window, so it must be cleared before this function returns or
    // it would dangle.
    ReferencesFM = &window;
    window.RightsKind = call.rightsKind;
    window.ShowCode = true;
    window.GeneratorProc = &generator;
    window.TableName = call.table;
    window.IdFieldName = QStringLiteral("ID");
    window.NameFieldName = QStringLiteral("NAME");
    window.UsageTableName = call.usageTable;
    window.UsageFieldName = call.usageField;
    window.SetDataSource(&source);
    // The fields above are set before the grid is prepared. A database error is shown here, and
    // the caller sees the same false as for a cancelled dialog.
    try {
        window.PrepareGrid();
    } catch (const platform::db::Error &e) {
        ReferencesFM = nullptr;
        platform::ui::error(platform::ui::kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
        return false;
    }
    window.EditMode = 0;
    window.setWindowTitle(call.caption);
    window.AddCaption = call.addCaption;
    window.RenameCaption = call.renameCaption;
    // Several rows can be marked just when a callback is there to read them.
    if (beforeClose)
        window.Grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const bool ok = window.exec() == QDialog::Accepted;
    ReferencesFM = nullptr;
    const bool picked = ok && call.dataSet->Active() && !call.dataSet->IsEmpty();
    // Runs after exec() has returned but while the window still exists, so the grid's selection
    // can still be read.
    if (picked && beforeClose)
        beforeClose(window);
    return picked;
}

std::optional<QVariantList> pickSeveralFromList(QWidget *parent, const ReferenceListCall &call)
{
    QVariantList codes;
    const bool ok = pickFromList(parent, call, [&codes, &call](TReferencesFM &window) {
        QVector<int> rows;
        if (QItemSelectionModel *selection = window.Grid()->selectionModel())
            for (const QModelIndex &index : selection->selectedRows())
                rows.append(index.row());
        // The selection may come in the order of clicking; sorting returns the codes in list
        // order.
        std::sort(rows.begin(), rows.end());
        // With one row marked or none, the data set's current record is the choice.
        if (rows.size() < 2) {
            codes << call.dataSet->FieldByName(QStringLiteral("F_KOD")).Value();
            return;
        }
        // A clone reads the rows without moving the list's cursor.
        ClientDataSet clone(nullptr);
        clone.CloneCursor(*call.dataSet);
        for (int row : std::as_const(rows)) {
            // Grid rows count from 0 and record numbers from 1, so row 0 is record 1.
            clone.SetRecNo(row + 1);
            codes << clone.FieldByName(QStringLiteral("F_KOD")).Value();
        }
    });
    // No value means cancelled or nothing to pick from, which differs from a list of codes.
    if (!ok)
        return std::nullopt;
    return codes;
}

void findInBook(QWidget *parent, ClientDataSet &ds, const QString &field, QString &searchText)
{
    TSearchState search;
    search.SearchText = searchText;
    if (!AskSearch(search, parent))
        return;
    // Handed back even if nothing is found, so the next search can start from it; a cancelled
    // dialog leaves it unchanged.
    searchText = search.SearchText;
    FindOutcome outcome;
    {
        // The inner block ends the wait cursor before a message box appears.
        platform::ui::kit::WaitCursor busy;
        outcome = FindNextInField(ds, field, search);
    }
    if (outcome == FindOutcome::NoPattern)
        platform::ui::information(QStringLiteral("Не указана модель поиска"));
    else if (outcome == FindOutcome::NotFound)
        platform::ui::information(QStringLiteral("Не найдено"));
}

bool importBookRows(QWidget *parent, ClientDataSet &target, const QString &table,
                    const std::function<void(ClientDataSet &)> &insertRow)
{
    TImportRefFM import(parent);
    import.TargetDataSet = &target;
    import.TargetTableName = table;
    import.exec();
    // An import that brought no rows stops here, before ReplaceBookRows() is called on the table.
    if (!import.Imported() || !target.Active() || target.IsEmpty())
        return false;
    ImportedBookResult written;
    {
        platform::ui::kit::WaitCursor busy;
        written = ReplaceBookRows(target, table, insertRow);
    }
    import.TellWritten(written);
    return written.Replaced;
}

} // namespace

void RegisterBookLinks(Registry &registry)
{
    // The lambda hides the optional third parameter: a default argument is not part of a
    // function's type, so the link needs a callable with two.
    registry.SetLink(links::ReferenceListPicker,
                     [](QWidget *parent, const ReferenceListCall &call) { return pickFromList(parent, call); });
    registry.SetLink(links::ReferenceListMultiPicker, pickSeveralFromList);
    registry.SetLink(links::FindInBook, findInBook);
    registry.SetLink(links::ImportBookRows, importBookRows);
}
