// What the reference books offer the rest of the program: the commands of
// the main window's "Справочники" menu (by action or menu item name) and
// the pickers of the books (by the column a coded field fills).
#pragma once

class Registry;

void RegisterReferences(Registry &registry);
