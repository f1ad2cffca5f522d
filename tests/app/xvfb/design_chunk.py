#!/usr/bin/env python3
"""Writes one top-level chunk of a design file (with its header) to a file of its own.

A design file is a 'FORM' of big-endian lengths: 'FORM', length, form type, then chunks of
tag, length and body, each body padded to an even length. Usage:
    design_chunk.py <design file> <tag> <output>
Exits 1 when the file is not such a form or holds no such chunk, or a length runs past it.
"""
import struct
import sys


def chunk(data: bytes, tag: bytes) -> bytes:
    if len(data) < 12 or data[:4] != b"FORM":
        raise ValueError("not a form")
    (form_length,) = struct.unpack(">I", data[4:8])
    end = 8 + form_length
    if end > len(data):
        raise ValueError("the form is longer than the file")
    at = 12
    while at + 8 <= end:
        (length,) = struct.unpack(">I", data[at + 4:at + 8])
        if at + 8 + length > end:
            raise ValueError(f"chunk {data[at:at + 4]!r} runs past the form")
        if data[at:at + 4] == tag:
            return data[at:at + 8 + length]
        at += 8 + length + (length & 1)
    raise ValueError(f"no {tag!r} chunk")


def main() -> int:
    if len(sys.argv) != 4 or len(sys.argv[2]) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        found = chunk(data, sys.argv[2].encode("ascii"))
    except ValueError as e:
        print(f"{sys.argv[1]}: {e}", file=sys.stderr)
        return 1
    with open(sys.argv[3], "wb") as f:
        f.write(found)
    return 0


if __name__ == "__main__":
    sys.exit(main())
