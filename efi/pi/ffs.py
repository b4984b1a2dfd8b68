"""Firmware files and their sections (PI specification, volume 3, firmware file and file
section formats).

A file is a 24-byte header (name GUID, header and data checksums, type, attributes, 24-bit size,
state) followed by its data; for every type but RAW and PAD the data is a run of sections, each
a 4-byte header (24-bit size, type) and its content, each starting 4-byte aligned in the file.
The files built here are complete (state: header and data valid) as they are stored in a
volume of erase polarity 1, where state bits are kept inverted.
"""
import struct
from dataclasses import dataclass

from pi import FormatError, depex
from pi.guid import guid_text

HEADER = struct.Struct("<16sBBBB3sB")  # Name, checksums, Type, Attributes, Size, State
SECTION_HEADER = struct.Struct("<3sB")  # Size, Type
SECTION_ALIGNMENT = 4
MAX_SIZE = 0xFFFFFF  # above it a file or section needs the large (extended-size) header

FILE_TYPES = {0x01: "RAW", 0x02: "FREEFORM", 0x07: "DRIVER", 0x09: "APPLICATION", 0xF0: "PAD"}
WITHOUT_SECTIONS = {0x01, 0xF0}
DRIVER = 0x07

ATTRIB_LARGE_FILE = 0x01
ATTRIB_FIXED = 0x04
ATTRIB_DATA_ALIGNMENT = 0x38  # bits 5-3: data alignment of 1, 16, 128, 512, 1K, 4K, 32K, 64K
ATTRIB_CHECKSUM = 0x40
DATA_ALIGNMENTS = (1, 16, 128, 512, 1024, 4096, 32768, 65536)
FIXED_CHECKSUM = 0xAA  # FileChecksum of a file whose data is not checksummed

# State bits as set; a volume of erase polarity 1 stores their complement.
STATE_HEADER_CONSTRUCTION, STATE_HEADER_VALID, STATE_DATA_VALID = 0x01, 0x02, 0x04
COMPLETE = STATE_HEADER_CONSTRUCTION | STATE_HEADER_VALID | STATE_DATA_VALID

PE32, PIC, TE, DXE_DEPEX, VERSION, USER_INTERFACE, RAW = 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x19
SECTION_TYPES = {PE32: "PE32", PIC: "PIC", TE: "TE", DXE_DEPEX: "DXE_DEPEX", VERSION: "VERSION",
                 USER_INTERFACE: "USER_INTERFACE", RAW: "RAW"}


@dataclass(frozen=True)
class Section:
    type: int
    content: bytes

    @property
    def name(self) -> str:
        return SECTION_TYPES[self.type]


@dataclass(frozen=True)
class FirmwareFile:
    name: bytes
    type: int
    attributes: int
    size: int
    sections: tuple[Section, ...]

    def section(self, section_type: int) -> Section | None:
        return next((s for s in self.sections if s.type == section_type), None)


def sum8(data: bytes) -> int:
    return sum(data) & 0xFF


def stored_state(state: int, erase_polarity: int) -> int:
    return state ^ 0xFF if erase_polarity else state


def ucs2z(text: str) -> bytes:
    return text.encode("utf-16-le") + b"\0\0"


def version_content(build_number: int, version: str) -> bytes:
    return struct.pack("<H", build_number) + ucs2z(version)


def encode_section(section: Section) -> bytes:
    size = SECTION_HEADER.size + len(section.content)
    if size > MAX_SIZE:
        raise FormatError(f"{section.name} section of {size} bytes needs an extended header")
    return SECTION_HEADER.pack(size.to_bytes(3, "little"), section.type) + section.content


def build_file(name: bytes, file_type: int, sections: list[Section]) -> bytes:
    """A complete file holding the sections, with both checksums, stored for erase polarity 1."""
    data = b""
    for section in sections:
        data += bytes(-len(data) % SECTION_ALIGNMENT) + encode_section(section)
    size = HEADER.size + len(data)
    if size > MAX_SIZE:
        raise FormatError(f"a file of {size} bytes needs the large file header")
    attributes = ATTRIB_CHECKSUM
    header = HEADER.pack(name, 0, 0, file_type, attributes, size.to_bytes(3, "little"), 0)
    return HEADER.pack(name, -sum8(header) & 0xFF, -sum8(data) & 0xFF, file_type, attributes,
                       size.to_bytes(3, "little"), stored_state(COMPLETE, 1)) + data


def parse_file(data: bytes, erase_polarity: int = 1, at: int = 0) -> FirmwareFile:
    """The file at the start of data, every header field and section checked. `at` is where the
    file lies in its volume, for data alignment and for the messages."""
    where = f"file at 0x{at:X}"
    if len(data) < HEADER.size:
        raise FormatError(f"{where}: {len(data)} bytes, shorter than the 24-byte file header")
    name, header_sum, file_sum, file_type, attributes, size3, state = HEADER.unpack_from(data)
    size = int.from_bytes(size3, "little")
    if attributes & ATTRIB_LARGE_FILE:
        raise FormatError(f"{where}: a large file, which an FFS2 volume does not hold")
    if attributes & ~(ATTRIB_FIXED | ATTRIB_DATA_ALIGNMENT | ATTRIB_CHECKSUM):
        raise FormatError(f"{where}: reserved attribute bits set in 0x{attributes:02X}")
    if sum8(data[:HEADER.size]) != sum8(bytes([file_sum, state])):
        raise FormatError(f"{where}: wrong header checksum 0x{header_sum:02X}")
    if stored_state(state, erase_polarity) != COMPLETE:
        raise FormatError(f"{where}: state 0x{state:02X} is not a complete file's "
                          f"(0x{stored_state(COMPLETE, erase_polarity):02X})")
    if file_type not in FILE_TYPES:
        raise FormatError(f"{where}: file type 0x{file_type:02X} is not one this reader knows")
    if size < HEADER.size:
        raise FormatError(f"{where}: size {size} is smaller than its header")
    if size > len(data):
        raise FormatError(f"{where}: truncated: size {size}, {len(data)} bytes present")
    alignment = DATA_ALIGNMENTS[(attributes & ATTRIB_DATA_ALIGNMENT) >> 3]
    if (at + HEADER.size) % alignment:
        raise FormatError(f"{where}: data not {alignment}-byte aligned as its attributes say")
    body = data[HEADER.size:size]
    if attributes & ATTRIB_CHECKSUM:
        if sum8(body) != -file_sum & 0xFF:
            raise FormatError(f"{where}: wrong data checksum 0x{file_sum:02X}")
    elif file_sum != FIXED_CHECKSUM:
        raise FormatError(f"{where}: data checksum 0x{file_sum:02X} without the checksum "
                          f"attribute, not 0x{FIXED_CHECKSUM:02X}")
    sections = () if file_type in WITHOUT_SECTIONS else parse_sections(body, where)
    return FirmwareFile(name, file_type, attributes, size, sections)


def parse_sections(body: bytes, where: str) -> tuple[Section, ...]:
    sections = []
    offset = 0
    while offset < len(body):
        offset += -offset % SECTION_ALIGNMENT
        at = f"{where}: section at file offset 0x{HEADER.size + offset:X}"
        if offset + SECTION_HEADER.size > len(body):
            raise FormatError(f"{at}: truncated section header")
        size3, section_type = SECTION_HEADER.unpack_from(body, offset)
        size = int.from_bytes(size3, "little")
        if size == MAX_SIZE:
            raise FormatError(f"{at}: extended section header, which this reader does not take")
        if size < SECTION_HEADER.size or offset + size > len(body):
            raise FormatError(f"{at}: size {size} does not fit the file's "
                              f"{len(body) - offset} remaining bytes")
        if section_type not in SECTION_TYPES:
            raise FormatError(f"{at}: section type 0x{section_type:02X} is not one this "
                              "reader knows")
        section = Section(section_type, body[offset + SECTION_HEADER.size:offset + size])
        check_section_content(section, at)
        sections.append(section)
        offset += size
    if not sections:
        raise FormatError(f"{where}: no sections")
    return tuple(sections)


def check_section_content(section: Section, at: str) -> None:
    content = section.content
    if section.type == PE32 and content[:2] != b"MZ":
        raise FormatError(f"{at}: PE32 section does not start with an MZ header")
    if section.type == DXE_DEPEX:
        try:
            depex.decode(content)
        except FormatError as error:
            raise FormatError(f"{at}: {error}") from None
    if section.type in (USER_INTERFACE, VERSION):
        text = string_bytes(section)
        if len(text) < 2 or len(text) % 2 or text[-2:] != b"\0\0" or \
                "\0" in text[:-2].decode("utf-16-le", errors="replace"):
            raise FormatError(f"{at}: {section.name} is not one NUL-terminated UTF-16 string")


def string_bytes(section: Section) -> bytes:
    """The UTF-16 string of a USER_INTERFACE or VERSION section, its NUL included."""
    return section.content[2:] if section.type == VERSION else section.content


def section_text(section: Section) -> str:
    """The string of a USER_INTERFACE or VERSION section."""
    return string_bytes(section)[:-2].decode("utf-16-le", errors="replace")


def brief(firmware_file: FirmwareFile) -> str:
    """Type, name GUID and, when it has one, the user-interface name."""
    name = firmware_file.section(USER_INTERFACE)
    return f"{FILE_TYPES[firmware_file.type]} {guid_text(firmware_file.name)}" + \
        (f' "{section_text(name)}"' if name else "")


def describe(firmware_file: FirmwareFile) -> str:
    parts = []
    for section in firmware_file.sections:
        if section.type == DXE_DEPEX:
            parts.append(f"DXE_DEPEX {depex.text(section.content)}")
        elif section.type == USER_INTERFACE:
            parts.append(f'USER_INTERFACE "{section_text(section)}"')
        elif section.type == VERSION:
            build = struct.unpack_from("<H", section.content)[0]
            parts.append(f'VERSION {build} "{section_text(section)}"')
        else:
            parts.append(f"{section.name} ({len(section.content)} bytes)")
    return (f"{FILE_TYPES[firmware_file.type]} {guid_text(firmware_file.name)}, "
            f"attributes 0x{firmware_file.attributes:02X}; sections " + ", ".join(parts))
