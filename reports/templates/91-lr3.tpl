# The pharmacy list of preferential prescriptions (LR3): the passport dialog
# writes the period and the clinic (C31..C33) and a row a prescription from
# row 101: B number, C name with initials, D birthday, E the drug, F its dose,
# G the series and H the number (six digits). The pharmacy's answer
# ("Аптека") is matched by G and H and writes the drug dispensed into I and
# its sum into K; J stays free. B22..B29 blank: the dialog's own query.
code        LR3
name        Список льготных рецептов для аптеки
collection  Паспорт участка и аптека
layout      5 1
page        landscape 1 1 1.5 1.5
scale       80

width       B 5
width       C 18
width       D 10
width       E 26
width       F 14
width       G 8
width       H 9
width       I 26
width       J 2
width       K 10
B95:K95     "Список льготных рецептов" | merge bold size=12 center
B96:K96     =IF(C21="","","за период с "&C21&" по "&D21) | merge center
B97:K97     =""&C31 | merge left
B98:K98     =""&C33 | merge left
B99:K99     =IF(C32="","","Юридический адрес: "&C32) | merge left
B100        "№"
C100        "Пациент"
D100        "Дата рождения"
E100        "Лекарственный препарат"
F100        "Дозировка"
G100        "Серия рецепта"
H100        "Номер рецепта"
I100        "Отпущено аптекой"
K100        "Сумма"
height      100 42
style       B100:K100 bold center middle wrap grid size=9
style       B101:K101 grid size=9
style       B101 center
style       D101 center format=dd.mm.yyyy
style       G101:H101 center
style       K101 right format=0.00
hidecol     J
