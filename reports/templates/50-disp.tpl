# The print of an examination registry: the period dialog writes the period
# (B23, D23), the clinic's code and names (B24, D24, B25) and the insurer
# (B26), then one body row per registry record copied from the pattern row
# 101, each column filled with the field that row 22 names (TARIF as a
# number), and after the last record "ИТОГО" in C with the registry total in
# the TARIF column. Nothing may stand below the pattern row: the print
# deletes those rows first.
code        ДИСП
name        Реестр диспансеризации и профилактических осмотров
collection  Списки и отчеты
layout      5 1
page        landscape 1 1 1.5 1.5
scale       72

B22         "N_ZAP"
C22         "FIO"
D22         "W"
E22         "DR"
F22         "MR"
G22         "DOCUM"
H22         "FaktAdr"
I22         "AdrReg"
J22         "SNILS"
K22         "NPOLIS"
L22         "MKB"
M22         "TARIF"
N22         "REZ_DISP"

width       B 5
width       C 21
width       D 4
width       E 10
width       F 12
width       G 16
width       H:I 20
width       J 12
width       K 14
width       L 8
width       M 10
width       N 10

B95:N95     "Реестр диспансеризации и профилактических осмотров" | merge bold size=12 center
B96:N96     =IF(B23="","","за период с "&B23&" по "&D23) | merge center
B97:N97     =IF(B24="","","Медицинская организация: "&B24&"  "&D24) | merge left
B98:N98     =""&B25 | merge left
B99:N99     =IF(B26="","","Страховая медицинская организация: "&B26) | merge left

B100        "№"
C100        "Фамилия, имя, отчество"
D100        "Пол"
E100        "Дата рождения"
F100        "Место рождения"
G100        "Документ"
H100        "Фактический адрес"
I100        "Адрес регистрации"
J100        "СНИЛС"
K100        "Полис"
L100        "Диагноз"
M100        "Тариф"
N100        "Результат"
height      100 26
style       B100:N100 bold center middle wrap grid
style       B101:N101 grid size=8
style       B101 center
style       D101:E101 center
style       L101 center
style       M101 right format=0.00
style       N101 center
