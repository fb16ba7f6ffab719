# The outpatient coupon: the patient block of every print, the visit block
# (a visit, a referral or a one-day hospital stay) and the doctor-category
# mark in L116; the report-table window's fill of the same form writes
# column E of rows 21 to 70.
code        Талон
name        Талон амбулаторного пациента
collection  Бланки документов
layout      1 46
page        portrait 0.8 0.8 1 1
scale       80

B99:L99     "Талон амбулаторного пациента" | merge bold size=12 center
include     patient.inc
include     visit.inc
