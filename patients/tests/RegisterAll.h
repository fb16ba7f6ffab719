// What the program registers at start-up, for the tests that open the main
// window: the same registration functions app/vellor_main.cpp calls.
#pragma once

#include "classifiers/RegisterClassifiers.h"
#include "hospital/RegisterHospital.h"
#include "houses/RegisterHouses.h"
#include "admin/RegisterAdmin.h"
#include "core/Registry.h"
#include "dispensary/RegisterDispensary.h"
#include "exchange/RegisterExchange.h"
#include "patients/RegisterPatients.h"
#include "periodreports/RegisterPeriodReports.h"
#include "references/RegisterReferences.h"
#include "registries/RegisterRegistries.h"
#include "schedule/RegisterSchedule.h"
#include "registers/RegisterRegisters.h"
#include "reports/RegisterReports.h"
#include "visits/RegisterVisits.h"
#include "immunisation/RegisterImmunisation.h"
#include "ambulance/RegisterAmbulance.h"
#include "statforms/RegisterStatForms.h"

// Defined inline because the body sits in a header that several test sources may include. The
// login link is set after the registrations, so a login procedure that one of them links is
// replaced by null; moved above them, that setting could be overwritten.
inline void RegisterAllLibraries()
{
    Registry &r = registry();
    // Clearing comes first, so a second call in the same process registers everything afresh and
    // not on top of the entries of the earlier call.
    r.Clear();
    RegisterAdmin(r);
    RegisterReferences(r);
    RegisterClassifiers(r);
    RegisterPatients(r);
    RegisterDispensary(r);
    RegisterRegistries(r);
    RegisterSchedule(r);
    RegisterHospital(r);
    RegisterReports(r);
    RegisterRegisters(r);
    RegisterPeriodReports(r);
    RegisterHouses(r);
    RegisterVisits(r);
    RegisterImmunisation(r);
    RegisterExchange(r);
    RegisterAmbulance(r);
    RegisterStatForms(r);
    // The tests log in themselves.
    r.SetLink(links::LoginProcedure, nullptr);
}
