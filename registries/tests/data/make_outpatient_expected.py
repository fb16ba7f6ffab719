#!/usr/bin/env python3
"""Writes by hand the file that OutpatientRegistryTest.ASmallRunsFileByteForByte
expects: the main registry layout (taken from make_expected.py), a dBase III
header dated 31.12.2024 with the code page 866 mark, and the two records the
run must write for the test's two visits, field by field as the fund's table
and the filling rules give them. Run it again only when those rules change:
python3 make_outpatient_expected.py"""
import ast
import os
from dbf_by_hand import fields, write

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "make_expected.py"), encoding="utf-8") as f:
    tree = ast.parse(f.read())
LAYOUT = next(node.value.value for node in tree.body
              if isinstance(node, ast.Assign) and node.targets[0].id == "LAYOUT")


# Visit 10: Иванов, KLADR of the home region's town 001, a valid SNILS, an
# electronic policy of insurer 12, purpose 2, diagnosis I10, one consultation
# service; doctor 2 (code 5002) of speciality 30 with its tariff 510.25.
COMMON = {
    "DLIT": "1", "NAME_2": "Иван", "NAME_3": "Иванович", "DAT_BORN": "19800517", "IS_CITY": "F",
    "COMPANY": "12", "VPOLIS": "0", "REZULT": "1", "OTDEL": "99", "SUBJECT": "70", "KATEGORY": "0",
    "LPU": "0172", "NAPR_TYPE": "0", "NAPR_DIR": "0", "SPEC": "30", "PRVD": "0", "KODVR": "5002",
    "WID_PROF": "3", "PRVS": "27", "PRVS21": "76", "PROFIL": "97", "SUM1": "510.25", "VIDTAR": "tarifs",
    "IDDOCTOR": "2", "FULL_SUM": "510.25", "VIDP_AMB": "3", "WID_OBSL": "4", "DAT_REESTR": "12.24",
    "FORM_MP": "0", "SOST": "0", "IS_EXTREN": "F", "USL_OK": "3", "RSLT": "301", "ISHOD": "301",
    "NOVOR": "0", "FOND": "1", "DET": "0",
}
RECORDS = [
    dict(COMMON, **{
        "COD_USL": "B01.047.001", "OTKAZ_NAME": "1", "OTKAZ_FF": "10", "HANDLE_ID": "10",
        "DAT_POST": "20241210", "DAT_WYPIS": "20241210", "HIST_NOM": "К-15", "NAME_1": "Иванов", "POL": "М",
        "TPADDRES": ";;;;;;;;;;г. Томск, ул. Ленина, 1;;;;;;;;;;", "POLIS_NUM": "7000123", "REGION": "18",
        "MKB1": "I10", "IS_WORKING": "F", "BOMG": "1", "HARZAB": "2", "IS_FIRST": "F", "CEL": "16",
        "IDENT_M": "110", "SNILS": "11223344595", "KLADR": "7000000100000", "ADRTYPE": "2", "N_ZAP": "1",
    }),
    # Visit 20: Смирнова, no address, policy, diagnosis or service; purpose 3.
    dict(COMMON, **{
        "OTKAZ_NAME": "2", "OTKAZ_FF": "20", "HANDLE_ID": "20", "DAT_POST": "20241211", "DAT_WYPIS": "20241211",
        "HIST_NOM": "2", "NAME_1": "Смирнова", "POL": "Ж", "TPADDRES": ";;Нет адреса регистрации;;",
        "CEL": "3", "IDENT_M": "220", "ADRTYPE": "1", "N_ZAP": "2",
    }),
]


def make(layout, path):
    known = {f[0] for f in layout}
    for values in RECORDS:
        assert set(values) <= known, set(values) - known
    write(path, layout, RECORDS, (2024, 12, 31))


make(fields(LAYOUT), os.path.join(HERE, "outpatient-small.dbf"))
