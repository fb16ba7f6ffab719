#include "references/TWPlacesFMSupport.h"

#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"

#include <QGuiApplication>

#include <optional>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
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

void ApplyChangesOrThrow(ClientDataSet &ds)
{
    std::optional<Error> first;
    const auto saved = ds.OnReconcileError;
    ds.OnReconcileError = [&first](ClientDataSet &, const platform::db::ReconcileError &e,
                                   platform::db::ReconcileAction &action) {
        if (!first)
            first.emplace(e.className == QLatin1String("EUpdateError") ? ErrorKind::UpdateConflict
                                                                       : ErrorKind::Database,
                          e.message, e.sqlCode);
        action = platform::db::ReconcileAction::Skip;
    };
    int refused = 0;
    try {
        refused = ds.ApplyUpdates(-1);
    } catch (...) {
        ds.OnReconcileError = saved;
        throw;
    }
    ds.OnReconcileError = saved;
    if (refused > 0)
        throw first ? *first : Error(ErrorKind::Database, QStringLiteral("Изменения не записаны в базу данных"));
}

void CancelPendingRow(ClientDataSet &ds)
{
    if (!ds.Active())
        return;
    if (ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert)
        ds.Cancel();
    else
        ds.CancelUpdates();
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

QString ApplicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

void ShowSaveError(const QString &prefix, const std::exception &e)
{
    QString detail;
    if (const auto *db = dynamic_cast<const Error *>(&e))
        detail = db->kindName() + QStringLiteral("  ") + db->message();
    else
        detail = QStringLiteral("Exception  ") + QString::fromUtf8(e.what());
    platform::ui::Message box;
    box.caption = ApplicationTitle();
    box.text = prefix + QStringLiteral("\r") + detail;
    box.icon = platform::ui::MessageIcon::Error;
    platform::ui::messages().show(box);
}

void FindInGridAndReport(ClientDataSet &ds, const platform::ui::DataGrid &grid, const TSearchState &state)
{
    struct WaitCursor {
        WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
        ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    };
    FindOutcome outcome;
    {
        WaitCursor wait;
        outcome = FindNextInField(ds, SelectedGridField(grid), state);
    }
    if (outcome == FindOutcome::NoPattern)
        platform::ui::information(QStringLiteral("Не указана модель поиска"));
    else if (outcome == FindOutcome::NotFound)
        platform::ui::information(QStringLiteral("Не найдено"));
}

void DeleteCodedRow(ClientDataSet &ds, const QString &codeField, const QString &nameField,
                    const QString &usageTable, const QString &usageColumn, const QString &usedText,
                    const QString &errorPrefix)
{
    const int code = ds.FieldByName(codeField).AsInteger();
    if (Datamod->IsReferenceElementUsed(usageTable, usageColumn, code)) {
        platform::ui::information(usedText);
        return;
    }
    const QString name = ds.FieldByName(nameField).AsString();
    if (!platform::ui::confirm(QStringLiteral("Вы действительно хотите удалить \"") + name + QStringLiteral("\" ?")))
        return;
    try {
        ds.Delete();
        ApplyChangesOrThrow(ds);
    } catch (const std::exception &e) {
        CancelPendingRow(ds);
        ShowSaveError(errorPrefix, e);
    }
}
