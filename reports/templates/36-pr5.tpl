# The dentists' services (STOMUSL) loaded from the body, one a row.
code        PR5
name        Услуги стоматологов
collection  Загрузка справочников
layout      1 1
page        landscape 1 1 1.5 1.5

width       B 10
B100        "KODMVP"
width       C 12
C100        "KODRF"
width       D 50
D100        "NAMEUSL"
width       E 8
E100        "UET"
B99:E99     "Услуги стоматологов" | merge bold size=12 center
style       B100:E100 bold center middle wrap grid
