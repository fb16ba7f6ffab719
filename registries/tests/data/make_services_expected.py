#!/usr/bin/env python3
"""Writes by hand the file that ServicesFileTest.ASmallRunsFileByteForByte
expects: the main registry layout (taken from make_expected.py), a dBase III
header dated 01.04.2024 with the code page 866 mark, and the two records a
mode-5 run of clinic 234, insurer 12, March 2024 must write for the test's two
services, field by field as the service record's rules give them. Run it
again only when those rules change: python3 make_services_expected.py"""
import ast
import os
from dbf_by_hand import fields, write

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "make_expected.py"), encoding="utf-8") as f:
    tree = ast.parse(f.read())
LAYOUT = next(node.value.value for node in tree.body
              if isinstance(node, ast.Assign) and node.targets[0].id == "LAYOUT")


# Both services by doctor 1001 (speciality 30: V015 27, V021 76, profile 97,
# position 7), priced in a clinic of insurer 12 and period March 2024.
COMMON = {
    "VIDTAR": "prskcena", "IS_FIRST": "F", "CEL": "17", "IS_EXTREN": "F", "FORM_MP": "0", "IS_CITY": "F",
    "OTDEL": "99", "KATEGORY": "0", "LPU": "0234", "NAPR_TYPE": "0", "LPU_NAPR": "0172", "NAPR_DIR": "2",
    "SPEC": "30", "PRVD": "7", "WID_PROF": "3", "PRVS": "27", "PRVS21": "76", "PROFIL": "97", "KODVR": "1001",
    "SUM1": "0.00", "WID_OBSL": "4", "DAT_REESTR": "3.24", "REZULT": "21", "ISHOD": "304", "RSLT": "304",
    "NOVOR": "0", "USL_OK": "3", "VIDP_AMB": "3", "FOND": "1", "DET": "0",
}
RECORDS = [
    # Service 1 of Иванов: two ultrasounds from 1 to 3 March at the price
    # list's 200.00, referred by clinic 172 with number 17, the policy
    # recorded with the service, a KLADR town of the home region, a passport.
    dict(COMMON, **{
        "OTKAZ_NAME": "1", "V019": "2", "DLIT": "3", "DAT_POST": "20240301", "DAT_WYPIS": "20240303",
        "D_ZABOR": "20240229", "COD_USL": "A05.10.006", "HIST_NOM": "К-15", "NAME_1": "Иванов",
        "NAME_2": "Иван", "NAME_3": "Иванович", "DAT_BORN": "19800517", "POL": "М", "DOM": "5", "KWAR": "12",
        "TPADDRES": ";;;;;;;;;;г. Томск, ул. Ленина, 5-12;;;;;;;;;;", "COMPANY": "12", "POLIS_NUM": "7000123",
        "VPOLIS": "0", "DATE_N": "20230110", "REGION": "21", "SUBJECT": "70", "SPEC_NAPR": "30",
        "MO_FROM": "700172", "MO_TO": "700234", "TER_OBSL": "0070", "NAPR_NUM": "17", "NAPR_DAT": "20240228",
        "MKB1": "I10", "FULL_SUM": "400.00", "SUM_DOPF": "400.00", "IDENT_M": "11", "PASP_SER": "6904",
        "PASP_NUM": "001234", "C_DOC": "14", "SNILS": "11223344595", "ADRTYPE": "2", "KLADR": "7000000200000",
        "KLADRS": "70000002000012300", "N_ZAP": "1",
    }),
    # Service 2 of Смирнова: a case consultation whose visit is missing,
    # recorded for insurer 12 without a policy (the patient's insurer 150 is
    # not in the book: no SUBJECT), no address, no referral number, the
    # recorded amount 150.00.
    dict(COMMON, **{
        "OTKAZ_NAME": "2", "HANDLE_ID": "0", "V019": "1", "DLIT": "1", "DAT_POST": "20240305",
        "DAT_WYPIS": "20240305", "COD_USL": "B01.047.001 ОБР", "HIST_NOM": "2", "NAME_1": "Смирнова",
        "NAME_2": "Анна", "NAME_3": "Петровна", "DAT_BORN": "19900701", "POL": "Ж",
        "TPADDRES": ";;Нет адреса регистрации;;", "COMPANY": "12", "VPOLIS": "0", "MO_TO": "0000",
        "TER_OBSL": "0000", "NAPR_NUM": "б/н", "FULL_SUM": "150.00", "SUM_DOPF": "150.00", "IDENT_M": "22",
        "ADRTYPE": "1", "N_ZAP": "2",
    }),
]


def make(layout, path):
    known = {f[0] for f in layout}
    for values in RECORDS:
        assert set(values) <= known, set(values) - known
    write(path, layout, RECORDS, (2024, 4, 1))


make(fields(LAYOUT), os.path.join(HERE, "services-small.dbf"))
