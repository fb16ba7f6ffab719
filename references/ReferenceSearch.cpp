/*
 * Walks a dataset row by row to the next text match and keeps three search options in one INI
 * section. The search text itself is not stored there. Field values are upper-cased before they
 * are compared but the search text is not, so callers must supply it in upper case.
 */
#include "references/ReferenceSearch.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/text/IniFile.h"

using platform::db::ClientDataSet;

void LoadFindParams(const platform::text::IniFile &ini, TSearchState &state)
{
    state.SearchWholeWord = ini.ReadBool(kFindParamsSection, QStringLiteral("IS_FULL_WORD"), true);
    state.SearchSubset = ini.ReadInteger(kFindParamsSection, QStringLiteral("SUBSET"), 0);
    state.SearchDirection = ini.ReadInteger(kFindParamsSection, QStringLiteral("DIRECTION"), 0);
}

void SaveFindParams(platform::text::IniFile &ini, const TSearchState &state)
{
    ini.WriteBool(kFindParamsSection, QStringLiteral("IS_FULL_WORD"), state.SearchWholeWord);
    ini.WriteInteger(kFindParamsSection, QStringLiteral("SUBSET"), state.SearchSubset);
    ini.WriteInteger(kFindParamsSection, QStringLiteral("DIRECTION"), state.SearchDirection);
}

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
        if (state.SearchSubset == 0) {
            upwards ? ds.Last() : ds.First();
        } else {
            // Stepping off the current row first lets a repeated search move on instead of finding
            // the same row again.
            upwards ? ds.Prior() : ds.Next();
        }
        while (!(upwards ? ds.Bof() : ds.Eof())) {
            const QString value = ds.FieldByName(fieldName).AsString().trimmed().toUpper();
            // With the text "АСП", a row holding "Аспирин" matches as a substring but not as a
            // whole word, which needs the entire value to be equal.
            found = state.SearchWholeWord ? value == state.SearchText : value.contains(state.SearchText);
            if (found)
                break;
            upwards ? ds.Prior() : ds.Next();
        }
        if (!found)
            ds.GotoBookmark(bookmark);
    } catch (...) {
        // DisableControls has to be balanced on this path too, or the bound controls would stay
        // frozen after an error.
        ds.EnableControls();
        throw;
    }
    ds.EnableControls();
    return found ? FindOutcome::Found : FindOutcome::NotFound;
}

FindOutcome FindNextName(ClientDataSet &ds, const TSearchState &state)
{
    return FindNextInField(ds, QStringLiteral("F_NAME"), state);
}
