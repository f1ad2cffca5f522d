#!/usr/bin/env python3
"""Writes the small BMP files of tests/data/bmp/, assembled byte by byte here (not by the
program), so the reader's tests compare it against an independent decoder.

Run from the repository root: python3 tools/make_bmp_fixtures.py
"""
import os
import struct

OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "bmp")


def palette(count, seed):
    """Distinct colours, so a wrong index shows as a wrong colour."""
    return [((i * 37 + seed) % 256, (i * 91 + 3 * seed) % 256, (255 - i * 53 - seed) % 256)
            for i in range(count)]


def pack_row(indexes, bits):
    """One row of indexes packed high bits first, padded to 4 bytes."""
    out = bytearray()
    acc, filled = 0, 0
    for v in indexes:
        acc = (acc << bits) | v
        filled += bits
        if filled == 8:
            out.append(acc)
            acc, filled = 0, 0
    if filled:
        out.append(acc << (8 - filled))
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def pad4(row):
    return row + bytes((-len(row)) % 4)


def info_file(width, height, bits, rows, colours=None, compression=0, used=0, magic=b"BM"):
    """A file with a 40-byte header. rows: the pixel data as it goes in the file."""
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in (colours or []))
    data = b"".join(rows) if isinstance(rows, list) else rows
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(data),
                       2835, 2835, used, 0)
    head = magic + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    return head + info + table + data


def core_file(width, height, bits, rows, colours=None):
    """A file with a 12-byte header and 3-byte colour entries."""
    table = b"".join(bytes((b, g, r)) for (r, g, b) in (colours or []))
    data = b"".join(rows)
    offset = 14 + 12 + len(table)
    core = struct.pack("<IHHHH", 12, width, height, 1, bits)
    head = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    return head + core + table + data


def index_rows(width, height, count, seed):
    """Rows of indexes, bottom row first, mixing every index in."""
    return [[(x * 7 + y * 3 + seed) % count for x in range(width)] for y in range(height)]


def write(name, content):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(content)


def main():
    os.makedirs(OUT, exist_ok=True)

    # Palette depths, both headers, odd widths.
    for bits, (w, h), seed in ((1, (13, 5), 1), (4, (7, 4), 2), (8, (5, 3), 3)):
        count = 1 << bits
        rows = [pack_row(r, bits) for r in index_rows(w, h, count, seed)]
        write(f"d{bits}_info.bmp", info_file(w, h, bits, rows, palette(count, seed)))
    for bits, (w, h), seed in ((1, (9, 3), 4), (4, (5, 3), 5), (8, (3, 2), 6)):
        count = 1 << bits
        rows = [pack_row(r, bits) for r in index_rows(w, h, count, seed)]
        write(f"d{bits}_core.bmp", core_file(w, h, bits, rows, palette(count, seed)))

    # Only 20 colours used, and the table holds only those.
    rows = [pack_row(r, 8) for r in index_rows(5, 3, 20, 7)]
    write("d8_used20.bmp", info_file(5, 3, 8, rows, palette(20, 7), used=20))

    # Top-down rows (negative height).
    rows = [pack_row(r, 8) for r in index_rows(6, 4, 256, 8)]
    write("d8_topdown.bmp", info_file(6, -4, 8, rows, palette(256, 8)))

    # Direct colour: 5-5-5, B G R, B G R X.
    rows = [pad4(b"".join(struct.pack("<H", (x * 4099 + y * 977) & 0x7FFF) for x in range(5)))
            for y in range(3)]
    write("d16.bmp", info_file(5, 3, 16, rows))
    rows = [pad4(bytes((x * 50 + y) % 256 for x in range(5 * 3))) for y in range(3)]
    write("d24.bmp", info_file(5, 3, 24, rows))
    rows = [pad4(bytes((x * 70 + y * 13) % 256 for x in range(3 * 3))) for y in range(4)]
    write("d24_topdown.bmp", info_file(3, -4, 24, rows))
    rows = [bytes(((x * 40 + y * 9) % 256 if x % 4 != 3 else 0) for x in range(3 * 4))
            for y in range(2)]
    write("d32.bmp", info_file(3, 2, 32, rows))

    # The RLE data below ends in two zero bytes after the end of bitmap, as it often does
    # (the independent decoder of the tests complains of data ending right there).

    # RLE8, width 7 (the reader's input buffer holds 7 bytes, so packets straddle refills):
    # runs, odd and even absolute runs with their pad, an end of line inside a row, and an
    # end of bitmap leaving the top rows at index 0.
    rle8 = bytes([
        3, 1, 0, 4, 9, 8, 7, 6,          # row 0: run 1 1 1, absolute 9 8 7 6
        0, 0,
        0, 3, 2, 3, 4, 0, 4, 5,          # row 1: absolute 2 3 4 (+pad), run 5 5 5 5
        0, 0,
        2, 6, 0, 0,                      # row 2: 6 6, then end of line (rest index 0)
        7, 15,                           # row 3: a full-row run
        0, 0,
        1, 10, 1, 11, 0, 1,              # row 4: 10 11, then end of bitmap (rows 5, 6: index 0)
    ])
    write("rle8.bmp", info_file(7, 7, 8, rle8 + bytes(2), palette(16, 9), compression=1, used=16))

    # RLE4, width 9: odd and even runs, absolute runs of 3 (2 bytes) and 5 (3 bytes + pad),
    # an end of line inside a row, a full row, and an end of bitmap.
    rle4 = bytes([
        5, 0x12, 0, 3, 0x34, 0x50, 1, 0x60,   # row 0: 1 2 1 2 1, absolute 3 4 5, 6
        0, 0,
        0, 5, 0x9A, 0xBC, 0xD0, 0, 4, 0xEF,   # row 1: absolute 9 A B C D (+pad), run E F E F
        0, 0,
        2, 0x77, 0, 0,                         # row 2: 7 7, end of line
        9, 0x3C,                               # row 3: the full row alternating 3 C
        0, 0,
        3, 0x21, 0, 1,                         # row 4: 2 1 2, end of bitmap (row 5: index 0)
    ])
    write("rle4.bmp", info_file(9, 6, 4, rle4 + bytes(2), palette(16, 10), compression=2))

    # The other two type words of the same layout.
    rows = [pack_row(r, 4) for r in index_rows(7, 4, 16, 2)]
    write("type_ic.bmp", info_file(7, 4, 4, rows, palette(16, 2), magic=b"IC"))
    write("type_pt.bmp", info_file(7, 4, 4, rows, palette(16, 2), magic=b"PT"))

    # A delta escape ends its row; its offsets are not followed.
    delta = bytes([2, 1, 0, 2, 5, 1, 4, 2, 0, 0, 0, 1])
    write("rle8_delta.bmp", info_file(4, 3, 8, delta, palette(4, 11), compression=1, used=4))


if __name__ == "__main__":
    main()
