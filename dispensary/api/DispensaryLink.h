// The dispensary-observation window of dispensary/, for the visit editor.
#pragma once

#include "core/Registry.h"

class QWidget;

namespace links {
// "Диспансерный учет" over cdsDispensary as it is open for the current
// patient (not reopened), shown modally; the marks are in step when it
// returns.
inline constexpr WindowLink<void(QWidget *parent)> DispensaryRecords{"DispensaryRecords"};
} // namespace links
