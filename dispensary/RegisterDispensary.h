// What the dispensary library offers the rest of the program: the main
// window's "Сведения о беременности" (acPreg), the pregnancy card of the
// current patient.
#pragma once

class Registry;

void RegisterDispensary(Registry &registry);
