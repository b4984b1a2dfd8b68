#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/seed-*.

Each seed is built here in its target's input layout (described at the top of the target's
source), so a case can be read and changed as data. Regression cases that a fuzzer found are
kept beside the seeds as the raw files it wrote (crash-*, timeout-*, ...) and are not touched.
Run it again after changing a layout or a seed:  fuzz/make_seeds.py
"""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def u16(v): return struct.pack("<H", v)
def u32(v): return struct.pack("<I", v)
def u64(v): return struct.pack("<Q", v & 0xFFFFFFFFFFFFFFFF)


# --- print_engine: flags, Size, eight argument values, format and texts split by 0xFE ---------
OUTPUT_WIDE, FORMAT_WIDE, COUNT_ONLY = 0x40, 0x100, 0x2000


def print_case(fmt, values=(), texts=(), flags=0, size=255):
    values = list(values) + [0] * (8 - len(values))
    if flags & FORMAT_WIDE:
        fmt = fmt.encode("utf-16-le") if isinstance(fmt, str) else fmt
    elif isinstance(fmt, str):
        fmt = fmt.encode("latin-1")
    body = b"\xFE".join([fmt] + [t.encode("latin-1") if isinstance(t, str) else t for t in texts])
    return u16(flags) + u16(size) + b"".join(u64(v) for v in values) + body


GUID = bytes.fromhex("b1d59e66a349594c9d2d0432ad6cdb61")  # 669ED5B1-49A3-4C59-9D2D-0432AD6CDB61
TIME = struct.pack("<HBBBBBBIhBB", 2023, 7, 4, 9, 5, 0, 0, 0, 0, 0, 0)

PRINT_ENGINE = {
    "numbers": print_case("%5d|%-5d|%05d|%+d|% d|%,d|%,08d|%.0d|%5.3d|%08.3d|%.d",
                          [42, 42, -42, 42, 42, -1234567, 1234, 0, 7, 5]),
    "hex": print_case("%x %X %8x %8X %lx %p %+p %+x %,x", [255, 255, 0xABCD, 0xABCD, -1, 0x1234, 0x10, 255]),
    "unsigned": print_case("%u %lu %d %d %+u % u", [-1, -1, 0x80000000, 0x100000005, 5, 5]),
    "stars": print_case("%*d|%-*d|%.*d|%*.*d", [6, 42, 6, 42, 4, 42, 6, 4]),
    "texts": print_case("%.2a|%.8a|%-8a|%.a|%a|%s|%S|%c", [0, 0, 0, 0, 7, 8, 0, 0x141],
                        ["abcdef", "\u00e9t\u00e9"]),
    "guid-time": print_case("%g %.8g %g %t %t", [0, 0, 7, 8, 7], [GUID, TIME]),
    "status": print_case("%r %r %r %r %r %r %r",
                         [0, 7, 8, 1 | 1 << 63, 35 | 1 << 63, 36 | 1 << 63, 1 << 63]),
    "line-ends": print_case("P\nQ\r\nR\rS\n\rT%a", [0], ["x\ny"]),
    "odd-ends": print_case("%5%|%5z|%D|%5", []),
    "cut": print_case("hello world %20d and more %a", [12345], ["text"], size=6),
    "size-one": print_case("hello", size=1),
    "size-zero": print_case("hello", size=0),
    "wide-output": print_case("A%dB\n", [7], flags=OUTPUT_WIDE, size=4),
    "wide-format": print_case("X%dY%s", [99, 0], ["\x41\x01\x42\x00"], flags=FORMAT_WIDE | OUTPUT_WIDE),
    "count-only": print_case("%2d%3a", [12345, 0], ["abcdef"], flags=COUNT_ONLY),
    "long-field": print_case("%-300a|%400d", [0, 1], ["x"], size=700),
}


def write(target, cases):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("seed-*"):
        old.unlink()
    for name, data in cases.items():
        (folder / f"seed-{name}").write_bytes(data)


if __name__ == "__main__":
    write("print_engine", PRINT_ENGINE)
