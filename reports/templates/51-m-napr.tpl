# The print of the referral file of the hospitalisation monitoring: the
# monitoring window writes today's date (B23), the report day (D23), the
# clinic's code and names (B24, D24, B25), then one body row per referral
# copied from the pattern row 101, each column filled with the field that
# row 22 names. No total row follows. Nothing may stand below the pattern
# row: the print deletes those rows first.
code        М_НАПР
name        Реестр выданных направлений на госпитализацию
collection  Списки и отчеты
layout      4 1
page        landscape 1 1 1.5 1.5
scale       75

B22         "CODE_STR"
C22         "ID_PAC"
D22         "FIO"
E22         "SPOLIS"
F22         "NPOLIS"
G22         "SMO"
H22         "CONTACT"
I22         "NAPR_FORM"
J22         "NAPR_IDPK"
K22         "NAPR_MO"
L22         "NAPR_MKB"
M22         "NAPR_NUM"
N22         "NAPR_DAT"
O22         "DAT_GOSP"
P22         "DAT_SGOSP"

width       B 5
width       C 9
width       D 18
width       E 8
width       F 15
width       G 6
width       H 12
width       I 7
width       J 8
width       K 8
width       L 8
width       M 14
width       N 12
width       O:P 10

B96:P96     "Реестр выданных направлений на госпитализацию" | merge bold size=12 center
B97:P97     =IF(D23="","","за "&D23&IF(B23="","","  (сформирован "&B23&")")) | merge center
B98:P98     =IF(B24="","","Медицинская организация: "&B24&"  "&D24) | merge left
B99:P99     =""&B25 | merge left

B100        "№"
C100        "Код пациента"
D100        "Фамилия и инициалы"
E100        "Серия полиса"
F100        "Номер полиса"
G100        "СМО"
H100        "Телефон"
I100        "Форма помощи"
J100        "Профиль койки"
K100        "МО"
L100        "Диагноз"
M100        "Номер направления"
N100        "Дата направления"
O100        "Дата госп. (план)"
P100        "Дата согл."
height      100 40
style       B100:P100 bold center middle wrap grid
style       B101:P101 grid size=8
style       B101:C101 center
style       E101 center
style       G101 center
style       I101:L101 center
style       N101:P101 center
