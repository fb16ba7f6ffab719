# The ICD-10 classifier loaded from the body: a class in B, a block in C, a code's name in D and the code in E.
code        MKB
name        Справочник МКБ-10
collection  Загрузка справочников
layout      1 1
page        landscape 1 1 1.5 1.5

width       B 28
B100        "Класс (REFERENCE)"
width       C 28
C100        "Блок (REFERENCE)"
width       D 40
D100        "Диагноз (INDICES.DISPLAY_NAME)"
width       E 10
E100        "Код (INDICES.KOD_ALT)"
B99:E99     "Справочник МКБ-10" | merge bold size=12 center
style       B100:E100 bold center middle wrap grid
