# Morbidity by cases (ZBLN): a diagnosis with result 5 counts only in a
# column whose row 33 holds "5".
code        ZBLN
name        Заболеваемость по случаям
collection  Статистические формы
layout      3 2
page        landscape 1 1 1.5 1.5
scale       90
B97:K97     "Заболеваемость по случаям" | merge bold size=12 center
include     zbln.inc
