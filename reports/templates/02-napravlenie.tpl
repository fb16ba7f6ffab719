# The referral: the patient block and the visit block of the visit it is
# printed from.
code        Направление
name        Направление
collection  Бланки документов
layout      1 46
page        portrait 0.8 0.8 1 1
scale       80

B99:L99     "Направление" | merge bold size=12 center
include     patient.inc
include     visit.inc
