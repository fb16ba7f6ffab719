# The medical services (TREEUSL, INDUSL) added from the body: a section in B, or a service's code in C and name in D; the tariff of the column the cursor stands in (E onwards).
code        PR4
name        Медицинские услуги с тарифами
collection  Загрузка справочников
layout      1 1
page        landscape 1 1 1.5 1.5

width       B 28
B100        "Раздел (TREEUSL.DISPLAY_NAME)"
width       C 12
C100        "Код (INDUSL.KOD_ALT)"
width       D 44
D100        "Услуга (INDUSL.DISPLAY_NAME)"
width       E 12
E100        "Тариф"
B99:E99     "Медицинские услуги с тарифами" | merge bold size=12 center
style       B100:E100 bold center middle wrap grid
