# Care of foreign citizens by country: "СМП" in B21 chooses the kind of
# care; the fill writes one line a group from the first body row.
code        STRN
name        Иностранные граждане: скорая медицинская помощь
collection  Списки и отчеты
layout      1 1
page        landscape 1 1 1.5 1.5

B21         "СМП"
width       B 6
width       C 24
width       D:E 18
width       F:I 14
B100        "№"
C100        "Страна"
D100        "Вид оплаты"
E100        "Форма помощи"
F100        "Вызовов"
G100        "Стоимость"
B99:G99     "Иностранные граждане: скорая медицинская помощь" | merge bold size=12 center
style       B100:G100 bold center middle wrap grid
style       B101:G101 grid
