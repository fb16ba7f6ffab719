// The openers of the hospital's two books: "Стандарты" (miStandart) and
// "Виды ВМП" (miVMP) of the main window's menu, and the high-tech care
// kinds as the stay card's picker of CODVMP.
#pragma once

#include "core/Registry.h"

#include <optional>

class QWidget;

// cdsStandart pointed back at STANDART (the KSG groups re-point it) and
// reopened, then the standards window.
void OpenStandards(QWidget *parent);
// The shared FcdsTarifusl closed, pointed at VMP and opened.
void PrepareHighTechKinds();
void OpenHighTechKinds(QWidget *parent);
// The picker: with OK the chosen kind stays FcdsTarifusl's current row and
// comes back as key ID_VMP, code COD_VMP and name NAME_K; Esc: nothing.
std::optional<PickedRow> PickHighTechKind(QWidget *owner);

void RegisterStandartWindows(Registry &registry);
