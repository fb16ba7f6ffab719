# One section of medical services (TREEUSL, INDUSL) added from the body: B of the head row names the top section (written over by the user), B a sub-section, C and D a service's code and name.
code        PR6
name        Раздел медицинских услуг
collection  Загрузка справочников
layout      1 1
page        landscape 1 1 1.5 1.5

width       B 28
B100        "Наименование раздела"
width       C 12
C100        "Код (INDUSL.KOD_ALT)"
width       D 44
D100        "Услуга (INDUSL.DISPLAY_NAME)"
B99:D99     "Раздел медицинских услуг" | merge bold size=12 center
style       B100:D100 bold center middle wrap grid
