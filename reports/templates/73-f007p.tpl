# Patient lists of the bed movement (form 007): each column B to D runs
# its own query (rows 22 to 26) over the stays of the chosen kind of care
# in the period, the department condition appended, and lists one patient a
# row from row 102 as "Фамилия И.О".
code        007П
name        Списки больных к движению коечного фонда
collection  Ведомости 039 и 007
layout      3 2
page        portrait 1.5 1 1.5 1.5

B22         "select P.LAST_NAME, P.FIRST_NAME, P.MIDDLE_NAME from STACIONAR S join PATIENT P on P.IDP = S.IDP where S.HELPKIND = :P_HelpKind and (S.DATE_ENTER >= :P_Dat1 and S.DATE_ENTER < :P_Dat2) "
C22         "select P.LAST_NAME, P.FIRST_NAME, P.MIDDLE_NAME from STACIONAR S join PATIENT P on P.IDP = S.IDP where S.HELPKIND = :P_HelpKind and (S.DATE_LEAVE_OUT >= :P_Dat1 and S.DATE_LEAVE_OUT < :P_Dat2) "
D22         "select P.LAST_NAME, P.FIRST_NAME, P.MIDDLE_NAME from STACIONAR S join PATIENT P on P.IDP = S.IDP where S.HELPKIND = :P_HelpKind and (S.DATE_ENTER < :P_Dat2 and (S.DATE_LEAVE_OUT is null or S.DATE_LEAVE_OUT >= :P_Dat2)) "

width       B:D 28
B97:D97     "Списки больных к сведениям о движении коечного фонда" | merge bold size=12 center
B98:D98     =IF(B21="","","за период "&B21) | merge center
B99:D99     =""&C21 | merge center
B100        "Поступившие"
C100        "Выбывшие"
D100        "Состоящие на конец периода"
B101        "1"
C101        "2"
D101        "3"
height      100 28
style       B100:D100 bold center middle wrap grid
style       B101:D101 center grid size=8
