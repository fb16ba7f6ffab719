# Bed movement by profile (form 007): on first use the fill lists the
# profiles of the bed-profile book (name in B, code in C; row 102 "ВСЕГО"
# with code 0); each column F to K runs its own query (rows 22 to 26) over
# the stays of the chosen kind of care (P_HelpKind) in the period (P_Dat1 to
# the day before P_Dat2), the department condition appended; the age window
# of rows 31 and 32 on P.BIRTHDAY (C31), "bed_days" in row 37 sums bed days.
# Row 38 is copied onto each body row: L38 the average stay.
code        007У
name        Движение больных и коечного фонда по профилям
collection  Ведомости 039 и 007
layout      3 2
page        landscape 1 1 1.5 1.5
scale       85

C31         "P.BIRTHDAY"
F22         "select S.BED_TYPE, S.DATE_ENTER, S.DATE_LEAVE_OUT, S.HELPKIND, P.BIRTHDAY from STACIONAR S join PATIENT P on P.IDP = S.IDP where S.HELPKIND = :P_HelpKind and (S.DATE_ENTER < :P_Dat1 and (S.DATE_LEAVE_OUT is null or S.DATE_LEAVE_OUT >= :P_Dat1)) "
G22         "select S.BED_TYPE, S.DATE_ENTER, S.DATE_LEAVE_OUT, S.HELPKIND, P.BIRTHDAY from STACIONAR S join PATIENT P on P.IDP = S.IDP where S.HELPKIND = :P_HelpKind and (S.DATE_ENTER >= :P_Dat1 and S.DATE_ENTER < :P_Dat2) "
H22         "select S.BED_TYPE, S.DATE_ENTER, S.DATE_LEAVE_OUT, S.HELPKIND, P.BIRTHDAY from STACIONAR S join PATIENT P on P.IDP = S.IDP where S.HELPKIND = :P_HelpKind and (S.DATE_ENTER >= :P_Dat1 and S.DATE_ENTER < :P_Dat2) "
H31         0
H32         17
I22         "select S.BED_TYPE, S.DATE_ENTER, S.DATE_LEAVE_OUT, S.HELPKIND, P.BIRTHDAY from STACIONAR S join PATIENT P on P.IDP = S.IDP where S.HELPKIND = :P_HelpKind and (S.DATE_LEAVE_OUT >= :P_Dat1 and S.DATE_LEAVE_OUT < :P_Dat2) "
J22         "select S.BED_TYPE, S.DATE_ENTER, S.DATE_LEAVE_OUT, S.HELPKIND, P.BIRTHDAY from STACIONAR S join PATIENT P on P.IDP = S.IDP where S.HELPKIND = :P_HelpKind and (S.DATE_ENTER < :P_Dat2 and (S.DATE_LEAVE_OUT is null or S.DATE_LEAVE_OUT >= :P_Dat2)) "
K22         "select S.BED_TYPE, S.DATE_ENTER, S.DATE_LEAVE_OUT, S.HELPKIND, P.BIRTHDAY from STACIONAR S join PATIENT P on P.IDP = S.IDP where S.HELPKIND = :P_HelpKind and (S.DATE_ENTER < :P_Dat2 and (S.DATE_LEAVE_OUT is null or S.DATE_LEAVE_OUT >= :P_Dat1)) "
K37         "bed_days"
L38         =IF(I38=0,0,K38/I38) | format=0.0

width       B 36
width       C 6
width       D:E 2
width       F:L 11
hidecol     D:E
B97:L97     "Сведения о движении больных и коечного фонда" | merge bold size=12 center
B98:L98     =IF(B21="","","за период "&B21) | merge center
B99:L99     =""&C21 | merge center
B100        "Профиль коек"
C100        "Код"
F100        "Состояло на начало периода"
G100        "Поступило"
H100        "из них детей 0-17 лет"
I100        "Выбыло"
J100        "Состоит на конец периода"
K100        "Проведено койко-дней"
L100        "Средняя длительность пребывания"
B101        "1"
C101        "2"
F101        "3"
G101        "4"
H101        "5"
I101        "6"
J101        "7"
K101        "8"
L101        "9"
height      100 54
style       B100:L100 bold center middle wrap grid
style       B101:L101 center grid size=8
