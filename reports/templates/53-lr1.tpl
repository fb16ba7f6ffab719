# The list of preferential prescriptions. The period dialog writes the
# period (C21, D21 as text; F21, F22), the clinic (C31 full name, C32 legal
# address, C33 short name) and one prescription a body row from the pattern
# row 101: B number, C date, D doctor's code, E doctor, F patient, G and H
# policy, I SNILS, J and K the prescription's series and number; "заполнить
# справа" in H21 adds the drug columns L to P. B22..B29 stay blank: the
# dialog then runs its own query. The pharmacy's answer ("Аптека") is
# matched by J and K and written into L to P as well.
code        LR1
name        Список льготных рецептов
collection  Списки и отчеты
layout      5 1
page        landscape 1 1 1.5 1.5
scale       72

H21         "заполнить справа"
style       F21:F22 format=dd.mm.yyyy

width       B 5
width       C 10
width       D 6
width       E 14
width       F 16
width       G 8
width       H 14
width       I 12
width       J 8
width       K 9
width       L 10
width       M 22
width       N 9
width       O 7
width       P 10

B95:P95     "Список льготных рецептов" | merge bold size=12 center
B96:P96     =IF(C21="","","за период с "&C21&" по "&D21) | merge center
B97:P97     =""&C31 | merge left
B98:P98     =""&C33 | merge left
B99:P99     =IF(C32="","","Юридический адрес: "&C32) | merge left

B100        "№"
C100        "Дата выписки"
D100        "Код врача"
E100        "Врач"
F100        "Пациент"
G100        "Серия полиса"
H100        "Номер полиса"
I100        "СНИЛС"
J100        "Серия рецепта"
K100        "Номер рецепта"
L100        "Дата отпуска"
M100        "Лекарственный препарат"
N100        "Цена"
O100        "Кол-во"
P100        "Сумма"
height      100 28
style       B100:P100 bold center middle wrap grid
style       B101:P101 grid size=8
style       B101 center
style       C101 center format=dd.mm.yyyy
style       D101 center
style       G101:K101 center
style       L101 center format=dd.mm.yyyy
style       N101 right format=0.00
style       O101 center
style       P101 right format=0.00
