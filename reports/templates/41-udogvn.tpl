# The in-depth and the reproductive-health dispanserisation cards. Both
# prints write the head of rows 22 to 33 (as "ДОГВН"), the therapist's date
# and flag into B34/C34 and the results into rows 45 to 51; the in-depth
# print writes its examinations into rows 35 to 44, the reproductive one
# its examinations into rows 52 to 64: date in column 2, deviation flag in
# column 3, the card's column name ("SATURA", "GIN" …) in column 4. A line
# shows only when column 4 of its row names an examination, under that
# examination's caption (the therapist's line when it has a date), the named
# rows one after another: thirteen lines, as many as either print writes.
# The title follows the rows written.
code        УДОГВН
name        Карта учета углубленной диспансеризации и диспансеризации репродуктивного здоровья
collection  Бланки документов
layout      1 40
page        portrait 0.8 0.8 1 1
scale       80

B99:H99     =IF(COUNTIF(D52:D64,"?*")>0,"Карта учета диспансеризации репродуктивного здоровья","Карта учета углубленной диспансеризации") | merge bold size=12 center
include     cardhead.inc

B114:E114   "Осмотр, исследование" | merge
F114        "Этап"
G114        "Дата"
H114        "Откл"
style       B114:H114 bold center grid
B115:E115   =IF(""&B34="","","Терапевт (B04.047.004)") | merge
F115        =IF(""&B34="","",1)
G115        =""&B34
H115        =IF(AND(""&B34<>"",""&C34="1"),"отклонение","")
# The examinations the print named, in row order without gaps: the k-th
# named row of 35..44 and 52..64 (k = helper row - 75) gathered into the
# hidden rows 76 to 88 (name, date, flag), which the prints never clear.
B76:B88     fill =IF(AND(ISTEXT($D$35),$D$35<>"",COUNTIF($D$35:$D$35,"?*")=ROW()-75),""&$D$35,IF(AND(ISTEXT($D$36),$D$36<>"",COUNTIF($D$35:$D$36,"?*")=ROW()-75),""&$D$36,IF(AND(ISTEXT($D$37),$D$37<>"",COUNTIF($D$35:$D$37,"?*")=ROW()-75),""&$D$37,IF(AND(ISTEXT($D$38),$D$38<>"",COUNTIF($D$35:$D$38,"?*")=ROW()-75),""&$D$38,IF(AND(ISTEXT($D$39),$D$39<>"",COUNTIF($D$35:$D$39,"?*")=ROW()-75),""&$D$39,IF(AND(ISTEXT($D$40),$D$40<>"",COUNTIF($D$35:$D$40,"?*")=ROW()-75),""&$D$40,IF(AND(ISTEXT($D$41),$D$41<>"",COUNTIF($D$35:$D$41,"?*")=ROW()-75),""&$D$41,IF(AND(ISTEXT($D$42),$D$42<>"",COUNTIF($D$35:$D$42,"?*")=ROW()-75),""&$D$42,IF(AND(ISTEXT($D$43),$D$43<>"",COUNTIF($D$35:$D$43,"?*")=ROW()-75),""&$D$43,IF(AND(ISTEXT($D$44),$D$44<>"",COUNTIF($D$35:$D$44,"?*")=ROW()-75),""&$D$44,IF(AND(ISTEXT($D$52),$D$52<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$52,"?*")=ROW()-75),""&$D$52,IF(AND(ISTEXT($D$53),$D$53<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$53,"?*")=ROW()-75),""&$D$53,IF(AND(ISTEXT($D$54),$D$54<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$54,"?*")=ROW()-75),""&$D$54,IF(AND(ISTEXT($D$55),$D$55<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$55,"?*")=ROW()-75),""&$D$55,IF(AND(ISTEXT($D$56),$D$56<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$56,"?*")=ROW()-75),""&$D$56,IF(AND(ISTEXT($D$57),$D$57<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$57,"?*")=ROW()-75),""&$D$57,IF(AND(ISTEXT($D$58),$D$58<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$58,"?*")=ROW()-75),""&$D$58,IF(AND(ISTEXT($D$59),$D$59<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$59,"?*")=ROW()-75),""&$D$59,IF(AND(ISTEXT($D$60),$D$60<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$60,"?*")=ROW()-75),""&$D$60,IF(AND(ISTEXT($D$61),$D$61<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$61,"?*")=ROW()-75),""&$D$61,IF(AND(ISTEXT($D$62),$D$62<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$62,"?*")=ROW()-75),""&$D$62,IF(AND(ISTEXT($D$63),$D$63<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$63,"?*")=ROW()-75),""&$D$63,IF(AND(ISTEXT($D$64),$D$64<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$64,"?*")=ROW()-75),""&$D$64,"")))))))))))))))))))))))
C76:C88     fill =IF(AND(ISTEXT($D$35),$D$35<>"",COUNTIF($D$35:$D$35,"?*")=ROW()-75),""&$B$35,IF(AND(ISTEXT($D$36),$D$36<>"",COUNTIF($D$35:$D$36,"?*")=ROW()-75),""&$B$36,IF(AND(ISTEXT($D$37),$D$37<>"",COUNTIF($D$35:$D$37,"?*")=ROW()-75),""&$B$37,IF(AND(ISTEXT($D$38),$D$38<>"",COUNTIF($D$35:$D$38,"?*")=ROW()-75),""&$B$38,IF(AND(ISTEXT($D$39),$D$39<>"",COUNTIF($D$35:$D$39,"?*")=ROW()-75),""&$B$39,IF(AND(ISTEXT($D$40),$D$40<>"",COUNTIF($D$35:$D$40,"?*")=ROW()-75),""&$B$40,IF(AND(ISTEXT($D$41),$D$41<>"",COUNTIF($D$35:$D$41,"?*")=ROW()-75),""&$B$41,IF(AND(ISTEXT($D$42),$D$42<>"",COUNTIF($D$35:$D$42,"?*")=ROW()-75),""&$B$42,IF(AND(ISTEXT($D$43),$D$43<>"",COUNTIF($D$35:$D$43,"?*")=ROW()-75),""&$B$43,IF(AND(ISTEXT($D$44),$D$44<>"",COUNTIF($D$35:$D$44,"?*")=ROW()-75),""&$B$44,IF(AND(ISTEXT($D$52),$D$52<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$52,"?*")=ROW()-75),""&$B$52,IF(AND(ISTEXT($D$53),$D$53<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$53,"?*")=ROW()-75),""&$B$53,IF(AND(ISTEXT($D$54),$D$54<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$54,"?*")=ROW()-75),""&$B$54,IF(AND(ISTEXT($D$55),$D$55<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$55,"?*")=ROW()-75),""&$B$55,IF(AND(ISTEXT($D$56),$D$56<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$56,"?*")=ROW()-75),""&$B$56,IF(AND(ISTEXT($D$57),$D$57<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$57,"?*")=ROW()-75),""&$B$57,IF(AND(ISTEXT($D$58),$D$58<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$58,"?*")=ROW()-75),""&$B$58,IF(AND(ISTEXT($D$59),$D$59<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$59,"?*")=ROW()-75),""&$B$59,IF(AND(ISTEXT($D$60),$D$60<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$60,"?*")=ROW()-75),""&$B$60,IF(AND(ISTEXT($D$61),$D$61<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$61,"?*")=ROW()-75),""&$B$61,IF(AND(ISTEXT($D$62),$D$62<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$62,"?*")=ROW()-75),""&$B$62,IF(AND(ISTEXT($D$63),$D$63<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$63,"?*")=ROW()-75),""&$B$63,IF(AND(ISTEXT($D$64),$D$64<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$64,"?*")=ROW()-75),""&$B$64,"")))))))))))))))))))))))
D76:D88     fill =IF(AND(ISTEXT($D$35),$D$35<>"",COUNTIF($D$35:$D$35,"?*")=ROW()-75),""&$C$35,IF(AND(ISTEXT($D$36),$D$36<>"",COUNTIF($D$35:$D$36,"?*")=ROW()-75),""&$C$36,IF(AND(ISTEXT($D$37),$D$37<>"",COUNTIF($D$35:$D$37,"?*")=ROW()-75),""&$C$37,IF(AND(ISTEXT($D$38),$D$38<>"",COUNTIF($D$35:$D$38,"?*")=ROW()-75),""&$C$38,IF(AND(ISTEXT($D$39),$D$39<>"",COUNTIF($D$35:$D$39,"?*")=ROW()-75),""&$C$39,IF(AND(ISTEXT($D$40),$D$40<>"",COUNTIF($D$35:$D$40,"?*")=ROW()-75),""&$C$40,IF(AND(ISTEXT($D$41),$D$41<>"",COUNTIF($D$35:$D$41,"?*")=ROW()-75),""&$C$41,IF(AND(ISTEXT($D$42),$D$42<>"",COUNTIF($D$35:$D$42,"?*")=ROW()-75),""&$C$42,IF(AND(ISTEXT($D$43),$D$43<>"",COUNTIF($D$35:$D$43,"?*")=ROW()-75),""&$C$43,IF(AND(ISTEXT($D$44),$D$44<>"",COUNTIF($D$35:$D$44,"?*")=ROW()-75),""&$C$44,IF(AND(ISTEXT($D$52),$D$52<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$52,"?*")=ROW()-75),""&$C$52,IF(AND(ISTEXT($D$53),$D$53<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$53,"?*")=ROW()-75),""&$C$53,IF(AND(ISTEXT($D$54),$D$54<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$54,"?*")=ROW()-75),""&$C$54,IF(AND(ISTEXT($D$55),$D$55<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$55,"?*")=ROW()-75),""&$C$55,IF(AND(ISTEXT($D$56),$D$56<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$56,"?*")=ROW()-75),""&$C$56,IF(AND(ISTEXT($D$57),$D$57<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$57,"?*")=ROW()-75),""&$C$57,IF(AND(ISTEXT($D$58),$D$58<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$58,"?*")=ROW()-75),""&$C$58,IF(AND(ISTEXT($D$59),$D$59<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$59,"?*")=ROW()-75),""&$C$59,IF(AND(ISTEXT($D$60),$D$60<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$60,"?*")=ROW()-75),""&$C$60,IF(AND(ISTEXT($D$61),$D$61<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$61,"?*")=ROW()-75),""&$C$61,IF(AND(ISTEXT($D$62),$D$62<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$62,"?*")=ROW()-75),""&$C$62,IF(AND(ISTEXT($D$63),$D$63<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$63,"?*")=ROW()-75),""&$C$63,IF(AND(ISTEXT($D$64),$D$64<>"",COUNTIF($D$35:$D$44,"?*")+COUNTIF($D$52:$D$64,"?*")=ROW()-75),""&$C$64,"")))))))))))))))))))))))
B116:B128   fill =IF(B76="SATURA","Сатурация (A12.09.005)",IF(B76="SPIRO","Спирометрия (A12.09.001)",IF(B76="KAK","Клинический АК (B03.016.003)",IF(B76="BAK","Биохический АК (B03.016.004)",IF(B76="TEST6M","Тест 6 минут (А23.30.023)",IF(B76="DIMER","Д-димер (А09.05.051.001)",IF(B76="RENTGEN","Рентген (A06.09.007.001)",IF(B76="EHOKARD","Эхокардиография (A04.10.002)",IF(B76="KT","КТ легких (А06.09.005)",IF(B76="DUPLEX","Дуплекс скан вен (А04.12.006.002)",IF(B76="GIN","Гинеколог (B01.001.001)",IF(B76="MIC_MAZ","Микро иссл мазка (A12.20.001)",IF(B76="CIT_MAZ","Цитологическое. иссл мазка (A08.20.013.003)",IF(B76="INF_MAZ","Иссл мазков на возбудителей инфекций (A26.20.020.001)",IF(B76="INF_MAZ2","Иссл мазков на возбудителей инфекций (A26.20.020.001)",IF(B76="UZITAZ","УЗИ малого таза (A04.30.010)",IF(B76="UZIMOL","УЗИ молочных желез (A04.20.002)",IF(B76="GIN2","Повторный осмотр гинекологом (B01.001.001)",IF(B76="UROL","Уролог (B01.053.001)",IF(B76="SPERM","Спермограмма (A09.21.001)",IF(B76="MIKINF","Иссл микрофлоры (A26.21.007.001)",IF(B76="UZIPRED","УЗИ предстательной железы (A04.21.001.001)",IF(B76="UROL2","Повторный осмотр уролога (B01.053.001)",""&B76)))))))))))))))))))))))
F116:F128   fill =IF(B76="","",IF(OR(B76="EHOKARD",B76="KT",B76="DUPLEX",B76="INF_MAZ2",B76="UZITAZ",B76="UZIMOL",B76="GIN2",B76="SPERM",B76="MIKINF",B76="UZIPRED",B76="UROL2"),2,1))
G116:G128   fill =""&C76
H116:H128   fill =IF(AND(B76<>"",""&D76="1"),"отклонение","")
style       B116:E116 merge
style       B117:E117 merge
style       B118:E118 merge
style       B119:E119 merge
style       B120:E120 merge
style       B121:E121 merge
style       B122:E122 merge
style       B123:E123 merge
style       B124:E124 merge
style       B125:E125 merge
style       B126:E126 merge
style       B127:E127 merge
style       B128:E128 merge
style       F115:H128 center

B130:H130   "Результаты диспансеризации" | merge bold center
B131        "Стадия:"
C131:H131   =IF(""&B45="1","Завершение Д на этапе 1",IF(""&B45="2","Направлен на этап 2",IF(""&B45="3","Завершение Д на этапе 2",""&B45))) | merge
B132        "Выявленные заболевания (МКБ-10):"
C132        =""&B46 | bold left
D132:F132   =IF(""&C46="1","Взят на Д-учет","") | merge
C133        =""&B47 | bold left
D133:F133   =IF(""&C47="1","Взят на Д-учет","") | merge
B134        "Группа здоровья:"
C134:H134   =IF(""&B48="1","1-ая (Практически здоров)",IF(""&B48="2","2-ая (Есть факторы риска)",IF(""&B48="31","3а - Имеет хр.заболевания",IF(""&B48="32","3б - Не имеет хр.заболев.",""&B48)))) | merge bold
B135        "Результат:"
C135:H135   =IF(""&B49="0","0- Здоров, нет рекомендаций",IF(""&B49="1","1- Назначено необх.лечение",IF(""&B49="4","4- Напр.сан.кур.лечение",IF(""&B49="5","5- Краткая консультация",IF(""&B49="6","6- Углубленная консультация",IF(""&B49="9","9- Напр на реабилитацию в ПК",IF(""&B49="10","10-Напр.на конс.в МО прикреп.",IF(""&B49="11","11-Напр.на конс.в иную МО",IF(""&B49="12","12-Напр. на обследование",IF(""&B49="21","21-Направлен в стационар",IF(""&B49="22","22-Напр в дневной стационар",IF(""&B49="23","23-Напр на реабилитацию в КС",IF(""&B49="24","24Напр на реабилитацию в ДС",IF(""&B49="25","25-Напр. в КС на ВМП",""&B49)))))))))))))) | merge bold
B136        "Группа диспансерного наблюдения:"
C136        =""&B50 | left

B138        "Врач:"
C138:F138   =""&D51 | merge
G138        "Код врача:" | right
H138        =""&B51 | left
B139        "Подпись врача:"
C139:D139   | line
