#!/usr/bin/env python3
"""Writes the expected list of newly attached patients of
NewlyAttachedRegistryTest by hand: the 23 fields as the insurers' table lists
them, a dBase III header (version 3, last update 03.06.2024, code page 866
mark 0x65), the two patients the test writes as their fields should read, and
the end-of-file mark. Run it again only when the layout or the test's
patients change: python3 make_newly_attached_expected.py"""
from dbf_by_hand import fields, write

LAYOUT = """
SPOLICY C6  NPOLICY C16  CMOCOD C2  FIRSTNAME C20  NAME C15  SECNAME C15  POL C1  DATEBDAY D8
DPOLICY D8  COATODIST C10  NPREF C4  STRETREF C4  HOUSE N6  KORPUS C2  FLAT N6  STATUS C1
NPNAME C45  SPOLREF C4  SWCONREF C4  SSTOMREF C4  ENDPOLICY D8  SNILS C14  DATE_PRIK D8
"""

RECORDS = [
    # A woman of insurer 5 attached to clinic 173 on 15.05.2024, with a
    # six-character policy number, an address of the clinic's book and a
    # valid SNILS.
    {
        "SPOLICY": "ТМ", "NPOLICY": "00123456", "CMOCOD": "5", "FIRSTNAME": "Орлова", "NAME": "Анна",
        "SECNAME": "Сергеевна", "POL": "Ж", "DATEBDAY": "19900201", "COATODIST": "1169000000",
        "NPREF": "0007", "STRETREF": "0031", "HOUSE": "3", "FLAT": "14", "STATUS": "4",
        "NPNAME": "г. Северск, ул. Коммунистическая, 3, кв.14", "SPOLREF": "0173", "SWCONREF": "0012",
        "SSTOMREF": "0000", "ENDPOLICY": "20300101", "SNILS": "11223344595", "DATE_PRIK": "20240515",
    },
    # A man with nothing but his name, birthday and attachment.
    {
        "CMOCOD": "5", "FIRSTNAME": "Кузнецов", "NAME": "Пётр", "DATEBDAY": "20011231",
        "SPOLREF": "0000", "SWCONREF": "0000", "SSTOMREF": "0000", "DATE_PRIK": "20240520",
    },
]

layout = fields(LAYOUT)
assert len(layout) == 23
header_length, record_length = write("newly-attached-small.dbf", layout, RECORDS, (2024, 6, 3))
assert (header_length, record_length) == (769, 212), (header_length, record_length)
