# Register of several doctors' visits (form 39): the fill writes the
# period into I98 and a row per doctor from row 102: the name in column B,
# the doctor's or the speciality's code in C, the counts in D to V, the
# totals row "ВСЕГО:" and column W (polyclinic plus home).
code        39/У+
name        Ведомость учета врачебных посещений (несколько врачей)
collection  Ведомости 039 и 007
layout      3 2
page        landscape 1 1 1.5 1.5
scale       72

width       B 18
width       C 6
width       D:W 7
B97:W97     "Ведомость учета врачебных посещений в амбулаторно-поликлинических учреждениях, на дому" | merge bold size=12 center
B99:W99     "Форма № 039/у (сводная по врачам)" | merge center
G98:H98     "за период:" | merge right
I98:O98     | merge left bold
B100        "Врач"
C100        "Код"
D100        "Посещения в поликлинике, всего"
E100        "из них сельских жителей"
F100        "детей 0-17 лет"
G100        "лиц 60 лет и старше"
H100        "по поводу заболеваний"
I100        "из них детей 0-17 лет"
J100        "лиц 60 лет и старше"
K100        "с профилактической и иными целями"
L100        "Посещения на дому, всего"
M100        "по поводу заболеваний"
N100        "из них детей 0-17 лет"
O100        "детей до 1 года"
P100        "лиц 60 лет и старше"
Q100        "профилактических: детей 0-17 лет"
R100        "из них детей до 1 года"
S100        "оплата: вид 1"
T100        "оплата: вид 2"
U100        "оплата: вид 3"
V100        "оплата: вид 4"
W100        "Всего посещений"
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
U101        "20"
V101        "21"
W101        "22"
height      100 80
style       B100:W100 bold center middle wrap grid size=8
style       B101:W101 center grid size=8
