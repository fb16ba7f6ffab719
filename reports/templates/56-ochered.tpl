# The doctor's queue ("Расписание приёма"): the print writes the shown day
# into C22 and the element's name into C23, then one body row per slot from
# the pattern row 101: the row's number, the start as "h:mm", the patient
# and the registrar. Nothing may stand below the pattern row. The print area
# is rows 90 to the last row over B to E.
code        Очередь
name        Очередь
collection  Списки и отчеты
layout      9 1
page        portrait 1.5 1 1.5 1.5
scale       100

width       B 5
width       C 8
width       D 44
width       E 24

height      91:92 6
B93:E93     "Расписание приёма" | merge bold size=12 center
B95:E95     =""&C23 | merge bold center
B97:E97     =IF(C22="","","на "&C22) | merge center
height      98:99 6

B100        "№"
C100        "Начало"
D100        "Пациент"
E100        "Регистратор"
height      100 18
style       B100:E100 bold center middle wrap grid
style       B101:E101 grid
style       B101:C101 center
