// Form 12 ("FORMA12") on the morbidity dialog: one section table of the
// form, its rows ICD-10 intervals, its columns fixed by the form, so that
// each column's rule is written here (Form12.cpp) and the template gives the
// two query texts, the date column and the rural switch only. Each section
// filler runs twice: pass 1 over the first query, pass 2 over the second,
// which feeds the columns that test DATE_END.
#pragma once

#include "reports/MorbidityForms.h"

namespace reports {

// The pass the run is in (1 or 2), set before each call of a section filler.
extern int Form12Pass;

// Sections 1000, 1500, 2000 and 3000 (any number below 4000), and 4000 and
// above; the pass of Form12Pass on the current sheet. They show their own
// messages and leave what they wrote in the workbook.
void FillForm12Sections(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run);
void FillForm12Sections4000(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run);

} // namespace reports
