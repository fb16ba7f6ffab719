# Form 12, section 3000: the filler counts columns P to Y by the section's
# rules, pass 1 over the diagnoses of the visits in the period (B22..B26),
# pass 2 over the dispensary observations (E22..E25, DATE_END). Row 102
# is the section's own (cleared, not filled): its sums of the classes.
# Row 101 holds the column codes and column C the row codes that the
# Ministry file takes (numbering, marked on the service sheet); column D
# (the intervals) is a free code and is not exported.
code        FORMA12
name        Форма 12, таблица 3000: взрослые 18 лет и старше
collection  Статистические формы
layout      3 2
page        landscape 1 1 1.5 1.5
scale       70

B21         3000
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
width       E:Y 15
hidecol     E:O
B97:Y97     "Форма № 12, таблица 3000: Взрослые (18 лет и старше)" | merge bold size=12 center
B98:Y98     =IF(C21="","","за период с "&C21&" по "&D21) | merge center
B100        "Наименование классов и отдельных болезней"
C100        "№ стр."
D100        "Код по МКБ-10"
P100        "Зарегистрировано заболеваний, всего"
R100        "из них: под диспансерным наблюдением"
S100        "с впервые в жизни установленным диагнозом"
T100        "из них взято под диспансерное наблюдение"
U100        "выявлено при профилактических осмотрах"
V100        "выявлено при диспансеризации"
X100        "Снято с диспансерного наблюдения"
Y100        "Состоит под диспансерным наблюдением на конец года"
B101        "1"
C101        "2"
D101        "3"
P101        "15"
Q101        "16"
R101        "17"
S101        "18"
T101        "19"
U101        "20"
V101        "21"
W101        "22"
X101        "23"
Y101        "24"
height      100 66
style       B100:Y100 bold center middle wrap grid size=8
style       B101:Y101 center grid size=8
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
P102:Y102 fill =P103+P104+P105+P106+P107+P108+P109+P110+P111+P112+P115+P116+P117+P118+P119+P120+P121+P122+P123+P124 | bold
style       B102:Y124 grid
style       C102:D124 center
style       P102:Y124 center
style       B102 bold
