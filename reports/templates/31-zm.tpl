# The drugs (DRUGS) loaded from the body, one drug a row; column D is not read.
code        ZM
name        Справочник лекарственных средств
collection  Загрузка справочников
layout      1 1
page        landscape 1 1 1.5 1.5

width       B 10
B100        "KOD_MINISTRY"
width       C 24
C100        "DISPLAY_NAME"
width       D 4
width       E 14
E100        "DOSE_NAME_RUSSIAN"
width       F 14
F100        "DOSE_NAME_LATIN"
width       G 8
G100        "C_MNN"
width       H 18
H100        "MNN_NAME_RUSSIAN"
width       I 18
I100        "MNN_NAME_LATIN"
width       J 12
J100        "LF_R"
width       K 12
K100        "LF_L"
width       L 14
L100        "FIRM_COUNTRY_NAME"
width       M 8
M100        "C_FARG"
width       N 10
N100        "DATE_B"
width       O 10
O100        "DATE_END"
width       P 10
P100        "REF_PRICE"
width       Q 14
Q100        "COMMENT"
width       R 10
R100        "DRUG_GROUPS_KOD"
width       S 16
S100        "TRADE_NAME_LATIN"
width       T 8
T100        "IS_PRIVILEGE"
width       U 8
U100        "C_TRN"
width       V 8
V100        "C_LF"
width       W 8
W100        "KATEG"
width       X 8
X100        "FLAG_BK"
B99:X99     "Справочник лекарственных средств" | merge bold size=12 center
style       B100:X100 bold center middle wrap grid
