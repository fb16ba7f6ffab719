// The laboratory's analyses of dispensary/, for the main window's list.
#pragma once

#include "core/Registry.h"

class QWidget;

namespace links {
// The laboratory's analyses (TfmAnalys, TfmAnalSelf): Enter in the patient
// list of a laboratory user (type 4): with CallerModeCode above 0 the fixed
// analysis's results for the chosen patient on the list window kept from
// the last opening, otherwise (or with no list window yet) the list itself.
inline constexpr WindowLink<void(QWidget *parent)> AnalysesFromPatientList{"AnalysesFromPatientList"};
} // namespace links
