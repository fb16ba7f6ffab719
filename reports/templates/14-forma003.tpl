# The inpatient's medical record (modelled on form 003/у), printed from the
# stay card ("Печать формы 003"): the case record of staycard.inc.
code        форма003
name        Медицинская карта стационарного больного (форма 003/у)
collection  Бланки документов
layout      2 54
include     staycard.inc

B98:I98     "Медицинская карта пациента, получающего медицинскую помощь в стационарных условиях" | merge bold size=11 center wrap
B99:I99     "(форма № 003/у)" | merge center
height      98 28
