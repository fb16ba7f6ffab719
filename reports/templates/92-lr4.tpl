# Privileged patients with their diagnoses and prescriptions (LR4): the
# passport dialog writes the period (F21, H21), the district (C30), the
# clinic (C31..C33) and from row 101 (the format row, copied for each
# further row) a block a patient and main diagnosis: B number, C name, D
# birthday, E policy, F SNILS, G privilege, H diagnosis, I code, J and K the
# dispensary dates, L the visits; each prescription a row: M the drug, N
# series and number. The pharmacy's answer, matched by N, writes the drug
# dispensed into O and its sum into P. B22..B29 blank: the dialog's query.
code        LR4
name        Льготники: диагнозы и выписанные рецепты
collection  Паспорт участка и аптека
layout      5 1
page        landscape 1 1 1.5 1.5
scale       65
style       F21 format=dd.mm.yyyy
style       H21 format=dd.mm.yyyy

width       B 5
width       C 22
width       D 10
width       E 16
width       F 14
width       G 7
width       H 28
width       I 8
width       J 10
width       K 10
width       L 8
width       M 24
width       N 14
width       O 24
width       P 10
B95:P95     "Граждане, имеющие право на набор социальных услуг: диагнозы и рецепты" | merge bold size=12 center
B96:P96     =IF(C21="","","за период с "&C21&" по "&D21)&IF(C30="","","; участок "&C30) | merge center
B97:P97     =""&C31 | merge left
B98:P98     =""&C33 | merge left
B99:P99     =IF(C32="","","Юридический адрес: "&C32) | merge left
B100        "№"
C100        "Пациент"
D100        "Дата рождения"
E100        "Полис"
F100        "СНИЛС"
G100        "Код льготы"
H100        "Диагноз"
I100        "Код МКБ"
J100        "Под наблюдением с"
K100        "Снят с наблюдения"
L100        "Число обращений"
M100        "Выписанный препарат"
N100        "Рецепт (серия, номер)"
O100        "Отпущено аптекой"
P100        "Сумма"
height      100 42
style       B100:P100 bold center middle wrap grid size=9
style       B101:P101 grid size=9
style       B101 center
style       D101 center format=dd.mm.yyyy
style       G101 center
style       I101:L101 center
style       J101:K101 format=dd.mm.yyyy
style       N101 center
style       P101 right format=0.00
