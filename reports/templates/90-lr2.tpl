# The district passport (LR2): the passport dialog writes the period (C21,
# D21 as text; F21, F22), the clinic (C31 full name, C32 legal address, C33
# short name) and a row a privileged patient from row 101: B number, C name
# with initials, D birthday, E and F policy, G SNILS, H privilege; with
# "Выбрать обратившихся" a row a diagnosis: I its name, J the code, K the
# date taken under and L the date taken off observation, M the reason, N the
# visits. B22..B29 stay blank: the dialog's own query (privileged patients,
# the district appended) then runs.
code        LR2
name        Паспорт участка: льготные категории граждан
collection  Паспорт участка и аптека
layout      5 1
page        landscape 1 1 1.5 1.5
scale       75
style       F21:F22 format=dd.mm.yyyy

width       B 5
width       C 18
width       D 10
width       E 8
width       F 15
width       G 14
width       H 7
width       I 30
width       J 8
width       K 11
width       L 11
width       M 10
width       N 9
B95:N95     "Паспорт врачебного участка: граждане, имеющие право на получение набора социальных услуг" | merge bold size=12 center
B96:N96     =IF(C21="","","за период с "&C21&" по "&D21) | merge center
B97:N97     =""&C31 | merge left
B98:N98     =""&C33 | merge left
B99:N99     =IF(C32="","","Юридический адрес: "&C32) | merge left
B100        "№"
C100        "Пациент"
D100        "Дата рождения"
E100        "Серия полиса"
F100        "Номер полиса"
G100        "СНИЛС"
H100        "Код льготы"
I100        "Диагноз"
J100        "Код МКБ"
K100        "Взят под диспансерное наблюдение"
L100        "Снят с диспансерного наблюдения"
M100        "Причина снятия"
N100        "Число обращений"
height      100 42
style       B100:N100 bold center middle wrap grid size=9
style       B101:N101 grid size=9
style       B101 center
style       D101 center format=dd.mm.yyyy
style       E101:J101 center
style       K101:L101 center format=dd.mm.yyyy
style       N101 center
