# Morbidity by cases (ZBLM): the same table as ZBLN, counting every
# diagnosis wherever its filters match.
code        ZBLM
name        Заболеваемость по случаям (все исходы)
collection  Статистические формы
layout      3 2
page        landscape 1 1 1.5 1.5
scale       90
B97:K97     "Заболеваемость по случаям, все исходы" | merge bold size=12 center
include     zbln.inc
