// The patient documents of the main window (TfmMain.PrintPatientDocument):
// the fill of the template's data area B21:AD89 (and L116) from the current
// patient, the card as it shows and the calling window's values, without a
// window of its own.
#pragma once

#include "patients/api/PatientDocumentLinks.h"
#include "platform/ui/MessageTypes.h"

#include <QString>

#include <functional>
#include <optional>

class TDatamod;
namespace platform::sheet { class Workbook; }

namespace patients {

// The template code (KODALT) of a print kind; empty for an unknown kind.
QString DocumentTemplateCode(int kind);

// The main window's card as it shows: a control's text (a date edit
// "DD.MM.YYYY", empty without a date) or, with `hint`, its tool tip.
using CardText = std::function<QString(const QString &control, bool hint)>;

// The case mark of J26 from the visit's result code: "1" for 1, 2, 5, 18
// and 30 or more, "2" otherwise and for an empty code.
QString CaseMark(const QString &resultCode);

// The whole data area: B21:AD89 cleared, the patient block, the kind's
// block. Throws platform::db::Error (or the conversion's) on a failing read,
// e.g. a doctor's code that is not a whole number; the prescription rows'
// errors are ignored. A box the print shows as it goes on comes back.
std::optional<platform::ui::Message> FillPatientDocument(TDatamod &dm, platform::sheet::Workbook &book,
                                                         const links::PatientDocument &document, const CardText &card);

void FillPatientBlock(TDatamod &dm, platform::sheet::Workbook &book, const CardText &card);
void FillVisitBlock(TDatamod &dm, platform::sheet::Workbook &book, const links::VisitDocumentValues &visit);
void FillServiceBlock(platform::sheet::Workbook &book, const links::ServiceDocumentValues &service);
void FillStayBlock(TDatamod &dm, platform::sheet::Workbook &book, const links::StayDocumentValues &stay);
// Kind 5: the strings there are written; fewer than four say
// "Ошибка параметров печати." (the box that comes back) and the print goes on.
std::optional<platform::ui::Message> FillCouponReferralBlock(platform::sheet::Workbook &book,
                                                             const QStringList &strings);

} // namespace patients
