// The remembered medical-examination case copied into the current patient
// as one new case: visits, their diagnoses and services, and the pattern's
// dispanserisation and examination cards for visits of the doctors who
// fill them.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QList>

class TDatamod;

namespace patients {

// Copies the data module's pattern store into the current row of
// cdsPatient. `todayInputDate`: the copies' input date is today, else the
// pattern's. Stops at a visit of the same date and doctor, a failed write
// or a refused diagnosis (the visit of a refused diagnosis removed again);
// the visits copied before stay. cdsVisit keeps the patient's visits with
// the copies, its change log merged and its handlers as they were.
// The number of visits copied, and the boxes that say why it stopped, in
// order, for the window to show.
struct PatternCopy
{
    int copied = 0;
    QList<platform::ui::Message> boxes;
};
PatternCopy CopyPatternVisits(TDatamod &dm, bool todayInputDate);

} // namespace patients
