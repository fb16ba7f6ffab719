# Hospital stays by bed profile (ПРОФИЛИ30): each row counts the stays whose
# bed profile (BED_TYPE, a code of the profile book; column D lists codes
# and ranges, compared as text) falls in its list. The query returns every
# stay that touches the period (P_N to P_K); the columns take admissions
# ("IN" in row 30) and discharges ("OUT"), sum bed days ("bed_days" in row
# 37) or cost ("cost"). The filters of rows 33 to 35 are always named: a
# column's value there narrows it (row 33 "5": deaths). Rows name profiles
# by code: a clinic renames them after its own book and adds rows.
code        ПРОФИЛИ30
name        Работа коечного фонда по профилям
collection  Статистические формы
layout      3 2
page        landscape 1 1 1.5 1.5
scale       90

B22         "select T2.DATE_ENTER, T2.DATE_LEAVE_OUT, T2.BIRTHDAY, T2.RESULT, T2.PL_BOLN, T2.HELPKIND, T2.COST "
B23         "from (select S.DATE_ENTER, S.DATE_LEAVE_OUT, P.BIRTHDAY, coalesce(S.RESULT, 0) as RESULT, 0 as PL_BOLN, "
B24         "coalesce(S.HELPKIND, 0) as HELPKIND, coalesce(S.COST, 0) as COST, S.LPU_STAC as HOSPITAL_KOD, "
B25         "cast(S.BED_TYPE as varchar(11)) as PROFILE from STACIONAR S join PATIENT P on P.IDP = S.IDP) T2 "
B26         "where T2.PROFILE between :P_prf1 and :P_prf2 and T2.DATE_ENTER <= :P_K "
B27         "and (T2.DATE_LEAVE_OUT is null or T2.DATE_LEAVE_OUT >= :P_N) "
C31         "BIRTHDAY"
C33         "RESULT"
C34         "HELPKIND"
C35         "PL_BOLN"
E30         "IN"
F30         "OUT"
G30         "OUT"
G31         0
G32         17
H30         "OUT"
H33         "5"
I37         "bed_days"
J37         "cost"
style       J102:J112 format=0.00

width       B 40
width       C 6
width       D 12
width       E:J 11

B97:J97     "Работа коечного фонда по профилям коек" | merge bold size=12 center
B98:J98     =IF(C21="","","за период с "&C21&" по "&D21) | merge center

B100        "Профиль коек"
C100        "№ стр."
D100        "Коды профиля"
E100        "Поступило"
F100        "Выписано"
G100        "из них детей 0-17 лет"
H100        "Умерло"
I100        "Проведено койко-дней"
J100        "Стоимость, руб."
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

B102  "Всего коек"
C102  "1"
D102  "1-999"
B103  "Койки профиля с кодом 1"
C103  "2"
D103  "1"
B104  "Койки профиля с кодом 2"
C104  "3"
D104  "2"
B105  "Койки профиля с кодом 3"
C105  "4"
D105  "3"
B106  "Койки профиля с кодом 4"
C106  "5"
D106  "4"
B107  "Койки профиля с кодом 5"
C107  "6"
D107  "5"
B108  "Койки профиля с кодом 6"
C108  "7"
D108  "6"
B109  "Койки профиля с кодом 7"
C109  "8"
D109  "7"
B110  "Койки профиля с кодом 8"
C110  "9"
D110  "8"
B111  "Койки профиля с кодом 9"
C111  "10"
D111  "9"
B112  "Койки профиля с кодом 10"
C112  "11"
D112  "10"
style       B102:J112 grid
style       C102:J112 center
style       B102:J102 bold
