// The pickers of the reference books by the column a coded field fills
// ("DOCTOR", "MKB_KOD", "MY_HOSPITAL_KOD" ...): the initial values' fields,
// the patient card and the pregnancy card ("RESULTP", "LPUROD", "LPU1" ...)
// open them through the registry. "MKB_KOD_AG" is the classifier limited to
// the hypertension codes.
#pragma once

class Registry;

void RegisterBookPickers(Registry &registry);
