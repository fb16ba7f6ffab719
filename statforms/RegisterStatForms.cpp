/*
 * Installs three links in the registry: two open a dialog modally over the report table's window
 * and do nothing without the data module or an open view, the third hands out the doctors field of
 * the current form-039 dialog.
 */
#include "statforms/RegisterStatForms.h"

#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "statforms/api/StatFormLinks.h"
#include "core/TDatamod.h"
#include "statforms/TfmF39.h"
#include "statforms/TfmPasport.h"

#include <QLineEdit>

void RegisterStatForms(Registry &registry)
{
    registry.SetLink(links::DistrictPassportDialog, [](QWidget *tableWindow, const links::ReportTableContext &table) {
        if (!Datamod || !table.view)
            return;
        TfmPasport dialog(table, tableWindow);
        dialog.exec();
    });
    // The window's own dialog stands in fmF39 while it is shown.
    registry.SetLink(links::VisitRegisterDialog, [](QWidget *tableWindow, const links::ReportTableContext &table) {
        if (!Datamod || !table.view)
            return;
        {
            TfmF39 dialog(tableWindow, table);
            fmF39 = &dialog;
            dialog.exec();
        }
        fmF39 = nullptr;
    });
    // Gives null while fmF39 is unset, so a caller must test the pointer.
    registry.SetLink(links::ReportDoctorsField, []() -> QLineEdit * { return fmF39 ? fmF39->EditDoctors : nullptr; });
}
