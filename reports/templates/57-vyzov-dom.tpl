# The home-visit call journal, filled by the journal window's print: C22
# today's date and C23 the doctor of the current call (the title shows
# them); row 101 is the one body row, copied by the print from column B to
# the last column of the captions (M) for each further call; nothing may
# stand below it (the print deletes those rows). Body columns: B number,
# C date and time, D name, E birthday, F address, G district code, H
# reason, K the doctor who performed the visit and M its result; I, J and
# L are never written and stay hidden.
code        Вызов_дом
name        Журнал вызовов на дом
collection  Списки и отчеты
layout      3 1
page        landscape 1 1 1.5 1.5
scale       80
width       B 4
width       C 14
width       D 28
width       E 10
width       F 40
width       G 8
width       H 26
width       K 22
width       M 20
hidecol     I:J
hidecol     L
height      100 26

B97:M97     "Журнал вызовов на дом" | merge bold size=12 center
B98:M98     =IF(C22="","","Дата печати: "&C22) | merge left
B99:M99     =IF(C23="","","Врач: "&C23) | merge left

B100        "№"
C100        "Дата и время вызова"
D100        "Фамилия, имя, отчество"
E100        "Дата рождения"
F100        "Адрес"
G100        "Участок"
H100        "Повод"
K100        "Выполнил"
M100        "Результат"
style       B100:M100 bold center middle wrap grid
style       B101:M101 top grid
style       B101 center
style       E101 center
style       G101 center
