# The certificate, also the consent form: the patient block (kind 8 of the
# document print, with the consent date in G22, or the report-table
# window's fill with the address parts).
code        Справка
name        Справка
collection  Бланки документов
layout      1 27
page        portrait 0.8 0.8 1 1
scale       80

B99:L99     "Справка" | merge bold size=12 center
include     patient.inc
include     address.inc
