# The discharge statistics card (modelled on form 066/у), printed from the
# stay card ("Печать формы 66") with the same cells as "форма003".
code        форма66
name        Статистическая карта выбывшего из стационара (форма 066/у)
collection  Бланки документов
layout      2 54
include     staycard.inc

B98:I98     "Статистическая карта выбывшего из стационара" | merge bold size=11 center
B99:I99     "(форма № 066/у)" | merge center
