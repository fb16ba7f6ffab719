#!/usr/bin/env python3
"""Writes the expected registry files of RegistryLayoutTest by hand: the main
registry layout as the fund's table lists it (NAME TypeLen[.Dec]), a dBase III
header (version 3, last update 31.12.2024, code page 866 mark 0x65), the two
records the test writes, and the end-of-file mark. Run it again only when the
layout itself changes: python3 make_expected.py"""
from dbf_by_hand import fields, write

LAYOUT = """
NAME_1 C40  NAME_2 C40  NAME_3 C40  POL C1  DAT_BORN D8  NOVOR C9  WEIGHT N4  FAMP C40
IMP C40  OTP C40  POLP C1  DAT_BORNP D8  MR C100  PASP_SER C10  PASP_NUM C20  C_DOC N2
SNILS C11  IS_WORKING L1  RAB_PLACE C100  KATEGORY N3  IS_CITY L1  BOMG N1  ADRTYPE N1  NPREF C4
STRETREF C4  KLADR C13  KLADRS C17  DOM N4  KORP C6  STR C6  KWAR N4  LITKWAR C1
FIAS_ID C25  TPADDRES C250  COMPANY N5  SUBJECT N2  VPOLIS N1  POLIS_SER C10  POLIS_NUM C20  DATE_N D8
DATE_E D8  IDENT_M C36  DAT_REESTR N5.2  LPU C4  REGION N3  HIST_NOM C16  DAT_POST D8  DAT_WYPIS D8
DLIT N3  OTDEL N3  IS_PEREWOD L1  OTD_PEREW C150  RSLT N3  ISHOD N3  REZULT N2  WID_OBSL N2
SUM1 N12.2  SUM_DOP N12.2  SUM_DOPF N12.2  FULL_SUM N12.2  FOND N2  COD_USL C21  MO_FD C4  TER_OBSL C4
NAPR_DIR N1  LPU_NAPR C4  MO_FROM C6  MO_TO C6  NAPR_NUM C25  SPEC_NAPR N3  NAPR_DAT D8  NAPR_TYPE N2
NAPR_V N1  NAPR_MET N1  NAPR_USL C15  IDENT_A C36  SUM_OUR N12.2  SUM_RAZN N12.2  DAT_UDER N5.2  OTKAZ N3
OTKAZ_NAME C250  OTKAZ_FF C200  FL_STM N1  MKB1 C10  MKB2 C100  MKB3 C10  MKB4 C10  DS0 C10
MKB5 C10  HARZAB N1  DAT_DIAGN D8  IS_FIRST L1  SOST N1  WID_PROF C1  USL_OK N2  IS_EXTREN L1
FORM_MP N1  VIDP_AMB N1  CEL N2  KODVR N8  SPEC N3  PRVS N9  PRVS21 N9  PRVD N9
PROFIL N3  PROFILK N3  DET N1  COD_VMP C12  ID_VMP N4  REANIM N3  KSG C20  SHRM C10
V018 C12  V019 N3  V022 N5  VMP_TALN C20  VMP_TAL D8  OPER_OSN C20  DAT_OPEROS D8  OPER_USL C250
OPER_DATES C36  OPER_CNT N2  N_ZAP N8  KSGDUB N1  HANDLE_ID N8  IDDOCTOR N9  D_ZABOR D8  USL_DNAZ D8
VIDTAR C8  IZML_KT C1  SATUR C3  VMP_GR N8  INDPOST N1
"""
HEALTH_CENTRE = "TER D8  LABOR1 D8  LABOR2 D8  LABOR3 D8  LABOR4 D8  LABOR5 D8  LABOR6 D8"


# The test's two records: field -> text as it stands in the file (numbers
# right-aligned, dates YYYYMMDD, logicals T/F); everything else blank.
RECORDS = [
    {"NAME_1": "Иванов", "NAME_2": "Пётр", "NAME_3": "Сергеевич", "POL": "М", "DAT_BORN": "19800315",
     "IS_WORKING": "T", "DAT_REESTR": "12.24", "SUM1": "1500.50", "N_ZAP": "1", "LABOR6": "20241203"},
    {"NAME_1": "Смирнова", "POL": "Ж", "IS_CITY": "F", "DAT_REESTR": "12.24", "N_ZAP": "2"},
]


def make(layout, path):
    write(path, layout, [{k: v for k, v in r.items() if k in {f[0] for f in layout}} for r in RECORDS],
          (2024, 12, 31))


if __name__ == "__main__":
    main = fields(LAYOUT)
    make(main, "main-layout.dbf")
    make(main + fields(HEALTH_CENTRE), "health-centre-layout.dbf")
