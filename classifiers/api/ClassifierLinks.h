// The classifiers' windows other libraries open (classifiers/).
#pragma once

#include "core/Registry.h"

#include <QDate>
#include <QString>

#include <optional>

class QWidget;

// What the death mark dialog gives back on OK.
struct DeathMark
{
    QDate date;     // null when none was given
    QString cause;  // ICD-10 code as typed
};

// What the consent dialog gives back on OK.
struct ConsentAnswer
{
    QDate date;          // null when the date field was emptied
    bool print = false;  // "Печатать форму согласия" ticked
};

namespace links {
// The attachment dialog as the consent dialog of the current patient
// ("Согласие обработки ПнД"), opened showing `date`; nullopt when it was
// not closed with OK.
inline constexpr WindowLink<std::optional<ConsentAnswer>(QWidget *parent, const QDate &date)>
    ConsentDialog{"ConsentDialog"};
// The death mark dialog (date and cause) over the current patient.
inline constexpr WindowLink<std::optional<DeathMark>(QWidget *parent)> DeathMarkDialog{"DeathMarkDialog"};
// The faculties book of an institution over the data module's cdsFak,
// filtered by the caller's institution code. editMode 1 browses, 0 picks;
// true on OK in pick mode, the caller then reads F_KOD, F_NAME and F_UCH of
// the dataset's current row (and turns its filter off afterwards).
inline constexpr WindowLink<bool(QWidget *parent, int editMode, const QString &vuzCode)>
    FacultyPicker{"FacultyPicker"};
} // namespace links
