#!/usr/bin/env python3
"""Writes by hand the file that HospitalFileTest expects: the main registry
layout (taken from make_expected.py), a dBase III header dated 02.04.2024
with the code page 866 mark, and the two records a 24-hour registry of
March 2024 (kind c021, clinic 172, insurer 5) must write for the test's two
stays, field by field as the fund's table and the filling rules give them.
Run it again only when those rules change: python3 make_hospital_expected.py"""
import ast
import os
from dbf_by_hand import fields, write

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "make_expected.py"), encoding="utf-8") as f:
    tree = ast.parse(f.read())
LAYOUT = next(node.value.value for node in tree.body
              if isinstance(node, ast.Assign) and node.targets[0].id == "LAYOUT")


# What every record holds: department 10 "Терапия", March 2024, clinic 172,
# no doctor, an own referral without number, diagnosis I10, cured.
COMMON = {
    "FOND": "0", "KSGDUB": "0", "IS_PEREWOD": "F", "IS_CITY": "F", "IS_FIRST": "F", "REZULT": "1",
    "OTDEL": "10", "DET": "0", "KATEGORY": "0", "LPU": "0172", "MO_TO": "700172", "NAPR_DIR": "2",
    "MKB1": "I10", "SUM_DOP": "0.00", "DAT_REESTR": "3.24", "HARZAB": "1", "NOVOR": "0", "WID_PROF": "3",
    "CEL": "17", "VIDP_AMB": "3", "REANIM": "0", "SUM_DOPF": "0.00",
}
RECORDS = [
    # Петров, 10 days of 24-hour care without address, policy or operations:
    # st10.001 at 25000 x 1.2 x 0.5 x 0.8.
    dict(COMMON, **{
        "OTKAZ_NAME": "1", "OTKAZ_FF": "1", "FORM_MP": "0", "SOST": "0", "IS_EXTREN": "F", "HIST_NOM": "И-1",
        "DAT_POST": "20240301", "DAT_WYPIS": "20240311", "DLIT": "10", "NAME_1": "Петров", "NAME_2": "Иван",
        "NAME_3": "Петрович", "DAT_BORN": "19700101", "POL": "М", "STRETREF": "0000",
        "TPADDRES": ";;Нет адреса регистрации;;", "COMPANY": "5", "VPOLIS": "0", "NAPR_NUM": "б/н",
        "NAPR_TYPE": "6", "SUM1": "12000.00", "WID_OBSL": "1", "ADRTYPE": "1", "IDENT_M": "11", "OPER_CNT": "0",
        "KSG": "st10.001", "USL_OK": "1", "RSLT": "101", "ISHOD": "101", "N_ZAP": "1", "FULL_SUM": "12000.00",
    }),
    # Орлова, 4 days as an emergency sent by clinic 26, with a KLADR address
    # in the town, a digital policy of insurer 150, a passport and one
    # operation whose group outweighs the diagnosis's: st16.001 at
    # 25000 x 1.2 x 1.5 x 0.8.
    dict(COMMON, **{
        "OTKAZ_NAME": "2", "OTKAZ_FF": "2", "FORM_MP": "1", "SOST": "1", "IS_EXTREN": "T", "HIST_NOM": "И-2",
        "DAT_POST": "20240304", "DAT_WYPIS": "20240308", "DLIT": "4", "NAME_1": "Орлова", "NAME_2": "Анна",
        "NAME_3": "Сергеевна", "DAT_BORN": "19900515", "POL": "Ж",
        "TPADDRES": ";;;;;;;;;;г. Томск;;;;;;;;;;", "COMPANY": "150", "POLIS_NUM": "7000000000000002",
        "VPOLIS": "3", "REGION": "18", "LPU_NAPR": "0026", "NAPR_NUM": "15", "NAPR_DAT": "20240301",
        "NAPR_TYPE": "4", "SUM1": "36000.00", "SNILS": "11223344595", "WID_OBSL": "1", "DATE_N": "20200101",
        "ADRTYPE": "2", "KLADR": "7000000100000", "KLADRS": "70000001000000100", "PASP_SER": "6904",
        "PASP_NUM": "001234", "C_DOC": "14", "IDENT_M": "22", "OPER_OSN": "A16.01.001",
        "DAT_OPEROS": "20240305", "OPER_USL": "A16.01.001-", "OPER_CNT": "1", "KSG": "st16.001",
        "USL_OK": "1", "RSLT": "101", "ISHOD": "101", "N_ZAP": "2", "FULL_SUM": "36000.00",
    }),
]


def make(layout, path):
    known = {f[0] for f in layout}
    for values in RECORDS:
        assert set(values) <= known, set(values) - known
    write(path, layout, RECORDS, (2024, 4, 2))


make(fields(LAYOUT), os.path.join(HERE, "hospital-small.dbf"))
