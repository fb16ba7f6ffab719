# The professions (PROFESSION) loaded from the body, one a row.
code        PR1
name        Справочник специальностей
collection  Загрузка справочников
layout      1 1
page        landscape 1 1 1.5 1.5

width       B 36
B100        "NAME"
width       C 8
C100        "KOD"
width       D 10
D100        "IS_PAYED_BY_OMS"
width       E 10
E100        "VISIT_PAYMENT"
width       F 10
F100        "TARIFIN"
width       G 8
G100        "KODD"
B99:G99     "Справочник специальностей" | merge bold size=12 center
style       B100:G100 bold center middle wrap grid
