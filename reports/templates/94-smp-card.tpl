# The ambulance call card: the examination-protocol template of speciality
# 900 that a call without a stored card opens in the protocol editor. The
# editor's conventions: four side columns (A to C hidden, D shown), the
# counts in A1, rows 1 to 90 hidden with the patient header in rows 21 to 47.
# Rows 91 to 213 are shown: the call-card cells the editor writes, each with
# the caption the call window gives its value (the patient's values with
# plain labels); the rows no value uses stay free for the doctor's text.
# Not a report table: it goes into the main database's document templates
# (DH_PATTERNS), not into the report tables.
name        Карта вызова СМП
speciality  900
layout      9 1
page        portrait 1 1 1 1
scale       80
hidecol     A:C
width       D:V 4.6

# Header: the clinic's full name and address.
D95:V95     | merge bold center
D97:V97     | merge center
D100:M100   "КАРТА ВЫЗОВА СКОРОЙ МЕДИЦИНСКОЙ ПОМОЩИ" | merge bold
N100:R100   "Номер вызова" | merge right
S100:V100   | merge bold left
R101:T101   "Дата вызова" | merge right
U101:V101   | merge left

# The eight times, each under its caption, and the time spent.
D109        "Вызов" | size=7 center
F109        "Передача" | size=7 center
H109        "Выезд" | size=7 center
J109        "Прибытие" | size=7 center
L109        "Нач.трансп." | size=7 center
N109        "Приб.в МО" | size=7 center
P109        "Завершение" | size=7 center
R109        "Станция" | size=7 center
U109:V109   "Затрачено" | merge size=7 center
style       D110 center box
style       F110 center box
style       H110 center box
style       J110 center box
style       L110 center box
style       N110 center box
style       P110 center box
style       R110 center box
U110:V110   | merge center box

D111:F111   "Адрес вызова" | merge
G111:V111   | merge line
D112:H112   "Фамилия" | merge
I112:N112   | merge line
O112:Q112   "Имя" | merge right
R112:V112   | merge line
D113:H113   "Отчество" | merge
I113:N113   | merge line
O113:R113   "Возраст больного" | merge right
S113:V113   | merge line
D114:G114   "Пол" | merge
H114:I114   | merge line
J114:L114   "Место работы" | merge right
M114:V114   | merge line
L115:O115   "Документ" | merge right
P115:V115   | merge line
D116:F116   "Кто вызвал" | merge
G116:V116   | merge line
D118:G118   "Адрес" | merge
H118:P118   | merge line
Q118:T118   "Соц. статус" | merge right
U118:V118   | merge line
D119:G119   "Повод" | merge
H119:M119   | merge line
N119:O119   "Вызов" | merge right
P119:V119   | merge line
D120:K120   "Место получения" | merge
L120:R120   | merge line
S120:U120   "Пьяный" | merge right
V120        | line
D121:I121   "Причина выезда с опозданием" | merge
J121:V121   | merge line
D122:H122   "Состав бригады" | merge
I122:V122   | merge line
D123:F123   "Место вызова" | merge
G123:O123   | merge line
P123:S123   "Вид травмы" | merge right
T123:V123   | merge line

D169:E169   "Диагноз" | merge
F169:R169   | merge line
S169:U169   "Код МКБ" | merge right
V169        | line
D170:G170   "Осложнения" | merge
H170:V170   | merge line
D172:J172   "Оказанная помощь, куда направлен" | merge
K172:V172   | merge line wrap

D206:L206   "Результат СМП" | merge
M206:V206   | merge line
D207:H207   "Предписание" | merge
I207:V207   | merge line
D208:L208   "Доставка в авто" | merge
M208:V208   | merge line
D209:G209   "Результат выезда" | merge
H209:V209   | merge line
D210:G210   "Километраж" | merge
H210:J210   | merge line
D213:L213   "Врач" | merge
M213:V213   | merge line
