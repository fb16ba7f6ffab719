# The compact home-visit call journal: the cells of "Вызов_дом" (C22 the
# date, C23 the doctor, row 101 the one body row copied for each call up
# to column M) on a portrait page in a smaller type, the title on one row.
code        Вызов_дом2
name        Журнал вызовов на дом (краткий)
collection  Списки и отчеты
layout      1 1
page        portrait 0.8 0.8 1 1
scale       80
width       B 3
width       C 14
width       D 20
width       E 9
width       F 24
width       G 5
width       H 17
width       K 14
width       M 13
hidecol     I:J
hidecol     L
height      100 22
style       B99:M101 size=8

B99:M99     ="Журнал вызовов на дом"&IF(C22="",""," на "&C22)&IF(C23="","",", врач "&C23) | merge bold size=10 left

B100        "№"
C100        "Дата, время"
D100        "Ф. И. О."
E100        "Рожд."
F100        "Адрес"
G100        "Уч."
H100        "Повод"
K100        "Выполнил"
M100        "Результат"
style       B100:M100 bold center middle wrap grid
style       B101:M101 top grid
