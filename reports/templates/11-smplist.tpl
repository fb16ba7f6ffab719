# The emergency call card (modelled on form 110/у), filled by the calls
# window's print: the user (B21 login, B22 name), the patient of the list
# and the clinic in column G of rows 21 to 48 (T30 the district), the call
# as the panel shows it in rows 50 to 64: G50 the date and J50 the number,
# row 51 the eight times in G, I, K, M, O, Q, S, U and the total in W,
# then the texts of G52 to G64 with I53, J54, N54, J55, L55 and J56 beside
# them. The print clears B21:J89 only, so nothing else of the data area
# holds a value.
code        СМПлист
name        Карта вызова скорой медицинской помощи
collection  Бланки документов
layout      2 31
page        portrait 0.8 0.8 1 1
scale       80
width       B 18
width       C:L 10
height      103 24
# The data area reaches column W (the times of row 51); only B to L print.
hidecol     M:W

B98:L98     "Карта вызова скорой медицинской помощи" | merge bold size=12 center
B99:L99     "(учетная форма № 110/у)" | merge center

B100        "Мед. организация:"
C100:L100   =""&G41 | merge
B101        "Адрес МО:"
C101:H101   =""&G43 | merge
I101        "ОГРН:"
J101:L101   =""&G44 | merge left
B102        "Карта вызова №"
C102:D102   =""&J50 | merge left bold
E102        "Дата:"
F102:G102   =""&G50 | merge left
H102:I102   "Мед. карта №:" | merge
J102:L102   =""&G21 | merge left

B103:B104   "Время:" | merge top
C103        "приема вызова" | wrap center size=8 box
D103        "передачи бригаде" | wrap center size=8 box
E103        "выезда" | wrap center size=8 box
F103        "прибытия на вызов" | wrap center size=8 box
G103        "начала транспорт." | wrap center size=8 box
H103        "прибытия в МО" | wrap center size=8 box
I103        "окончания вызова" | wrap center size=8 box
J103        "возвращения" | wrap center size=8 box
K103        "затрачено" | wrap center size=8 box
C104        =""&G51 | center box
D104        =""&I51 | center box
E104        =""&K51 | center box
F104        =""&M51 | center box
G104        =""&O51 | center box
H104        =""&Q51 | center box
I104        =""&S51 | center box
J104        =""&U51 | center box
K104        =""&W51 | center box

B105        "Адрес вызова:"
C105:L105   =""&G52 | merge
B106        "Пациент:"
C106:H106   =""&G24 | merge bold
I106        "Пол:"
J106:L106   =""&G25 | merge left
B107        "Фамилия:"
C107:D107   =""&G45 | merge
E107        "Имя:"
F107:G107   =""&G46 | merge
H107        "Отчество:"
I107:J107   =""&G47 | merge
K107        "Возраст:"
L107        =""&G30 | left
B108        "Дата рождения:"
C108:D108   =""&G26 | merge left
E108        "Телефон:"
F108:G108   =""&G48 | merge left
H108        "Участок:"
I108        =""&T30 | left
J108        "Местность:"
K108:L108   =""&G29 | merge
B109        "Документ:"
C109:L109   =""&G27 | merge
B110        "Адрес:"
C110:L110   =""&G28 | merge
B111        "Полис:"
C111        =""&G23
D111        "серия"
E111        =""&G31 | left
F111        "номер"
G111:H111   =""&G32 | merge left
I111        "СМО:"
J111:L111   =""&G33 | merge left
B112        "СНИЛС:"
C112:D112   =""&G42 | merge left
E112:F112   "Код пациента:" | merge
G112:H112   =""&G34 | merge left
I112:J112   "Флюорография:" | merge
K112:L112   =""&G39 | merge left
B113        "Соц. статус:"
C113:F113   =""&G35 | merge
G113        "Льгота:"
H113        =""&G37 | left
I113:J113   "Инвалидность:" | merge
K113:L113   =""&G38 | merge left
B114        "Место работы:"
C114:H114   =""&G36 | merge
I114:J114   "Группа риска:" | merge
K114:L114   =""&G40 | merge left

B116        "Повод к вызову:"
C116:G116   =""&G53 | merge
H116        "Вызов:"
I116:L116   =""&I53 | merge
B117        "Вызов принят:"
C117:F117   =""&G54 | merge
G117:I117   "Алкогольное опьянение:" | merge
J117        =""&J54 | left
B118        "Причина опоздания:"
C118:L118   =""&N54 | merge
B119        "Состав бригады:"
C119:L119   =""&G55 | merge
B120        "Место вызова:"
C120:F120   =""&J55 | merge
G120:H120   "Вид травмы:" | merge
I120:L120   =""&L55 | merge
B121        "Диагноз (МКБ-10):"
C121        =""&G56 | bold left
D121:L121   =""&J56 | merge
B122        "Осложнения:"
C122:L122   =""&G57 | merge
B123        "Оказанная помощь:"
C123:L123   =""&G58 | merge
B124        "Результат СМП:"
C124:L124   =""&G59 | merge
B125        "Назначения:"
C125:L125   =""&G60 | merge
B126        "Транспортировка:"
C126:L126   =""&G61 | merge
B127        "Результат вызова:"
C127:L127   =""&G62 | merge
B128        "Доставлен в:"
C128:L128   =""&G63 | merge
B129        "Врач (фельдшер):"
C129:H129   =""&G64 | merge

B130        "Карту заполнил:"
C130:F130   =""&B22 | merge
G130:H130   "Пользователь:" | merge
I130:J130   =""&B21 | merge left
K130        "Дата:"
L130        =""&G22 | left
