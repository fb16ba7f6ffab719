# Care of foreign citizens by country: "ДС" in B21 chooses the kind of
# care; the fill writes one line a group from the first body row.
code        STRN
name        Иностранные граждане: дневной стационар
collection  Списки и отчеты
layout      1 1
page        landscape 1 1 1.5 1.5

B21         "ДС"
width       B 6
width       C 24
width       D:E 18
width       F:I 14
B100        "№"
C100        "Страна"
D100        "Вид оплаты"
E100        "Профиль койки"
F100        "Пациентов"
G100        "Госпитализаций"
H100        "Койко-дней"
I100        "Стоимость"
B99:I99     "Иностранные граждане: дневной стационар" | merge bold size=12 center
style       B100:I100 bold center middle wrap grid
style       B101:I101 grid
