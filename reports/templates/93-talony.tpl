# The batch coupons (ТАЛОНЫ): the passport dialog fills one visit of the
# chosen doctor at a time into the data area and prints the table sheet,
# a coupon a page. The patient block and the visit's body are those of
# "Талон"; the visit's head names the doctor (E48 code, H48 name) and the
# place of service (E49, H49), and rows 146 to 148 show the sick-leave
# certificate (rows 78 to 80). Row 81 repeats the certificate's series and
# number and is not shown again. G22 stays blank: the dialog's own query
# (the doctor's visits of the period) runs.
code        ТАЛОНЫ
name        Талоны амбулаторного пациента (пачка)
collection  Паспорт участка и аптека
layout      1 49
page        portrait 0.8 0.8 1 1
scale       80

B99:L99     "Талон амбулаторного пациента" | merge bold size=12 center
include     patient.inc

B126:L126   "Посещение" | merge bold
B127        "Врач:"
C127:D127   =""&E48 | merge left
E127:L127   =""&H48 | merge
B128        "Место обсл.:"
C128:D128   =""&E49 | merge left
E128:L128   =""&H49 | merge
B129        "Неотложная:"
C129        =""&G29 | left
B131        "Результат:"
C131        =""&G26 | left
D131:L131   =""&H26 | merge

include     visitbody.inc

B146:L146   "Листок нетрудоспособности" | merge bold
B147        "Открыт:"
C147:D147   =""&B78 | merge left
E147        "Закрыт:"
F147:G147   =""&E78 | merge left
H147        "Серия:"
I147        =""&B79 | left
J147        "Номер:"
K147:L147   =""&E79 | merge left
B148        "Причина:"
C148:F148   =""&B80 | merge left
G148:H148   =IF(E80="","","Уход за:") | merge
I148:J148   =""&E80 | merge left
K148        =IF(G80="","","возраст:")
L148        =""&G80 | left
