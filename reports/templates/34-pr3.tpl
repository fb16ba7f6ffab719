# The harmful work factors (WC_DATA) loaded from the body.
code        PR3
name        Вредные факторы
collection  Загрузка справочников
layout      1 1
page        landscape 1 1 1.5 1.5

width       B 10
B100        "ID_DATA"
width       C 10
C100        "REF_ID"
width       D 50
D100        "F_NAME"
width       E 12
E100        "F_KOD"
B99:E99     "Вредные факторы" | merge bold size=12 center
style       B100:E100 bold center middle wrap grid
