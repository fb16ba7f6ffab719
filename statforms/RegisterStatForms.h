// What the statistical forms offer the others: the district passport and
// forms 039/007 over the open report table, and the form-039 dialog's
// doctor field for the doctors list's "Выделить все".
#pragma once

class Registry;

void RegisterStatForms(Registry &registry);
