// What the administration windows (login, users, initial values, own
// clinics, database administration, about) offer the rest of the program.
#pragma once

class Registry;

void RegisterAdmin(Registry &registry);
