# Morbidity by ICD-10 classes (ZBL1): one count a cell. Each counted column
# runs the table's query (B22) with the period on the visit date (C30), its
# age window on the birthday (C31; rows 31 and 32, 500 and more meaning
# months) and the sex filter of row 35; the body's intervals are in column D.
# The query counts patients, so "Всего" is its own interval, not a sum.
code        ZBL1
name        Заболеваемость по классам МКБ-10
collection  Статистические формы
layout      3 2
page        landscape 1 1 1.5 1.5
scale       90

B22         "select count(distinct T2.PATIENT_ID) as COUNTR from DISEASES T1 join VISITS T2 on T2.IDV = T1.VISIT_ID join PATIENT T3 on T3.IDP = T2.PATIENT_ID where T1.MKB_KOD between :P_mkb1 and :P_mkb2 "
C30         "T2.DATE_VISIT"
C31         "T3.BIRTHDAY"
C35         "T3.GENDER"
F31         0
F32         14
G31         15
G32         17
H31         18
H32         150
I35         "Мужской"
J31         500
J32         11

width       B 44
width       C 6
width       D 14
width       E:J 11

B97:J97     "Заболеваемость по классам болезней МКБ-10" | merge bold size=12 center
B98:J98     =IF(C21="","","за период с "&C21&" по "&D21) | merge center
B99:J99     "число пациентов с зарегистрированными заболеваниями" | merge center italic

B100        "Наименование классов и отдельных болезней"
C100        "№ стр."
D100        "Код по МКБ-10"
E100        "Всего"
F100        "0-14 лет"
G100        "15-17 лет"
H100        "18 лет и старше"
I100        "из них мужчины"
J100        "до 1 года"
B101        "1"
C101        "2"
D101        "3"
E101        "4"
F101        "5"
G101        "6"
H101        "7"
I101        "8"
J101        "9"
height      100 42
style       B100:J100 bold center middle wrap grid
style       B101:J101 center grid size=8

B102  "Всего заболеваний"
C102  "1"
D102  "A00-T98"
B103  "Некоторые инфекционные и паразитарные болезни"
C103  "2"
D103  "A00-B99"
B104  "Новообразования"
C104  "3"
D104  "C00-D48"
B105  "Болезни крови и иммунные нарушения"
C105  "4"
D105  "D50-D89"
B106  "Болезни эндокринной системы"
C106  "5"
D106  "E00-E89"
B107  "Психические расстройства"
C107  "6"
D107  "F00-F99"
B108  "Болезни нервной системы"
C108  "7"
D108  "G00-G98"
B109  "Болезни глаза и его придаточного аппарата"
C109  "8"
D109  "H00-H59"
B110  "Болезни уха и сосцевидного отростка"
C110  "9"
D110  "H60-H95"
B111  "Болезни системы кровообращения"
C111  "10"
D111  "I00-I99"
B112  "Болезни органов дыхания"
C112  "11"
D112  "J00-J98"
B113  "  из них: острые респираторные инфекции верхних дыхательных путей"
C113  "12"
D113  "J00-J06"
B114  "  пневмонии"
C114  "13"
D114  "J12-J18"
B115  "Болезни органов пищеварения"
C115  "14"
D115  "K00-K92"
B116  "Болезни кожи и подкожной клетчатки"
C116  "15"
D116  "L00-L98"
B117  "Болезни костно-мышечной системы"
C117  "16"
D117  "M00-M99"
B118  "Болезни мочеполовой системы"
C118  "17"
D118  "N00-N99"
B119  "Беременность, роды и послеродовой период"
C119  "18"
D119  "O00-O99"
B120  "Отдельные состояния перинатального периода"
C120  "19"
D120  "P00-P96"
B121  "Врожденные аномалии"
C121  "20"
D121  "Q00-Q99"
B122  "Симптомы и отклонения от нормы"
C122  "21"
D122  "R00-R99"
B123  "Травмы и отравления"
C123  "22"
D123  "S00-T98"
B124  "COVID-19"
C124  "23"
D124  "U07.1, U07.2"
style       B102:J124 grid
style       C102:D124 center
style       E102:J124 center
style       B102:J102 bold
