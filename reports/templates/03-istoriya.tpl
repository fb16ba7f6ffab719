# The visit history: the patient block in the head, the captions of the
# list in the last head row and one formatted model body row; the visit
# editor writes one visit a row from the first body row, columns B to H.
code        История
name        История посещений
collection  Бланки документов
layout      1 28
page        landscape 0.8 0.8 1 1
scale       80

B99:L99     "История посещений" | merge bold size=12 center
include     patient.inc
width       D 30
width       F 16
width       G 18
width       H 16

B127        "Дата"
C127        "МКБ"
D127        "Диагноз"
E127        "Дисп. учёт"
F127        "Специальность"
G127        "Врач"
H127        "Результат"
height      127 26
style       B127:H127 bold center middle wrap grid
style       B128:H128 left grid
