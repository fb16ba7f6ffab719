# The day list of the schedule: the working-day editor and the booking
# window write the day into C22 and the element's caption into C23, then one
# body row per slot or gap from the pattern row 101: the row's number, the
# start and end as "h:mm", the patient and the registrar. Nothing may stand
# below the pattern row: the print deletes those rows first. The print area
# is rows 90 to the last row over B to F.
code        Расписание
name        Расписание
collection  Списки и отчеты
layout      9 1
page        portrait 1.5 1 1.5 1.5
scale       100

width       B 5
width       C:D 8
width       E 40
width       F 22

height      91:92 6
B93:F93     "Расписание" | merge bold size=12 center
B95:F95     =""&C23 | merge bold center
B97:F97     =IF(C22="","","на "&C22) | merge center
height      98:99 6

B100        "№"
C100        "Начало"
D100        "Конец"
E100        "Пациент"
F100        "Регистратор"
height      100 18
style       B100:F100 bold center middle wrap grid
style       B101:F101 grid
style       B101:D101 center
