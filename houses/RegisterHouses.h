// What the houses-to-districts lists offer the rest of the program: the
// main window's two commands of "Администрирование".
#pragma once

class QWidget;
class Registry;
class TDatamod;

// "Сформировать таблицу домов": the table built from the patients and saved
// at once; HousesCount recounted afterwards. False when filling failed.
bool MakeHousesOnDistricts(TDatamod &dm, QWidget *parent);
// "Распределение домов по участкам": the table worked with. False when
// filling failed.
bool HousesOnDistricts(TDatamod &dm, QWidget *parent);

void RegisterHouses(Registry &registry);
