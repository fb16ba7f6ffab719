// The insured-population refresh of registers/, for the main window.
#pragma once

#include "core/Registry.h"

#include <QString>

class TDatamod;
class InsuredRefreshHost;
struct InsuredRefreshOutcome;

namespace links {
// The insured-population refresh from the insurer's DBF file: false only
// when the report template "Temp" is missing.
inline constexpr WindowLink<bool(TDatamod &, const QString &fileName, InsuredRefreshHost *host,
                                 InsuredRefreshOutcome *outcome)>
    RefreshInsuredFromFile{"RefreshInsuredFromFile"};
} // namespace links
