#!/usr/bin/env python3
"""Writes the expected health-centre registry file of HealthCentreRegistryTest
by hand: the main layout with the seven investigation dates (make_expected.py),
a dBase III header (version 3, last update 02.04.2024, code page 866 mark
0x65), the one visit the test writes as its fields should read, and the
end-of-file mark. Run it again only when the layout or the test's visit
change: python3 make_health_expected.py"""
from dbf_by_hand import fields, write
from make_expected import HEALTH_CENTRE, LAYOUT

# A woman of insurer 5 seen on 10.03.2024 by the health centre's doctor 3301
# (profession 33: KODD 133, V021 233, TARIFIN 42, position 7) in March 2024
# at clinic 173: tariff 250.00, no supplement, result 3, an emergency, a
# blood test on 04.03.2024 and an ECG on 05.03.2024, diagnosis I10 first.
RECORD = {
    "OTKAZ_NAME": "1", "DLIT": "1", "DAT_POST": "20240310", "DAT_WYPIS": "20240310", "HIST_NOM": "1",
    "NAME_1": "Орлова", "NAME_2": "Анна", "NAME_3": "Сергеевна", "DAT_BORN": "19900201", "POL": "Ж",
    "IS_CITY": "F", "DOM": "12", "TPADDRES": ";;;;;;;;;;г. Томск;;;;;;;;;;",
    "COMPANY": "5", "POLIS_NUM": "7000000000000002", "VPOLIS": "0",
    "REZULT": "3", "OTDEL": "93", "KATEGORY": "0", "LPU": "0173", "NAPR_TYPE": "0", "WID_PROF": "1",
    "SPEC": "33", "PRVD": "7", "PRVS": "133", "PRVS21": "233", "PROFIL": "42", "KODVR": "3301",
    "MKB1": "I10", "IS_FIRST": "T", "SUM1": "250.00", "SUM_DOP": "0.00", "FULL_SUM": "250.00",
    "CEL": "5", "IDENT_M": "151", "SNILS": "11223344595", "WID_OBSL": "4", "DAT_REESTR": "3.24",
    "IS_EXTREN": "T", "ADRTYPE": "1", "USL_OK": "3", "VIDP_AMB": "1", "ISHOD": "304", "RSLT": "301",
    "NOVOR": "0", "TER": "20240304", "LABOR2": "20240305", "FOND": "3", "N_ZAP": "1",
}

layout = fields(LAYOUT) + fields(HEALTH_CENTRE)
assert set(RECORD) <= {f[0] for f in layout}, set(RECORD) - {f[0] for f in layout}
header_length, record_length = write("health-centre-small.dbf", layout, [RECORD], (2024, 4, 2))
assert (header_length, record_length) == (4513, 2573), (header_length, record_length)
