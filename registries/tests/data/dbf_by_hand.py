"""The dBase III writer the expected registry files are made with, by hand
and apart from the program's own writer: a layout as the fund's tables list
it (NAME TypeLen[.Dec]), a header with the code page 866 mark 0x65, records
given as the text each field holds (numbers right-aligned, dates YYYYMMDD,
logicals T/F, everything else blank), and the end-of-file mark."""
import struct


def fields(text):
    out = []
    for name, spec in zip(text.split()[0::2], text.split()[1::2]):
        size, _, dec = spec[1:].partition(".")
        out.append((name, spec[0], int(size), int(dec or 0)))
    return out


def write(path, layout, records, updated):
    """`updated` is the header's (year, month, day) of the last update."""
    year, month, day = updated
    record_length = 1 + sum(f[2] for f in layout)
    header_length = 32 + 32 * len(layout) + 1
    header = bytearray([0x03, year - 1900, month, day])
    header += struct.pack("<IHH", len(records), header_length, record_length)
    header += bytes(17) + bytes([0x65]) + bytes(2)
    for name, kind, size, dec in layout:
        header += name.encode("ascii").ljust(11, b"\0") + kind.encode() + bytes(4)
        header += bytes([size, dec]) + bytes(14)
    header += b"\r"
    assert len(header) == header_length
    known = {f[0] for f in layout}
    body = bytearray()
    for values in records:
        body += b" "
        for name, kind, size, dec in layout:
            raw = values.get(name, "").encode("cp866")
            assert len(raw) <= size, name
            body += raw.rjust(size) if kind == "N" else raw.ljust(size)
    body += b"\x1a"
    with open(path, "wb") as f:
        f.write(bytes(header) + bytes(body))
    print(path, header_length, record_length, len(layout))
    return header_length, record_length
