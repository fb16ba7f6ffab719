# The list of persons under dispensary observation: filled by the list
# dialog (B50 "DN") through the field map of row 31 with the dialog's
# default statement (B22..B29 empty); the doctor's SNILS goes into the
# column after KODVR. Written to the insurer's XML file from the columns
# that file reads. B40, C50 and D50 stay empty.
code        SQLM
name        Список диспансерного наблюдения
collection  Списки и отчеты
layout      1 1
page        landscape 1 1 1.5 1.5

B50         "DN"
B31         "N"
B32         "npp"
C31         "LAST_NAME"
D31         "FIRST_NAME"
E31         "MIDDLE_NAME"
F31         "GENDER"
G31         "BIRTHDAY"
H31         "POLICY_NUM"
I31         "POLICY_SERIA"
J31         "ENP"
K31         "TEL"
L31         "MKB"
M31         "KODVR"
O31         "DATE_BEGIN"
P31         "DATE_LAST"
Q31         "DATE_NEXT"

width       B 5
width       C:E 14
width       F 5
width       G 11
width       H:J 14
width       K 12
width       L:M 8
width       N 14
width       O:Q 11
B99:Q99     "Список диспансерного наблюдения" | merge bold size=12 center
B100        "№"
C100        "Фамилия"
D100        "Имя"
E100        "Отчество"
F100        "Пол"
G100        "Дата рождения"
H100        "Номер полиса"
I100        "Серия полиса"
J100        "ЕНП"
K100        "Телефон"
L100        "Диагноз"
M100        "Код врача"
N100        "СНИЛС врача"
O100        "Дата постановки"
P100        "Последнее посещение"
Q100        "Следующее посещение"
style       B100:Q100 bold center middle wrap grid
style       B101:Q101 grid
style       G101 format=dd.mm.yyyy
style       O101:Q101 format=dd.mm.yyyy
