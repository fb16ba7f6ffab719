// The open visit editor's controls read by name for other libraries
// (links::VisitEditorText).
#pragma once

#include <QString>

namespace visits {
// The named control's text (a date edit as "dd.MM.yyyy", empty without a
// date), or its tool tip with `hint`; empty while no editor is open.
QString VisitEditorText(const QString &control, bool hint);
} // namespace visits
