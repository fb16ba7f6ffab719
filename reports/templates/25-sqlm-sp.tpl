# The list of persons due for dispanserisation: filled by the list dialog
# (B50 "SP") through the field map of row 31 ("npp" in row 32 numbers the
# rows), written to the insurer's XML file from the columns that file reads
# (3 to 15). Column 16 keeps the patient's key for the stage fill, which
# writes the stage and dates of this year's card into T, U and V. B22..B29,
# B40, C50 and D50 stay empty: the dialog builds the statement and keeps
# the list's date and number there.
code        SQLM
name        Список на диспансеризацию
collection  Списки и отчеты
layout      1 1
page        landscape 1 1 1.5 1.5

B50         "SP"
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
L31         "IS_MI"
M31         "WORK_CONDITION5"
N31         "WORK_CONDITION4"
P31         "IDP"

width       B 5
width       C:E 14
width       F 5
width       G 11
width       H:J 14
width       K 12
width       L:O 8
width       P 9
width       Q:S 2
width       T:V 11
B99:V99     "Список на диспансеризацию" | merge bold size=12 center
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
L100        "Тип ДД"
M100        "Квартал"
N100        "Месяц"
O100        "Подпериод"
P100        "Код пациента"
T100        "Этап ДД"
U100        "Начало ДД"
V100        "Окончание ДД"
style       B100:V100 bold center middle wrap grid
style       B101:V101 grid
style       G101 format=dd.mm.yyyy
