# Register of one doctor's visits (form 39): the fill writes the doctor
# (C99) and the speciality (N99), a row per day of visits from row 102 with
# the day in column B, the counts in columns C to U, the totals row "ВСЕГО:"
# and column V (polyclinic plus home). The payment columns R to U count the
# payment kinds 1 to 4 of the clinic's book.
code        39/У
name        Ведомость учета врачебных посещений (один врач)
collection  Ведомости 039 и 007
layout      3 2
page        landscape 1 1 1.5 1.5
scale       75

width       B 11
width       C:V 7
B97:V97     "Ведомость учета врачебных посещений в амбулаторно-поликлинических учреждениях, на дому" | merge bold size=12 center
B98:V98     "Форма № 039/у" | merge center
B99         "Врач:" | right
C99:K99     | merge left bold
L99:M99     "Специальность:" | merge right
N99:V99     | merge left bold
B100        "Дата"
C100        "Посещения в поликлинике, всего"
D100        "из них сельских жителей"
E100        "детей 0-17 лет"
F100        "лиц 60 лет и старше"
G100        "по поводу заболеваний"
H100        "из них детей 0-17 лет"
I100        "лиц 60 лет и старше"
J100        "с профилактической и иными целями"
K100        "Посещения на дому, всего"
L100        "по поводу заболеваний"
M100        "из них детей 0-17 лет"
N100        "детей до 1 года"
O100        "лиц 60 лет и старше"
P100        "профилактических: детей 0-17 лет"
Q100        "из них детей до 1 года"
R100        "оплата: вид 1"
S100        "оплата: вид 2"
T100        "оплата: вид 3"
U100        "оплата: вид 4"
V100        "Всего посещений"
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
height      100 80
style       B100:V100 bold center middle wrap grid size=8
style       B101:V101 center grid size=8
