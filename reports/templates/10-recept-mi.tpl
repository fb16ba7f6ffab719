# The prescription of medical products (the first print command when the
# drug's Russian name holds "Изделия"): the prescription form without
# barcode places, full names in E23 and E35, the privilege-group texts in
# column B (2) on the left and AP (42) on the counterfoil.
code        1МИ
name        Рецепт на медицинские изделия
collection  Бланки документов
include     receptform.inc

Q30         112
R30         2
S30         113
T30         2

B91:AE91    "Рецепт на медицинские изделия" | merge bold size=11 center
AG91:BJ91   "Корешок рецепта" | merge bold size=11 center

B112:P112   "федеральный бюджет" | merge
B113:P113   "бюджет субъекта РФ" | merge
