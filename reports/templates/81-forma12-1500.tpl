# Form 12, section 1500: the filler counts columns E to T by the section's
# rules, pass 1 over the diagnoses of the visits in the period (B22..B26),
# pass 2 over the dispensary observations (E22..E25, DATE_END). Row 102
# is the section's own (cleared, not filled): its sums of the classes.
# Row 101 holds the column codes and column C the row codes that the
# Ministry file takes (numbering, marked on the service sheet); column D
# (the intervals) is a free code and is not exported.
code        FORMA12
name        Форма 12, таблица 1500: дети до 3 лет
collection  Статистические формы
layout      3 2
page        landscape 1 1 1.5 1.5
scale       70

B21         1500
B22         "select T2.BIRTHDAY, T2.GENDER, T2.DISP_TYPE, T2.CASE_KOD, T2.PURPOSE, T2.DATE_END, T2.LOCALITY_NAME "
B23         "from (select P.BIRTHDAY, P.GENDER, coalesce(D.DISP_TYPE, 0) as DISP_TYPE, coalesce(D.CASE_KOD, 0) as CASE_KOD, "
B24         "coalesce(V.PURPOSE, 0) as PURPOSE, cast(null as date) as DATE_END, P.LOCALITY_NAME, V.DATE_VISIT, D.MKB_KOD "
B25         "from DISEASES D join VISITS V on V.IDV = D.VISIT_ID join PATIENT P on P.IDP = V.PATIENT_ID) T2 "
B26         "where T2.MKB_KOD between :P_mkb1 and :P_mkb2 "
E22         "select T2.BIRTHDAY, T2.GENDER, T2.DISP_TYPE, T2.CASE_KOD, T2.PURPOSE, T2.DATE_END, T2.LOCALITY_NAME "
E23         "from (select P.BIRTHDAY, P.GENDER, 0 as DISP_TYPE, 0 as CASE_KOD, 0 as PURPOSE, N.DATE_END, "
E24         "P.LOCALITY_NAME, N.MKB from DISPENSARY N join PATIENT P on P.IDP = N.IDP) T2 "
E25         "where T2.MKB between :P_mkb1 and :P_mkb2 "
C30         "T2.DATE_VISIT"

service     C1 11
service     D1 1
service     A101 11

width       B 44
width       C 6
width       D 14
width       E:T 15
B97:T97     "Форма № 12, таблица 1500: Дети первых трех лет жизни" | merge bold size=12 center
B98:T98     =IF(C21="","","за период с "&C21&" по "&D21) | merge center
B100        "Наименование классов и отдельных болезней"
C100        "№ стр."
D100        "Код по МКБ-10"
E100        "Зарегистрировано заболеваний, всего"
F100        "из них: родившихся в отчетном году"
G100        "родившихся в два предыдущих года"
H100        "в последний месяц отчетного периода"
I100        "под диспансерным наблюдением: этого года"
J100        "двух предыдущих лет"
K100        "впервые выявлено: этого года"
L100        "двух предыдущих лет"
M100        "из них взято под ДН: этого года"
N100        "двух предыдущих лет"
O100        "выявлено при профосмотрах: этого года"
P100        "двух предыдущих лет"
Q100        "Снято с ДН: этого года"
R100        "двух предыдущих лет"
S100        "Состоит под ДН на конец года: этого года"
T100        "двух предыдущих лет"
B101        "1"
C101        "2"
D101        "3"
E101        "4"
F101        "5"
G101        "6"
H101        "7"
I101        "8"
J101        "9"
K101        "10"
L101        "11"
M101        "12"
N101        "13"
O101        "14"
P101        "15"
Q101        "16"
R101        "17"
S101        "18"
T101        "19"
height      100 66
style       B100:T100 bold center middle wrap grid size=8
style       B101:T101 center grid size=8
B102  "Зарегистрировано заболеваний, всего"
C102  "1"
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
E102:T102 fill =E103+E104+E105+E106+E107+E108+E109+E110+E111+E112+E115+E116+E117+E118+E119+E120+E121+E122+E123+E124 | bold
style       B102:T124 grid
style       C102:D124 center
style       E102:T124 center
style       B102 bold
