// The visit editor's coded fields picked in the generic reference browser,
// each set up as the editor's own picker (captions, usage column, rights):
// "VISIT_PURPOSE", "VISIT_WHERE_SERV_KOD", "VISIT_PAYMENT", "VISIT_RESULT",
// "VISIT_ANOTHER", "VISIT_TRAUMA" and "VISIT_OTDEL" (bed profile of the
// referral). The picked row's key, code and name come back.
#pragma once

class Registry;

void RegisterVisitFieldPickers(Registry &registry);
