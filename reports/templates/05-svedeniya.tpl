# Information on the patient: the patient block (kind 2 of the document
# print, or the report-table window's fill with the address parts).
code        Сведения
name        Сведения о пациенте
collection  Бланки документов
layout      1 27
page        portrait 0.8 0.8 1 1
scale       80

B99:L99     "Сведения о пациенте" | merge bold size=12 center
include     patient.inc
include     address.inc
