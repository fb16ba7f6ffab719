# The extract of a patient's dispensary rows with a privilege: the patient
# head (dispensary.inc) and up to seven rows written into rows 50 to 56:
# column 3 the privilege code, 4 and 5 the date of taking under
# observation (shown once), 6 the date of removal, 8 the privilege's name.
code        Выписка
name        Выписка по диспансерному учету
collection  Бланки документов
layout      1 32
page        portrait 0.8 0.8 1 1
scale       80

B99:H99     "Выписка из карты диспансерного наблюдения" | merge bold size=12 center
include     dispensary.inc

B119:H119   "Льготы по диспансерному учету" | merge bold center
B120        "Код льготы"
C120:D120   "Взят на учет" | merge
E120:F120   "Снят с учета" | merge
G120:H120   "Наименование льготы" | merge
style       B120:H120 bold center middle grid
B121:B127   fill =""&C50 | center
C121:C127   fill =""&D50
E121:E127   fill =""&F50
G121:G127   fill =""&H50
style       C121:D121 merge
style       C122:D122 merge
style       C123:D123 merge
style       C124:D124 merge
style       C125:D125 merge
style       C126:D126 merge
style       C127:D127 merge
style       E121:F121 merge
style       E122:F122 merge
style       E123:F123 merge
style       E124:F124 merge
style       E125:F125 merge
style       E126:F126 merge
style       E127:F127 merge
style       G121:H121 merge
style       G122:H122 merge
style       G123:H123 merge
style       G124:H124 merge
style       G125:H125 merge
style       G126:H126 merge
style       G127:H127 merge
style       C121:F127 center
style       B121:H127 grid

B130        "Подпись врача:"
C130:D130   | line
F130:G130   "М.П." | merge
B131        "Дата выдачи:"
C131:D131   | line
