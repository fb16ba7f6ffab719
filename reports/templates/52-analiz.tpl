# The results of a patient's analysis, named by an analysis's OUTFORM. Its
# code begins with "АН", so its text begins at row 11: the results window
# clears B11:F90 (values only) and writes the head block into rows 11 to 19,
# the column captions into row 20 and one parameter a row from row 21
# (name, unit, result, norm in B to E), printed as written. Rows 10 to 90
# are shown; row 10 holds the title above them, the title and head rows
# under them are not used and stay hidden.
code        АНАЛИЗ
name        Результаты лабораторного исследования
collection  Бланки документов
layout      1 1
page        portrait 1.5 1 1 1
scale       80

show        10:90
hide        99:100
height      10 24
height      11:19 14
height      20 28
height      21:90 11.5

width       B 34
width       C 18
width       D 13
width       E 16
width       F 12

B10:F10     "Результаты лабораторного исследования" | merge bold size=14 center middle
style       B11:B19 bold
style       E11 bold
style       E13 bold
style       D17 bold
style       C11 left format=dd.mm.yyyy
style       F11 left
style       F13 left
style       E17 left
style       B20:E20 bold center middle wrap grid
style       B21:E90 grid
style       C21:C90 center
style       D21:D90 bold center
