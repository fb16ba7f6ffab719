# The patients of a district, work place or work kind (SQLN): the selection
# dialog appends its filters as bound conditions to the patient query (B22,
# lower-case "where", so they follow with " and ("), writes one row a
# patient from row 101 (its formats the model) by the field names of row 31,
# the running number where row 32 says "npp" (B31 names no field, so the
# number stays) and, after an empty row,
# "ИТОГО" in column C with the sums of the "sum" columns (I: one a patient).
# Rows 36 to 38 receive the filters' labels and names, which the title shows.
code        SQLN
name        Список пациентов участка
collection  Списки и отчеты
layout      4 1
page        landscape 1 1 1.5 1.5
scale       90

B22         "select P.IDP, P.LAST_NAME, P.FIRST_NAME, P.MIDDLE_NAME, P.BIRTHDAY, P.FULL_ADDRESS, P.POLICY_SERIA, P.POLICY_NUM, 1 as CNT "
B23         "from PATIENT P where P.DATE_DELETE is null and P.IS_DEAD = 0"
B31         "N"
B32         "npp"
C31         "LAST_NAME"
D31         "FIRST_NAME"
E31         "MIDDLE_NAME"
F31         "BIRTHDAY"
G31         "FULL_ADDRESS"
H31         "POLICY_NUM"
I31         "CNT"
I32         "sum"

width       B 5
width       C:E 15
width       F 11
width       G 40
width       H 16
width       I 7

B96:I96     "Список пациентов" | merge bold size=12 center
B97:I97     =IF(C21="","","за период с "&C21&" по "&D21) | merge center
B98:I98     =TRIM(B38&" "&C38) | merge center
B99:I99     =TRIM(B36&" "&C36&"  "&B37&" "&C37) | merge center

B100        "№"
C100        "Фамилия"
D100        "Имя"
E100        "Отчество"
F100        "Дата рождения"
G100        "Адрес"
H100        "Полис"
I100        "Кол-во"
height      100 28
style       B100:I100 bold center middle wrap grid
style       B101:I101 grid
style       B101 center
style       F101 center format=dd.mm.yyyy
style       I101 center
