// The selection by ICD range, without its window (TfmPeriodMKB.h): the ICD
// bounds as the fields give them, and the "SQLN" run, which selects patients
// by district, work place and work kind and writes one body row each from
// the template's column definitions, with a totals row "ИТОГО".
#pragma once

#include "reports/CommandOutcome.h"

#include <QDate>
#include <QString>

#include <functional>

class TDatamod;
namespace platform::sheet { class Workbook; }

namespace reports {

// An ICD bound field's code: trimmed, a final point cut; an empty mask
// ("." or blank) is no bound.
QString IcdBoundCode(const QString &fieldText);

// What the "SQLN" run takes of the dialog.
struct SqlnFilters
{
    QDate start, finish;
    QString district, districtCaption, districtName;    // edUch, its label and hint
    QString workPlace, workPlaceCaption, workPlaceName;  // edWorkP, laWorkP, lbWorkP
    QString workKind, workKindCaption, workKindName;     // edWKind, laWKind, lbWKind
};

// The patient query with the filters appended as bound parameters: the
// first introduced by " and (" when the text has the lower-case word
// "where", else by " where ("; the others by " and (".
struct SqlnPatientQuery
{
    QString text;
    QStringList names;   // the parameters, in order
    QStringList values;  // their values (the trimmed codes)
};
SqlnPatientQuery SqlnPatientQueryFor(const QString &templateText, const SqlnFilters &filters);

inline const QString kSqlnDefaultPatientQuery = QStringLiteral("select * from PATIENT ");
inline const QString kSqlnDefaultVisitQuery = QStringLiteral(
    "SELECT * FROM VISITS T1 inner join DOCTORS T2 on (T2.ID = T1.DOCTOR) WHERE T1.PATIENT_ID = :P_IDP AND "
    "T2.KOD_PROFESSION = :P_PROF ORDER BY DATE_VISIT DESC");

// The "SQLN" run on the current sheet; without any filter it asks first
// (`ask`). `progress` gets the position and the maximum after each patient.
// Not done when it ended early (No to the question, or a query refused:
// its box comes back).
CommandOutcome RunSqlnSelection(TDatamod &datamod, platform::sheet::Workbook &book, const SqlnFilters &filters,
                                const platform::ui::ShowBox &ask,
                                const std::function<void(int position, int maximum)> &progress = {});

} // namespace reports
