// What other libraries read of the open visit editor (visits/); each link
// answers nothing while no editor is open.
#pragma once

#include "core/Registry.h"

#include <QString>

namespace links {
// The open visit editor's control as it shows now (what a card made from the
// visit copies, e.g. "edDBVisitPurpose", "edKodDoctor", "laDoctorFamily",
// "dteDBVisitDate", "edDBBPHigh"): the text of the named label, edit, combo
// box or date edit ("dd.MM.yyyy", empty without a date), or its tool tip
// with `hint`; empty while no editor is open or it has no such control.
inline constexpr WindowLink<QString(const QString &control, bool hint)> VisitEditorText{"VisitEditorText"};
} // namespace links
