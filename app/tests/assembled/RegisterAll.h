// What the program registers at start-up, for the tests that open the main
// window: the registry emptied, then RegisterAllLibraries() as Vellor calls it.
#pragma once

#include "app/RegisterAllLibraries.h"
#include "core/LoginLink.h"
#include "core/Registry.h"

inline void RegisterAllLibraries()
{
    Registry &r = registry();
    r.Clear();
    RegisterAllLibraries(r);
    // The tests log in themselves.
    r.SetLink(links::LoginProcedure, nullptr);
}
