# The sections of harmful work factors (WORK_CONDITION) loaded from the body.
code        PR2
name        Разделы вредных факторов
collection  Загрузка справочников
layout      1 1
page        landscape 1 1 1.5 1.5

width       B 10
B100        "ID_REF"
width       C 10
C100        "N_LEFT"
width       D 10
D100        "N_RIGHT"
width       E 50
E100        "DISPLAY_NAME"
B99:E99     "Разделы вредных факторов" | merge bold size=12 center
style       B100:E100 bold center middle wrap grid
