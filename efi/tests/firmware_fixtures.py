"""Small firmware files and volumes for the packaging tests, and the sums that check them,
written out here from the PI layouts rather than taken from the code under test."""
import struct
import sys
from pathlib import Path

EFI = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(EFI))

from pi import ffs  # noqa: E402
from pi.guid import guid_bytes  # noqa: E402

FILE_GUID = guid_bytes("2ECD3AFF-2C9C-45F0-91B3-8A0381F55E7A")
FLASH_SERVICE = guid_bytes("755B6596-6896-4BA3-B3DD-1C629FD1EA88")
VARIABLE_ARCH = guid_bytes("1E5668E2-8481-11D4-BCF1-0080C73C8881")
# The least a PE reader accepts: MZ, the PE header's offset at 0x3C, the PE signature there.
TINY_IMAGE = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40) + b"PE\0\0" + bytes(11)


def driver_file(depex: bytes | None = b"\x06\x08", image: bytes = TINY_IMAGE) -> bytes:
    sections = [ffs.Section(ffs.PE32, image)]
    if depex is not None:
        sections.append(ffs.Section(ffs.DXE_DEPEX, depex))
    sections += [ffs.Section(ffs.USER_INTERFACE, "LvdsDxe".encode("utf-16-le") + b"\0\0"),
                 ffs.Section(ffs.VERSION, b"\x01\x00" + "1.0".encode("utf-16-le") + b"\0\0")]
    return ffs.build_file(FILE_GUID, ffs.DRIVER, sections)


def rechecksum_file(stored: bytes | bytearray) -> bytes:
    """The file with both checksums made right again for its (possibly changed) bytes."""
    data = bytearray(stored)
    data[16] = data[17] = 0
    data[17] = -sum(data[24:]) & 0xFF
    data[16] = -(sum(data[:24]) - data[17] - data[23]) & 0xFF
    return bytes(data)


def rechecksum_volume(stored: bytes | bytearray) -> bytes:
    data = bytearray(stored)
    header_length = struct.unpack_from("<H", data, 48)[0]
    data[50:52] = b"\0\0"
    words = struct.unpack_from(f"<{header_length // 2}H", data)
    struct.pack_into("<H", data, 50, -sum(words) & 0xFFFF)
    return bytes(data)


def replace_section_content(stored: bytes, section_type: int, content: bytes) -> bytes:
    """The file rebuilt with one section's content replaced, checksums right."""
    parsed = ffs.parse_file(stored)
    sections = [ffs.Section(s.type, content if s.type == section_type else s.content)
                for s in parsed.sections]
    return ffs.build_file(parsed.name, parsed.type, sections)
