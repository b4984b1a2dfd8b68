"""Firmware files, their sections and dependency expressions: what the builder writes, byte by
byte, and the one-line error the reader gives for each kind of bad file."""
import struct
import unittest

from firmware_fixtures import (FILE_GUID, FLASH_SERVICE, TINY_IMAGE, VARIABLE_ARCH, driver_file,
                               rechecksum_file, replace_section_content)
from pi import FormatError, depex, ffs


class BuiltFile(unittest.TestCase):
    def test_header_fields_and_checksums(self):
        stored = driver_file()
        name, header_sum, file_sum, file_type, attributes, size, state = \
            struct.unpack_from("<16sBBBB3sB", stored)
        self.assertEqual(name, FILE_GUID)
        self.assertEqual((file_type, attributes, state), (0x07, 0x40, 0xF8))
        self.assertEqual(int.from_bytes(size, "little"), len(stored))
        self.assertEqual((sum(stored[:24]) - file_sum - state) & 0xFF, 0)
        self.assertEqual(sum(stored[24:]) & 0xFF, -file_sum & 0xFF)

    def test_sections_in_order_four_byte_aligned(self):
        stored = driver_file(depex.all_of([FLASH_SERVICE]))
        offset, seen = 24, []
        while offset < len(stored):
            offset += -offset % 4
            size = int.from_bytes(stored[offset:offset + 3], "little")
            seen.append((stored[offset + 3], stored[offset + 4:offset + size]))
            offset += size
        self.assertEqual(offset, len(stored))
        self.assertEqual(seen, [
            (0x10, TINY_IMAGE),
            (0x13, b"\x02" + FLASH_SERVICE + b"\x08"),
            (0x15, "LvdsDxe\0".encode("utf-16-le")),
            (0x14, b"\x01\x00" + "1.0\0".encode("utf-16-le"))])

    def test_read_back(self):
        parsed = ffs.parse_file(driver_file())
        self.assertEqual(ffs.describe(parsed),
                         "DRIVER 2ECD3AFF-2C9C-45F0-91B3-8A0381F55E7A, attributes 0x40; sections "
                         'PE32 (79 bytes), DXE_DEPEX TRUE END, USER_INTERFACE "LvdsDxe", '
                         'VERSION 1 "1.0"')


def corrupt(stored: bytes, offset: int, value: int, rechecksum: bool = True) -> bytes:
    data = bytearray(stored)
    data[offset] = value
    return rechecksum_file(data) if rechecksum else bytes(data)


class BadFile(unittest.TestCase):
    def test_each_fault_is_named(self):
        good = driver_file()
        depex_content = good.index(b"\x06\x08", 24 + 4 + len(TINY_IMAGE))
        cases = {
            "header cut": (good[:20], "shorter than the 24-byte file header"),
            "data cut": (good[:100], "truncated: size"),
            "header checksum": (corrupt(good, 16, good[16] ^ 1, False), "wrong header checksum"),
            "data checksum": (corrupt(good, 30, good[30] ^ 1, False), "wrong data checksum"),
            "state": (corrupt(good, 23, 0xFC, False), "state 0xFC is not a complete file's"),
            "file type": (corrupt(good, 18, 0x55), "file type 0x55"),
            "large file": (corrupt(good, 19, 0x41), "large file"),
            "fixed checksum": (corrupt(good, 19, 0x00), "without the checksum attribute"),
            "section size": (corrupt(good, 24, 0xF0), "does not fit"),
            "section type": (corrupt(good, 27, 0x42), "section type 0x42"),
            "PE32 content": (corrupt(good, 28, ord("X")), "does not start with an MZ header"),
            "depex": (corrupt(good, depex_content, 0x08), "END is followed by"),
            "name unterminated": (replace_section_content(good, ffs.USER_INTERFACE, b"L\0x\0"),
                                  "USER_INTERFACE is not one NUL-terminated UTF-16 string"),
            "name with a NUL": (replace_section_content(good, ffs.USER_INTERFACE,
                                                        b"L\0\0\0x\0\0\0"),
                                "USER_INTERFACE is not one NUL-terminated"),
            "version without text": (replace_section_content(good, ffs.VERSION, b"\x01\x00"),
                                     "VERSION is not one NUL-terminated"),
        }
        for case, (data, message) in cases.items():
            with self.subTest(case):
                with self.assertRaises(FormatError) as raised:
                    ffs.parse_file(data)
                self.assertIn(message, str(raised.exception))
                self.assertNotIn("\n", str(raised.exception))


class DependencyExpression(unittest.TestCase):
    def test_all_of_pushes_each_protocol_and_ands_them(self):
        self.assertEqual(depex.all_of([FLASH_SERVICE, VARIABLE_ARCH]),
                         b"\x02" + FLASH_SERVICE + b"\x02" + VARIABLE_ARCH + b"\x03\x08")
        self.assertEqual(depex.all_of([]), b"\x06\x08")
        self.assertEqual(depex.text(depex.all_of([FLASH_SERVICE])),
                         "PUSH 755B6596-6896-4BA3-B3DD-1C629FD1EA88 END")

    def test_grammar(self):
        push = b"\x02" + FLASH_SERVICE
        accepted = [push + push + b"\x04\x05\x08", b"\x09" + push + b"\x08",
                    b"\x00" + FLASH_SERVICE + b"\x08", b"\x07\x08"]
        for expression in accepted:
            with self.subTest(expression.hex()):
                depex.decode(expression)
        rejected = {
            b"": "ends without END",
            push: "ends without END",
            push[:10]: "lacks its 16-byte GUID",
            push + b"\x03\x08": "AND needs 2 values",
            b"\x05\x08": "NOT needs 1 values",
            push + push + b"\x08": "END leaves 2 values",
            b"\x08": "END leaves 0 values",
            push + b"\x08\x08": "END is followed by 1 bytes",
            b"\x00" + FLASH_SERVICE + push + b"\x08": "BEFORE must be the only opcode",
            push + b"\x09\x08": "SOR may only come first",
            b"\x0A\x08": "0x0A is no dependency opcode",
        }
        for expression, message in rejected.items():
            with self.subTest(expression.hex()):
                with self.assertRaises(FormatError) as raised:
                    depex.decode(expression)
                self.assertIn(message, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
