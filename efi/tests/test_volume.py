"""Firmware volumes: the header, block map and file placement the builder writes, and the
one-line error the reader gives for each kind of bad volume."""
import struct
import unittest

from firmware_fixtures import driver_file, rechecksum_volume
from pi import FormatError, volume
from pi.guid import guid_bytes

FFS2 = guid_bytes("8C8CE578-8A3D-4F1C-9935-896185C32DD3")


class BuiltVolume(unittest.TestCase):
    def test_header_block_map_and_file(self):
        stored = driver_file()
        built = volume.build_volume([stored])
        (zero, file_system, length, signature, attributes, header_length, _, ext_header,
         reserved, revision) = struct.unpack_from("<16s16sQ4sIHHHBB", built)
        self.assertEqual((zero, file_system, signature, revision, reserved, ext_header),
                         (bytes(16), FFS2, b"_FVH", 2, 0, 0))
        self.assertEqual(length, len(built))
        self.assertEqual(attributes & 0x800, 0x800)  # erase polarity 1
        self.assertEqual(header_length, 0x48)
        self.assertEqual(sum(struct.unpack_from("<36H", built)) & 0xFFFF, 0)
        self.assertEqual(struct.unpack_from("<4I", built, 56), (1, 0x1000, 0, 0))
        self.assertEqual(built[0x48:0x48 + len(stored)], stored)
        self.assertEqual(set(built[0x48 + len(stored):]), {0xFF})

    def test_files_eight_byte_aligned_with_erased_padding(self):
        first, second = driver_file(), driver_file(b"\x07\x08")
        self.assertNotEqual(len(first) % 8, 0)
        built = volume.build_volume([first, second], block_size=0x200)
        parsed = volume.parse_volume(built)
        second_at = 0x48 + len(first) + -len(first) % 8
        self.assertEqual([offset for offset, _ in parsed.files], [0x48, second_at])
        self.assertEqual(set(built[0x48 + len(first):second_at]), {0xFF})
        self.assertEqual(len(built) % 0x200, 0)
        self.assertEqual(parsed.blocks, ((len(built) // 0x200, 0x200),))
        self.assertEqual(parsed.free, len(built) - second_at - len(second))


def changed(data: bytes, offset: int, new: bytes, rechecksum: bool = True) -> bytes:
    result = bytearray(data)
    result[offset:offset + len(new)] = new
    return rechecksum_volume(result) if rechecksum else bytes(result)


class BadVolume(unittest.TestCase):
    def test_each_fault_is_named(self):
        stored = driver_file()
        good = volume.build_volume([stored])
        broken_file = stored[:30] + bytes([stored[30] ^ 1]) + stored[31:]
        cases = {
            "cut in the header": (good[:60], "shorter than a volume header"),
            "cut in the file": (good[:0x80], "truncated: FvLength 4096, 128 bytes present"),
            "trailing bytes": (good + b"\xFF" * 8, "FvLength 4096, but 4104 bytes present"),
            "header checksum": (changed(good, 50, b"\x00\x00", False), "wrong header checksum"),
            "signature": (changed(good, 40, b"_FVX", False), "signature"),
            "zero vector": (changed(good, 3, b"\x01"), "zero vector"),
            "file system": (changed(good, 16, bytes(16)), "not FFS2"),
            "revision": (changed(good, 55, b"\x01"), "not revision 2"),
            "extended header": (changed(good, 52, b"\x60\x00"), "extended header"),
            "reserved attribute": (changed(good, 45, b"\x0D"), "reserved attribute bits"),
            "block map short": (changed(good, 56, b"\x02"), "covers 8192 bytes"),
            "block map unended": (changed(good, 64, b"\x01"), "block map is not runs"),
            "header length": (changed(good, 48, b"\x50\x00"), "block map is not runs"),
            "file": (changed(good, 0x48, broken_file), "file at 0x48: wrong data checksum"),
            "free space": (changed(good, len(good) - 1, b"\x00"),
                           f"free space from 0x{0x48 + len(stored):X}"),
            "padding": (changed(volume.build_volume([stored, stored]), 0x48 + len(stored),
                                b"\x00"), "padding before the file at"),
        }
        for case, (data, message) in cases.items():
            with self.subTest(case):
                with self.assertRaises(FormatError) as raised:
                    volume.parse_volume(data)
                self.assertIn(message, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
