#!/usr/bin/env python3
"""Writes the expected emergency-call registry file of CallsFileTest by hand:
the call layout as the fund's table lists it (NAME TypeLen[.Dec]), a dBase III
header (version 3, last update 02.04.2024, code page 866 mark 0x65), the two
calls the test writes as their fields should read, and the end-of-file mark.
Run it again only when the layout or the test's calls change:
python3 make_calls_expected.py"""
from dbf_by_hand import fields, write

LAYOUT = """
NAME_1 C40  NAME_2 C40  NAME_3 C40  POL C1  DAT_BORN D8  NOVOR C9  WEIGHT N4  FAMP C40
IMP C40  OTP C40  POLP C1  DAT_BORNP D8  MR C100  PASP_SER C10  PASP_NUM C20  C_DOC N2
SNILS C11  IS_WORKING L1  RAB_PLACE C100  KATEGORY N3  IS_CITY L1  BOMG N1  ADRTYPE N1  NPREF C4
STRETREF C4  KLADR C13  KLADRS C17  DOM N4  KORP C6  STR C6  KWAR N4  LITKWAR C1
FIAS_ID C25  TPADDRES C250  COMPANY N4  SUBJECT N2  VPOLIS N1  POLIS_SER C10  POLIS_NUM C20  DATE_N D8
DATE_E D8  IDENT_M C36  DAT_REESTR N5.2  LPU C4  REGION N3  HIST_NOM C10  DAT_POST D8  DAT_WYPIS D8
DLIT N3  OTDEL N3  RSLT N3  ISHOD N3  REZULT N2  WID_OBSL N2  SUM1 N12.2  SUM_DOP N12.2
SUM_DOPF N12.2  FULL_SUM N12.2  FOND N2  COD_USL C21  MO_FD C4  IDENT_A C36  SUM_OUR N12.2  SUM_RAZN N12.2
DAT_UDER N5.2  OTKAZ N3  OTKAZ_NAME C250  OTKAZ_FF C200  FL_STM N1  MKB1 C10  DS0 C10  SOST N1
WID_PROF C1  USL_OK N2  FORM_MP N1  VIDP_AMB N1  KODVR N8  SPEC N3  PRVS N9  PRVS21 N9
PRVD N9  PROFIL N3  DET N1  IDSP N2  SSMP_NOM C10  BSMP_NOM C10  V_PRI_V C5  V_PER_V C5
V_VIEZD C5  V_PRIB_V C5  V_NACH_TR C5  V_PRIB_MO C5  V_END_V C5  V_VOZVR C5  V_ALL_V C6  P_VIZ N2
MESTO_V N2  PR_NS N2  IS_ALC L1  OSL_EF N1  OSL_TYPE N2  REZ_V_LPU C4  VR_DIED C5
"""


# What every record of the test's calls holds: the fixed values, the
# defaults of a call whose doctor and speciality are unknown (57; 27, 76, 97),
# the emergency tariff of speciality 0 (1800.40), March 2024, clinic 298.
COMMON = {
    "NOVOR": "0", "KATEGORY": "0", "IS_CITY": "F", "ADRTYPE": "1", "COMPANY": "5", "VPOLIS": "0",
    "DAT_REESTR": "3.24", "LPU": "0298", "DAT_POST": "20240310", "DLIT": "1", "OTDEL": "92",
    "REZULT": "21", "WID_OBSL": "4", "SUM1": "1800.40", "SOST": "0", "WID_PROF": "2", "USL_OK": "4",
    "FORM_MP": "1", "SPEC": "57", "PRVS": "27", "PRVS21": "76", "PROFIL": "97", "IDSP": "24",
    "SSMP_NOM": "1", "IS_ALC": "F", "OSL_EF": "0", "OSL_TYPE": "0",
}
RECORDS = [
    # A man without address, policy or document; help on the spot 10:00-10:40.
    dict(COMMON, **{
        "NAME_1": "Петров", "NAME_2": "Иван", "NAME_3": "Петрович", "POL": "М", "DAT_BORN": "19800515",
        "TPADDRES": ";;Нет адреса регистрации;;", "IDENT_M": "11", "HIST_NOM": "101",
        "DAT_WYPIS": "20240310", "RSLT": "401", "FULL_SUM": "1800.40", "OTKAZ_NAME": "1",
        "V_PRI_V": "10:00", "V_END_V": "10:40", "V_ALL_V": "000:00",
    }),
    # A woman taken to hospital 12 by a paramedics' crew, received 23:50 and
    # ended 00:20 the next day, with thrombolysis at 1500.50.
    dict(COMMON, **{
        "NAME_1": "Орлова", "NAME_2": "Анна", "NAME_3": "Сергеевна", "POL": "Ж", "DAT_BORN": "19900201",
        "TPADDRES": ";;;;;;;;;;г. Томск;;;;;;;;;;", "POLIS_NUM": "7000000000000002", "IDENT_M": "22",
        "HIST_NOM": "102", "DAT_WYPIS": "20240311", "RSLT": "403", "SUM_DOP": "1500.50", "FOND": "2",
        "FULL_SUM": "3300.90", "OTKAZ_NAME": "2", "MKB1": "I10", "BSMP_NOM": "2", "V_PRI_V": "23:50",
        "V_END_V": "00:20", "V_ALL_V": "000:30", "REZ_V_LPU": "0012",
    }),
]


def make(layout, path):
    names = {f[0] for f in layout}
    for values in RECORDS:
        assert set(values) <= names, set(values) - names
    header_length, record_length = write(path, layout, RECORDS, (2024, 4, 2))
    assert header_length == 3329, header_length
    assert record_length == 1748, record_length


make(fields(LAYOUT), "calls-two.dbf")
