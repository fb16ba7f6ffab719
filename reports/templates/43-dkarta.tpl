# The control card of one dispensary row: the patient head
# (dispensary.inc) and the row's cells written into rows 50 to 54: the
# privilege code and name (C50, H50), the dates of the last examination,
# taking under observation, removal and next examination (D50 to G50), the
# diagnosis with its name (C51, D51), the doctor's speciality and name
# (C52, D52), the reason of removal as its number (C53), the entry date
# (C54).
code        Д_карта
name        Контрольная карта диспансерного наблюдения
collection  Бланки документов
layout      1 30
page        portrait 0.8 0.8 1 1
scale       80

B99:H99     "Контрольная карта диспансерного наблюдения" | merge bold size=12 center
include     dispensary.inc

B119:H119   "Диспансерное наблюдение" | merge bold center
B120        "Диагноз (МКБ-10):"
C120        =""&C51 | bold left
D120:H120   =""&D51 | merge
B121        "Взят на учет:"
C121:D121   =""&E50 | merge left
F121:G121   "Снят с учета:" | merge
H121        =""&F50 | left
B122        "Последний осмотр:"
C122:D122   =""&D50 | merge left
F122:G122   "Следующий осмотр:" | merge
H122        =""&G50 | left
B123        "Причина снятия (номер):"
C123:D123   =""&C53 | merge left
B124        "Льгота:"
C124        =""&C50 | left
D124:H124   =""&H50 | merge
B125        "Специальность врача:"
C125:H125   =""&C52 | merge
B126        "Врач:"
C126:H126   =""&D52 | merge
B127        "Дата ввода:"
C127:D127   =""&C54 | merge left

B129        "Подпись врача:"
C129:D129   | line
