# The service: the patient block and the services block of the services
# window (E71..G78).
code        Услуга
name        Услуга
collection  Бланки документов
layout      1 35
page        portrait 0.8 0.8 1 1
scale       80

B99:L99     "Услуга" | merge bold size=12 center
include     patient.inc

B126:L126   "Услуга" | merge bold
B127        "Период:"
C127        "с"
D127:E127   =""&E71 | merge
F127        "по"
G127:H127   =""&G71 | merge
B128        "Врач:"
C128:D128   =""&E72 | merge left
E128:L128   =""&G72 | merge
B129        "МО:"
C129:L129   =""&E73 | merge
B130        "Отделение:"
C130:L130   =""&E74 | merge
B131        "Диагноз:"
C131:D131   =""&E75 | merge
E131:L131   =""&G75 | merge
B132        "Услуга:"
C132:D132   =""&E76 | merge
E132:L132   =""&G76 | merge
B133        "Количество:"
C133:D133   =""&E77 | merge left
E133:F133   "Сумма:" | merge
G133:H133   =""&G77 | merge left
B134        "Направление №:"
C134:D134   =""&E78 | merge left
E134:F134   "от" | merge
G134:H134   =""&G78 | merge
