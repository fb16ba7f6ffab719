// The main window's patient-document print (the link other windows print
// their coupons through) stood in for by the same fill and report-table
// print, over a card that shows what `card` gives.
#pragma once

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "patients/PatientDocumentPrint.h"
#include "patients/api/PatientDocumentLinks.h"
#include "reports/api/ReportLinks.h"

namespace templates_testing {

inline void standInDocumentPrint(TDatamod &dm, patients::CardText card)
{
    registry().SetLink(links::PrintPatientDocument, [&dm, card](QWidget *owner, const links::PatientDocument &document) {
        const auto print = registry().Link(links::PrintReportDocumentWith);
        links::ReportDocumentOptions options;
        options.selectFirstBodyCell = true;
        return print && print(owner, patients::DocumentTemplateCode(document.kind),
                              [&](platform::sheet::Workbook &b) { patients::FillPatientDocument(dm, b, document, card); },
                              options);
    });
}

} // namespace templates_testing
