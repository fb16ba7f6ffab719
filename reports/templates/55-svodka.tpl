# The patient's bookings from the booking summary: the print writes the
# patient's surname, first name and patronymic into B96 and the birthday
# into E98 (both inside the shown title), then one body row per booking from
# the pattern row 101: the day, the start and end as "h:mm" and the doctor
# or room. Nothing may stand below the pattern row. The print area is rows
# 90 to the last row over B to F.
code        Сводка
name        Сводка записей на приём
collection  Списки и отчеты
layout      9 1
page        portrait 1.5 1 1.5 1.5
scale       100

width       B 12
width       C:D 8
width       E 40
width       F 4

height      91:92 6
B93:F93     "Сводка записей на приём" | merge bold size=12 center
B95         "Пациент:"
B96:F96     | merge bold left
B98:D98     "Дата рождения:" | merge right
E98         | left
height      99 6

B100        "Дата"
C100        "Начало"
D100        "Конец"
E100        "Врач / Кабинет"
height      100 18
style       B100:E100 bold center middle wrap grid
style       B101:E101 grid
style       B101:D101 center
