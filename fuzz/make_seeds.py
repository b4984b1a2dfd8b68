#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/seed-*.

Each seed is built here in its target's input layout (described at the top of the target's
source), so a case can be read and changed as data. Regression cases that a fuzzer found are
kept beside the seeds as the raw files it wrote (crash-*, timeout-*, ...) and are not touched.
Run it again after changing a layout or a seed:  fuzz/make_seeds.py
"""
import json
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


# --- trace_text: TraceEnable, HistoryCount, line, mode, then path, message, texts by 0xFE ---
def trace_case(path, message, enable=1, history=0, line=151, values=None, texts=()):
    mode = b"\x01" + b"".join(u64(v) for v in values) if values is not None else b"\x00"
    parts = [path, message] + list(texts)
    return bytes([enable, history]) + u32(line) + mode + b"\xFE".join(
        p.encode("latin-1") if isinstance(p, str) else p for p in parts)


ENTRY = "Loading driver at 0x0 EntryPoint=0x0 [669ED5B1-49A3-4C59-9D2D-0432AD6CDB61] Foo.Entry("
TRACE_TEXT = {
    "driver-path": trace_case("LVDS\\LVDSDxe.cpp", "UpdateLvdsSetupToNvram Start\n"),
    "long-base-name": trace_case("Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.cpp", "x", line=0x12345),
    "filtered-package": trace_case("a\\MdeModulePkg\\Library\\Foo.c", "plain"),
    "filtered-at-start": trace_case("MDEPKG\\Foo.c", "plain"),
    "no-separator": trace_case("LVDSDxe", "plain"),
    "empty-path": trace_case("", ""),
    "not-initialised": trace_case("LVDS\\LVDSDxe.cpp", "x", enable=0),
    "path-around-254": trace_case("d/" * 125 + "FileNameLongerThanFifteen.c", "x"),
    "path-past-252": trace_case("x" * 260 + ".c", "x"),
    "module-entry": trace_case("a/b.c", ENTRY),
    "lower-case-guid": trace_case("a/b.c", ENTRY.lower()),
    "pei-core-entry": trace_case("a/b.c", "PeiCore.Entry( [669ED5B1-49A3-4C59-9D2D-0432AD6CDB61]", history=3),
    "pei-core-uninitialised": trace_case("a/b.c", "PEICORE.ENTRY(", enable=0),
    "guid-not-hex": trace_case("a/b.c", ".ENTRY( [669ED5B1-49A3-4C59-9D2D-0432AD6CDBZZ]"),
    "marker-past-254": trace_case("a/b.c", "y" * 250 + ".ENTRY(" + "[669ED5B1-49A3-4C59-9D2D-0432AD6CDB61]"),
    "guid-past-254": trace_case("a/b.c", ".ENTRY(" + "z" * 230 + "[669ED5B1-49A3-4C59-9D2D-0432AD6CDB61]"),
    "message-as-format": trace_case("a/b.c", "%a.%a(%g %d", values=[0, 8, 16, 42],
                                    texts=["PEICORE", "entry", bytes(range(16))]),
}


# --- identification: mode (1: answers 0x9F, 2: answers 0x90), the 0x9F and 0x90 answers ------
def id_case(id9f=None, id90=None):
    mode = (1 if id9f else 0) | (2 if id90 else 0)
    return bytes([mode]) + bytes(id9f or [0, 0, 0]) + bytes(id90 or [0, 0])


IDENTIFICATION = {
    "winbond": id_case([0xEF, 0x40, 0x18]),
    "winbond-32m": id_case([0xEF, 0x40, 0x19]),
    "sst25vf": id_case([0xBF, 0x25, 0x4B]),
    "sst25vf-small": id_case([0xBF, 0x25, 0x8E]),
    "esmt-b": id_case([0x8C, 0x21, 0x16]),
    "cypress": id_case([0x01, 0x02, 0x20]),
    "spansion": id_case([0x01, 0x02, 0x15]),
    "micron-25p": id_case([0x20, 0x20, 0x18]),
    "intel": id_case([0x89, 0x89, 0x16]),
    "atmel": id_case([0x1F, 0x44, 0x77]),
    "sst26vf": id_case([0xBF, 0x26, 0x43]),
    "sst25lf080": id_case(None, [0xBF, 0x80]),
    "sst25lf040-behind-unknown": id_case([0x12, 0x34, 0x56], [0xBF, 0x44]),
    "unknown": id_case([0x12, 0x34, 0x16]),
    "silent": id_case(),
    "intel-saf-letters": id_case([0x49, 0x53, 0x41]),
}


# --- flash_operations: shape, faults, two stuck bits, ignored opcode, then 9-byte operations --
READ, ERASE, ERASE_SECTOR, PROGRAM, UNPROTECT = range(5)
TRANSLATE, ROM3 = 0x10, 0x20  # kind bits: a processor address, in the ROM3 window
PAGED, BYTE_PROGRAM, SLOW, MIB32, MIB64, SPANSION, SST26 = range(7)  # parts
NO_ROM3, WITH_ROM3, SWIZZLED = range(3)  # window layouts
CAPACITY = {PAGED: 1 << 20, BYTE_PROGRAM: 1 << 20, SLOW: 1 << 20, MIB32: 32 << 20, MIB64: 64 << 20,
            SPANSION: 32 << 20, SST26: 8 << 20}
PSP = 0x40
BIG = 0x40000000  # an erase size bit: up to a 64 KiB block and a sector


def reach_offset(part, offset):
    """The offset value that names flash offset `offset` in the part's reach (see the target)."""
    capacity, around = CAPACITY[part], 128 << 10
    if capacity <= 8 * around:
        return offset
    flat = 0
    for boundary in range(0, capacity + (16 << 20), 16 << 20):
        at = min(boundary, capacity)  # the end, also off a boundary
        first, end = max(0, at - around), min(capacity, at + around)
        if first <= offset < end:
            return flat + offset - first
        flat += end - first
    raise ValueError(f"{offset:#x} is outside the reach")


def flash_case(ops, part=PAGED, layout=NO_ROM3, faults=0,
               stuck=((0x1234, 0x01, 0x00), (0x1F000, 0x80, 0x80)), ignored=0):
    head = bytes([part | layout << 3, faults])
    head += b"".join(u32(reach_offset(part, o)) + bytes([m, v]) for o, m, v in stuck) + bytes([ignored])
    return head + b"".join(bytes([k]) + u32(reach_offset(part, o)) + u32(n) for k, o, n in ops)


def program_size(size, seed): return size | seed << 24


def round_trip(offset, kind_bits=0):
    return [(ERASE | kind_bits, offset & ~0xFFF, 0x2000), (PROGRAM | kind_bits, offset, program_size(0x180, 0x42)),
            (READ | kind_bits, offset, 0x200), (ERASE_SECTOR, offset & ~0xFFF, 0)]


FLASH_OPERATIONS = {
    "program-read": flash_case([(PROGRAM, 0x100F0, program_size(100, 0x42)), (READ, 0x10000, 0x200)]),
    "erase-reprogram": flash_case([(PROGRAM, 0x1000, program_size(0x300, 2)), (ERASE, 0x0, BIG | 0x10000),
                                   (PROGRAM, 0x1000, program_size(0x300, 4)), (READ, 0x1000, 0x300)]),
    "erase-unaligned": flash_case([(ERASE, 0xF000, BIG | 0x11000), (ERASE, 0x100, 0x80001000)]),
    "erased-data": flash_case([(PROGRAM, 0x3000, program_size(0x100, 1))]),
    "stuck-bits": flash_case([(PROGRAM, 0x1200, program_size(0x80, 0x10)), (ERASE, 0x20000, 0x1000)], faults=1),
    "ignored-write-enable": flash_case([(PROGRAM, 0x0, program_size(64, 6)), (ERASE, 0, 0x1000)], faults=2, ignored=0),
    "ignored-block-erase": flash_case([(PROGRAM, 0x0, program_size(64, 6)), (ERASE, 0, BIG | 0x10000)], faults=2, ignored=4),
    "protected": flash_case([(PROGRAM, 0xF0000, program_size(16, 8)), (UNPROTECT, 0, 0),
                             (PROGRAM, 0xF0000, program_size(16, 8))], faults=7 << 2),
    "byte-program": flash_case(round_trip(0x4010), part=BYTE_PROGRAM, faults=7 << 2),
    "slow": flash_case(round_trip(0x8000) + [(ERASE, 0x10000, BIG | 0x10000)], part=SLOW),
    "psp-mailbox": flash_case(round_trip(0x2000), faults=PSP),
    "rom2-window": flash_case(round_trip(0x5000, TRANSLATE), layout=WITH_ROM3),
    "32mib-3-byte": flash_case(round_trip(0xFFF000) + round_trip(0x1000100) + round_trip(0x1FFF000), part=MIB32),
    "32mib-4-byte": flash_case(round_trip(0xFFF000) + round_trip(0x1000100), part=MIB32, layout=WITH_ROM3),
    "32mib-rom3": flash_case(round_trip(0x1000100, TRANSLATE | ROM3) + round_trip(0x300, TRANSLATE | ROM3),
                             part=MIB32, layout=WITH_ROM3),
    "64mib-swizzled": flash_case(round_trip(0x1000100, TRANSLATE | ROM3) + round_trip(0x3FFF000, TRANSLATE | ROM3)
                                 + round_trip(0x2001000, TRANSLATE), part=MIB64, layout=SWIZZLED),
    "spansion-protected": flash_case(round_trip(0x1FFF000) + [(UNPROTECT, 0, 0)] + round_trip(0x1FFF000),
                                     part=SPANSION, faults=7 << 2),
    "sst26-edge-blocks": flash_case(round_trip(0x1000) + [(UNPROTECT, 0, 0)] + round_trip(0x7FE000) + round_trip(0x7F0000),
                                    part=SST26, layout=WITH_ROM3),
    "64mib-psp": flash_case(round_trip(0x2FFFF00) + round_trip(0x3001000), part=MIB64, faults=PSP),
}
# A program piece of erased data over programmed bytes leaves them as they are.
FLASH_REGRESSIONS = {
    "erased-piece-keeps-bytes": flash_case([(PROGRAM, 0x1100, program_size(3, 2)),
                                            (PROGRAM, 0x10FE, program_size(5, 1)), (READ, 0x10F0, 0x20)]),
}


# --- hob_walk: the raw HOB list -----------------------------------------------------------------
LVDS_HOB_GUID = bytes.fromhex("0cebc0baed04634da4c56710ec3ea4e8")  # BAC0EB0C-04ED-4D63-A4C5-6710EC3EA4E8
OTHER_GUID = bytes(range(16))


def hob(kind, body, length=None):
    padded = body + bytes(-len(body) % 8)
    return u16(kind) + u16(8 + len(padded) if length is None else length) + bytes(4) + padded


HANDOFF = hob(1, bytes(48))
END = hob(0xFFFF, b"")


def guid_hob(guid, data, length=None): return hob(4, guid + data, length)


HOB_WALK = {
    "typical": HANDOFF + guid_hob(LVDS_HOB_GUID, b"\x01\x03") + END,
    "only-end": END,
    "handoff-and-end": HANDOFF + END,
    "other-guid-first": HANDOFF + guid_hob(OTHER_GUID, b"\x07\x07") + guid_hob(LVDS_HOB_GUID, b"\x05\x06") + END,
    "two-setup-hobs": HANDOFF + guid_hob(LVDS_HOB_GUID, b"\x0A\x0B") + guid_hob(LVDS_HOB_GUID, b"\x0C\x0D") + END,
    "other-types": HANDOFF + hob(3, bytes(40)) + hob(2, bytes(16)) + guid_hob(LVDS_HOB_GUID, b"\x11\x22") + END,
    "zero-length": HANDOFF + hob(3, bytes(8), length=0) + guid_hob(LVDS_HOB_GUID, b"\x01\x03") + END,
    "no-end": HANDOFF + guid_hob(OTHER_GUID, b"\x01\x02"),
    "truncated-guid-hob": HANDOFF + guid_hob(LVDS_HOB_GUID, b"", length=24) + END,
    "length-past-the-list": HANDOFF + hob(3, bytes(8), length=0xFFF8),
    "odd-length": HANDOFF + hob(3, bytes(8), length=13) + bytes(3) + END,
}

# --- store_patch: LvdsControl, PanelType, into-backup bit, then the store contents ----------------
KEY = b"LVDSSetupData"


def store_case(contents, setup=(0x01, 0x03), backup=False):
    return bytes(setup) + bytes([1 if backup else 0]) + contents


def at(offset, data, size=None):
    body = bytearray(b"\xFF" * (size or offset + len(data)))
    body[offset:offset + len(data)] = data
    return bytes(body)


STORE_PATCH = {
    "differing": store_case(at(0x200, KEY + b"\x00\x02\x00")),
    "equal": store_case(at(0x200, KEY + b"\x00\x01\x03")),
    "only-one-differs": store_case(at(0x200, KEY + b"\x00\x01\x00")),
    "missed-after-l": store_case(at(0x200, b"L" + KEY + b"\x00\x02\x00")),
    "twice": store_case(at(0x200, KEY + b"\x00\x02\x00" + KEY + b"\x00\x04\x04")),
    "byte-behind-key-kept": store_case(at(0x200, KEY + b"\x5A\x02\x00")),
    "backup-store": store_case(at(0x300, KEY + b"\x00\x02\x00"), backup=True),
    "main-flags-backup-inactive": store_case(at(0x8F, b"\xE0") + at(0x100, KEY + b"\x00\x09\x09")[0x90:]),
    "no-key": store_case(bytes(range(256)) * 4),
    "key-at-the-end": store_case(at(0x20000 - 14, KEY + b"\x00")),
    "setup-bytes-last": store_case(at(0x20000 - 16, KEY + b"\x00\x02\x00")),
    "partial-keys": store_case(at(0x10, b"LVDS" + b"LVDSSetup" + b"LVDSSetupDat" + KEY + b"\x00\x00\x00")),
}


# --- board_file: the file's bytes ---------------------------------------------------------------
def board(**sections): return json.dumps(sections, indent=1).encode()


BOARD_FILE = {
    "empty-object": b"{}",
    "not-json": b"cpu: {signature: 0x00830F10",
    "cpu-spi": board(cpu={"signature": "0x00810F10", "msrs": {"0xC0010064": None}, "tsc_hz": 100000000},
                     spi={"registers": {"0x50": "0x00000001", "0x5C": "0x01"}, "byte_ns": 8,
                          "psp": {"use_psp": True, "latency_ns": 5, "status": 0, "result": 1}}),
    "custom-part": board(flash={"part": "Winbond W25Q256JV", "name": "Custom", "capacity": 67108864, "page_size": 1,
                                "erase": [{"opcode": "0x20", "size": 4096, "addressing": "current", "time_ns": 1000}],
                                "protect": {"bits": "0x1C", "bottom_bit": "0x20", "unit": 65536},
                                "mode_register": {"opcode": "0x15", "bit": "0x01"}, "enter_4byte": "0xB7",
                                "four_byte_read_program": True, "program_ns": 10, "write_times": "maximum"}),
    "jedec-part": board(flash={"jedec_id": [0xEF, 0x40, 0x19], "power_up_status": "0x1C",
                               "power_up_four_byte_mode": True, "write_protect_pin_low": True}),
    "platform": board(lpc={"rom2_start": "0xFE00", "rom2_end": "0xFFFF"},
                      rtc={"year": 2099, "month": 12, "day": 31, "hours": 23, "minutes": 59, "seconds": 59},
                      cmos={"standard": {"0x0E": "0x80"}, "extended": {"0x98": "0x00", "0x99": "0x07"}}),
    "hob-nvram": board(hob={"published": True, "lvds_setup": [2, 0], "others": [{"type": 4, "body": "00112233"}]},
                       variables={"LVDSSetupData": "0103"},
                       nvram={"main_flag": "0xE0", "backup_flag": "0xF0",
                              "record": {"store": "backup", "offset": 4096, "bytes": "000102"},
                              "patches": [{"store": "main", "offset": 143, "bytes": "E0"}], "fill": "0xFF"}),
    "raw-hob": board(hob={"raw": "0100380000000000" + "00" * 48 + "FFFF080000000000"}),
    "faults": board(faults={"pool": {"failing_calls": [1, 3], "failing_sizes": [131072], "status": "0x8000000000000009"},
                            "flash_service": {"read_error": True, "short_read": 16},
                            "get_variable": "0x800000000000000E",
                            "spi": {"busy_readings": 300, "busy_forever": False, "execute_never_clears": False},
                            "flash": {"stuck_bits": [{"offset": 4096, "mask": "0x01", "value": "0x00"}],
                                      "ignored_opcodes": ["0x06"], "never_ready": False}}),
    "protocols": board(protocols={"pcd": False, "efi_pcd": True, "flash_service": True, "debug_service": False},
                       pcd={"1": {"type": "uint32", "value": 7}}),
    "huge-numbers": b'{"cpu": {"tsc_hz": 1e300}, "flash": {"capacity": 18446744073709551616, "program_ns": -1},'
                    b' "rtc": {"year": 12345678901234567890}}',
    "duplicate-keys": b'{"rtc": {"year": 2020, "year": 2021}, "rtc": {}}',
    "deeply-nested": b'{"hob": {"others": ' + b"[" * 20000 + b"]" * 20000 + b"}}",
}


# --- cmos_decode: the JSON bit, then the file's bytes ---------------------------------------------
def extended_bank(trace_enable=1, history=0, records=()):
    bank = bytearray(256)
    bank[0x98], bank[0x99] = trace_enable, history
    for at, data in records:
        bank[at:at + len(data)] = data
    return bytes(bank)


RECORD = bytes([0x12, 0x34, 0x56, 0x78, 0x9A, 0x01, 0x06, 0x14, 0x09, 0x1E]) + b"LvdsDxe.c\0\0\0" + u16(151)
CMOS_DECODE = {
    "empty": b"\x01",
    "current-only": b"\x00" + extended_bank(records=[(0x9A, RECORD)]),
    "history-json": b"\x01" + extended_bank(history=3, records=[(0x9A, RECORD), (0xB6, RECORD), (0xD2, RECORD)]),
    "both-banks": b"\x01" + bytes(range(128)) + extended_bank(history=0xFF, records=[(0x9A, bytes(range(0x80, 0x9C)))]),
    "wrong-size": b"\x00" + bytes(255),
}


def write(target, cases, prefix="seed"):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob(f"{prefix}-*"):
        old.unlink()
    for name, data in cases.items():
        (folder / f"{prefix}-{name}").write_bytes(data)


if __name__ == "__main__":
    write("print_engine", PRINT_ENGINE)
    write("trace_text", TRACE_TEXT)
    write("identification", IDENTIFICATION)
    write("flash_operations", FLASH_OPERATIONS)
    (CORPUS / "flash_operations" / "regression-erased-piece-keeps-bytes").write_bytes(
        FLASH_REGRESSIONS["erased-piece-keeps-bytes"])
    write("hob_walk", HOB_WALK)
    write("store_patch", STORE_PATCH)
    write("board_file", BOARD_FILE)
    write("cmos_decode", CMOS_DECODE)
