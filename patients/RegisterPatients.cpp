#include "patients/RegisterPatients.h"

#include "core/Registry.h"
#include "patients/TfmMain.h"

void RegisterPatients(Registry &registry)
{
    // The mass reassignment of work and study places changes patients in bulk.
    registry.SetLink(links::RefreshPatients, [] {
        if (fmMain)
            fmMain->acRefreshPatientsExecute();
    });
    registry.SetLink(links::CloseFullListTable, [] {
        if (fmMain)
            fmMain->CloseFullListTable();
    });
}
