# The new patients of the insured-population refresh. The refresh writes
# the title into B99 and the headings into the head row, columns B to G,
# then one patient a row below it.
code        Temp
name        Новые пациенты
collection  Списки и отчеты
layout      1 1
page        portrait 1.5 1 1.5 1.5

width       B 22
width       C:G 14
style       B99:G99 bold size=12
style       B100:G100 bold center middle wrap grid
