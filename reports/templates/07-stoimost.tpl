# The certificate of the cost of treatment. Its callers clear rows 21 to 75
# (values and formats) and write the form's own cells: B104, I107, C109,
# C111, E111, B116, H116 (a number) and B117 to B120.
code        Стоимость
name        Справка о стоимости лечения
collection  Бланки документов
layout      1 21
page        portrait 1.5 1 1.5 1.5
scale       80
width       B 14
width       C:L 8

B99:L99     "Справка о стоимости лечения" | merge bold size=12 center
B103        "Медицинская организация:"
B104:L104   | merge
G107:H107   "Дата выдачи:" | merge right
I107:J107   | merge
B109        "Пациент:"
C109:L109   | merge left
B111        "Период: с" | right
C111        | left
D111        "по" | center
E111:F111   | merge left
B115:G115   "Вид медицинской помощи" | merge bold center grid
H115:I115   "Стоимость, руб." | merge bold center grid
B116:G116   | merge wrap grid
H116:I116   | merge right grid format=0.00
B117:G117   | merge
B118:G118   | merge
B119:G119   | merge
B120:G120   | merge
