// The search of the reference browser without its window: the search state,
// its three options kept in StatVellor.INI [FIND_PARAMS], and the step that
// moves a book's dataset to the next matching name.
#pragma once

#include <QString>

namespace platform::db { class ClientDataSet; }
namespace platform::text { class IniFile; }

struct TSearchState
{
    QString SearchText;          // upper case; lives with the window only
    bool SearchWholeWord = true; // IS_FULL_WORD
    int SearchSubset = 0;        // SUBSET: 0 the whole list, 1 from the current row
    int SearchDirection = 0;     // DIRECTION: 0 downwards, 1 upwards
};

inline const QString kFindParamsSection = QStringLiteral("FIND_PARAMS");

void LoadFindParams(const platform::text::IniFile &ini, TSearchState &state);
void SaveFindParams(platform::text::IniFile &ini, const TSearchState &state);

enum class FindOutcome { NoPattern, Found, NotFound };

// Moves `ds` to the next row whose trimmed upper-cased F_NAME matches; when
// none does the cursor goes back where it was. Controls stay disabled
// during the walk.
FindOutcome FindNextName(platform::db::ClientDataSet &ds, const TSearchState &state);
// The same over any text column of the dataset.
FindOutcome FindNextInField(platform::db::ClientDataSet &ds, const QString &fieldName, const TSearchState &state);
