# The certificate of incapacity for work, filled by the sick-leave print in
# rows 22 to 56 (columns B to L). A date group is four cells from the
# first: the date, the day, the month word and the year; the form shows
# the date and, beside it, "day month year г.". "V" marks print as written
# in small boxes; the codes print one character a box (MID of their cell).
# The print clears rows 21 to 75 first, so the data area holds nothing
# else.
code        Больничный
name        Листок нетрудоспособности
collection  Бланки документов
layout      2 34
page        portrait 0.8 0.8 1 1
scale       80
width       B 28
width       C:N 7.5

B98:N98     "Листок нетрудоспособности" | merge bold size=12 center
B99:N99     =IF(B23="","","выдан "&B23&" ("&C23&" "&D23&" "&E23&" г.)") | merge center

B100        "Первичный:"
C100        =""&B30 | center box
D100:E100   "Дубликат:" | merge right
F100        =""&D30 | center box
G100:I100   "Продолжение листка №" | merge right
J100:L100   =""&B31 | merge left
B101        "Медицинская организация:"
C101:N101   =""&B32 | merge
B102        "Адрес МО:"
C102:N102   =""&B33 | merge
B103        "ОГРН МО:"
C103:F103   =""&F31 | merge left
G103:I103   "Дата печати:" | merge right
J103:L103   =""&B22 | merge left

B104        "Ф. И. О.:"
C104:N104   =""&B24 | merge bold
B105        "Фамилия:"
C105:E105   =""&B27 | merge
F105        "Имя:"
G105:I105   =""&B28 | merge
J105:K105   "Отчество:" | merge right
L105:N105   =""&B29 | merge
B106        "Дата рождения:"
C106:D106   =""&B26 | merge left
E106        "Пол:"
F106        =""&B25 | center box

B107        "Причина нетрудосп.:"
C107        =MID(B34,1,1) | center box
D107        =MID(B34,2,1) | center box
E107:G107   =""&H34 | merge left
H107:I107   "доп. код:" | merge right
J107        =MID(D34,1,1) | center box
K107        =MID(D34,2,1) | center box
L107        =MID(D34,3,1) | center box
B108        "Код изменения:"
C108        =MID(F34,1,1) | center box
D108        =MID(F34,2,1) | center box

B109        "Основное место работы:"
C109        =""&B35 | center box
D109:F109   "По совместительству:" | merge right
G109        =""&D35 | center box
H109:J109   "№ листка по осн. месту:" | merge right
K109:N109   =""&B36 | merge left
B110:F110   "Состоит на учете в службе занятости:" | merge
G110        =""&B37 | center box
B111        "Место работы:"
C111:N111   =""&B38 | merge

B112        "Санаторий: с"
C112:D112   =""&B39 | merge left
E112:H112   =IF(B39="","",C39&" "&D39&" "&E39&" г.") | merge left
I112        "по"
J112:K112   =""&F39 | merge left
L112:N112   =IF(F39="","",G39&" "&H39&" "&I39&" г.") | merge left
B113        "№ путевки:"
C113:E113   =""&B40 | merge left
F113:H113   "ОГРН санатория:" | merge right
I113:N113   =""&F40 | merge left

B114        "По уходу: возраст, лет"
C114        =MID(B41,1,1) | center box
D114        =MID(B41,2,1) | center box
E114        "мес."
F114        =MID(F41,1,1) | center box
G114        =MID(F41,2,1) | center box
H114:I114   "родство:" | merge right
J114        =MID(J41,1,1) | center box
K114        =MID(J41,2,1) | center box
B115        "Ф. И. О. члена семьи:"
C115:N115   =""&B42 | merge
B116:H116   "Поставлена на учет в ранние сроки беременности:" | merge
I116        =""&B43 | center box

B117        "Нарушение режима:"
C117        =MID(B44,1,1) | center box
D117        =MID(B44,2,1) | center box
E117:F117   "дата:" | merge right
G117:H117   =""&F44 | merge left

B118        "Стационар: с"
C118:D118   =""&B45 | merge left
E118:H118   =IF(B45="","",C45&" "&D45&" "&E45&" г.") | merge left
I118        "по"
J118:K118   =""&F45 | merge left
L118:N118   =IF(F45="","",G45&" "&H45&" "&I45&" г.") | merge left

B119        "Направлен в бюро МСЭ:"
C119:D119   =""&B46 | merge left
E119:G119   "Документы зарег.:" | merge right
H119:I119   =""&F46 | merge left
J119:K119   "Освидетельств.:" | merge right
L119:M119   =""&J46 | merge left
B120:F120   "Установлена группа инвалидности:" | merge
G120        =""&L46 | center box

B121        "Освобождение от работы"
B122        "с"
C122:D122   =""&B47 | merge left
E122:H122   =IF(B47="","",C47&" "&D47&" "&E47&" г.") | merge left
I122        "по"
J122:K122   =""&F47 | merge left
L122:N122   =IF(F47="","",G47&" "&H47&" "&I47&" г.") | merge left
B123        "по (число прописью):"
C123:H123   =""&J47 | merge
B124        "Должность врача:"
C124:N124   =""&B48 | merge
B125        "Врач:"
C125:N125   =""&B49 | merge

B126        "Приступить к работе:"
C126:D126   =""&B50 | merge left
B127        "Иное:"
C127        =MID(B51,1,1) | center box
D127        =MID(B51,2,1) | center box
E127:F127   "дата:" | merge right
G127:H127   =""&B52 | merge left
B128        "Выдан листок (продолжение) №"
C128:F128   =""&B53 | merge left
B129        "Мед. карта (история болезни) №"
C129:F129   =""&B54 | merge left
B130        "Председатель ВК, должность:"
C130:N130   =""&B55 | merge
B131        "Председатель ВК:"
C131:N131   =""&B56 | merge

B133        "Подпись врача:"
C133:F133   | line
H133:I133   "Печать МО" | merge
