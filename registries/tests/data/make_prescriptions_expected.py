#!/usr/bin/env python3
"""Writes the expected preferential-prescriptions registry file of
PrescriptionsRegistryTest by hand: the 33 fields as the fund's table lists
them, a dBase III header (version 3, last update 15.03.2024, code page 866
mark 0x65), the two prescriptions the test writes as their fields should read,
and the end-of-file mark. Run it again only when the layout or the test's
prescriptions change: python3 make_prescriptions_expected.py"""
from dbf_by_hand import fields, write

LAYOUT = """
SS C14  FAM C40  IM C40  OT C40  W C1  DR D8  SN_DOC C17  C_DOC N2  OKATO_REG N5  MCOD C4
C_KAT C3  SN_POL C23  C_OGRN C15  PCOD C5  DS C7  SN_LR C13  DATE_VR D8  C_FINL N1  PR_LR N3
NOMK_LS N13  TYPE_VR L1  C_MNN N13  C_TRN N13  C_LF N4  DOZ_LS C60  KV_ALL N7.3  SR_DAY N3
P_KEK N1  FLAG_BK L1  RECIPEGUID C40  STATRECIPE N1  NUMEXPORT N2  DATEEXP D8
"""

# The patient both prescriptions are written for: a woman with a passport,
# of region 68, at clinic 173 ("Поликлиника 1"), exported on 15.03.2024.
PATIENT = {
    "SS": "112-233-445 95", "FAM": "Орлова", "IM": "Анна", "OT": "Сергеевна", "W": "Ж", "DR": "19500102",
    "SN_DOC": "6904 123456", "C_DOC": "2", "OKATO_REG": "69000", "MCOD": "173",
    "SN_POL": "ТМ 7000000000000002", "C_OGRN": "Поликлиника 1", "DATE_VR": "20240309", "TYPE_VR": "F",
    "DATEEXP": "20240315",
}
RECORDS = [
    # A federal privilege (50), the drug in the book, exported once before.
    dict(PATIENT, **{
        "C_KAT": "050", "PCOD": "3301", "DS": "J45", "SN_LR": "70AB 1001", "C_FINL": "1", "PR_LR": "50",
        "NOMK_LS": "123456", "C_MNN": "7001", "C_TRN": "7002", "C_LF": "12", "DOZ_LS": "таблетки 10 мг",
        "KV_ALL": "2.000", "SR_DAY": "15", "P_KEK": "1", "FLAG_BK": "T",
        "RECIPEGUID": "{11111111-2222-3333-4444-555555555555}", "STATRECIPE": "1", "NUMEXPORT": "1",
    }),
    # Code 999 with E84, an unknown drug, the defaults; no status of its own.
    dict(PATIENT, **{
        "C_KAT": "999", "DS": "E84", "SN_LR": "70AB 1002", "C_FINL": "3", "PR_LR": "100", "NOMK_LS": "999",
        "KV_ALL": "1.000", "SR_DAY": "30", "P_KEK": "0", "FLAG_BK": "F",
        "RECIPEGUID": "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}", "NUMEXPORT": "5",
    }),
]

layout = fields(LAYOUT)
assert len(layout) == 33
header_length, record_length = write("prescriptions-small.dbf", layout, RECORDS, (2024, 3, 15))
assert (header_length, record_length) == (1089, 417), (header_length, record_length)
