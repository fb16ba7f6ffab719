# The coupon-referral: the patient block of every print and the referral
# block the document print writes into row 71 and 72, columns E and F: the
# schedule's day, the element's caption, the start and the end of the slot
# (times as "h:mm:ss"), or the home-call journal's call date and district
# label with two empty cells. Times print as hh:mm.
code        Талон2
name        Талон-направление
collection  Бланки документов
layout      1 31
page        portrait 0.8 0.8 1 1
scale       80

B99:L99     "Талон-направление" | merge bold size=12 center
include     patient.inc

B127:L127   "Направление на приём" | merge bold
B128        "Дата:"
C128        =""&E71 | left bold
D128:F128   "Специалист, участок:" | merge right
G128:L128   =""&F71 | merge bold
B129        "Время:"
C129:D129   =IF(LEN(E72)=7,"0"&LEFT(E72,4),LEFT(E72,5)) | merge left bold
E129        =IF(F72="",""," - ")
F129:G129   =IF(LEN(F72)=7,"0"&LEFT(F72,4),LEFT(F72,5)) | merge left bold
