// What the program registers at start-up, for the tests that open the main
// window: the same registration functions app/vellor_main.cpp calls.
#pragma once

#include "classifiers/RegisterClassifiers.h"
#include "admin/RegisterAdmin.h"
#include "core/Registry.h"
#include "patients/RegisterPatients.h"
#include "references/RegisterReferences.h"
#include "registers/RegisterRegisters.h"
#include "reports/RegisterReports.h"

inline void RegisterAllLibraries()
{
    Registry &r = registry();
    r.Clear();
    RegisterAdmin(r);
    RegisterReferences(r);
    RegisterClassifiers(r);
    RegisterPatients(r);
    RegisterReports(r);
    RegisterRegisters(r);
    // The tests log in themselves.
    r.SetLink(links::LoginProcedure, nullptr);
}
