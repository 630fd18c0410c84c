#!/usr/bin/env python3
"""Writes codepage_bytes.txt: for each single-byte code page, the UTF-16 unit
every byte decodes to, as Python's codecs give it (0000 where the page leaves
the byte undefined). The code-page tests compare the program's tables with it.

    python3 make_codepage_fixture.py > codepage_bytes.txt
"""

PAGES = [437, 850, 852, 866, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258]

for page in PAGES:
    units = []
    for byte in range(256):
        try:
            text = bytes([byte]).decode("cp%d" % page)
        except UnicodeDecodeError:
            text = ""
        units.append("%04X" % ord(text) if len(text) == 1 and ord(text) < 0x10000 else "0000")
    print(page, " ".join(units))
