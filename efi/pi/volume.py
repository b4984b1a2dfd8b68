"""Firmware volumes (PI specification, volume 3, firmware volume format) with the FFS2 file
system: a header with its block map and a 16-bit checksum, then the files, each 8-byte aligned
from the volume's start, then free space of erased bytes."""
import struct
from dataclasses import dataclass

from pi import FormatError, ffs
from pi.guid import guid_bytes

HEADER = struct.Struct("<16s16sQ4sIHHHBB")  # ZeroVector, FileSystemGuid, FvLength, Signature,
#                                             Attributes, HeaderLength, Checksum,
#                                             ExtHeaderOffset, Reserved, Revision
BLOCK = struct.Struct("<II")  # NumBlocks, Length; the map ends with {0, 0}
SIGNATURE = b"_FVH"
REVISION = 2
FFS2 = guid_bytes("8C8CE578-8A3D-4F1C-9935-896185C32DD3")
FILE_ALIGNMENT = 8

READ_ENABLED_CAP, READ_STATUS = 0x2, 0x4
MEMORY_MAPPED, ERASE_POLARITY = 0x400, 0x800
ALIGNMENT_SHIFT, ALIGNMENT_MASK = 16, 0x1F0000  # the volume's alignment, a power of two
RESERVED_ATTRIBUTES = 0x7FE00100
# A read-only volume in memory-mapped flash: readable, erased bytes 0xFF, 8-byte aligned (the
# alignment its files need).
ATTRIBUTES = READ_ENABLED_CAP | READ_STATUS | MEMORY_MAPPED | ERASE_POLARITY | \
    (3 << ALIGNMENT_SHIFT)
BLOCK_SIZE = 0x1000


@dataclass(frozen=True)
class Volume:
    length: int
    attributes: int
    blocks: tuple[tuple[int, int], ...]  # (count, length) runs
    files: tuple[tuple[int, ffs.FirmwareFile], ...]  # (offset, file)
    free: int  # erased bytes behind the last file

    @property
    def erase_polarity(self) -> int:
        return 1 if self.attributes & ERASE_POLARITY else 0


def sum16(data: bytes) -> int:
    return sum(struct.unpack(f"<{len(data) // 2}H", data)) & 0xFFFF


def align(offset: int, alignment: int) -> int:
    return offset + -offset % alignment


def build_volume(files: list[bytes], block_size: int = BLOCK_SIZE) -> bytes:
    """A volume holding the files in order, its length whole blocks of block_size."""
    if block_size <= 0 or block_size % FILE_ALIGNMENT:
        raise FormatError(f"block size {block_size} is not a positive multiple of 8")
    header_length = HEADER.size + 2 * BLOCK.size
    body = b""
    for stored in files:
        body += b"\xFF" * (-(header_length + len(body)) % FILE_ALIGNMENT) + stored
    blocks = max(1, -(-(header_length + len(body)) // block_size))
    length = blocks * block_size
    block_map = BLOCK.pack(blocks, block_size) + BLOCK.pack(0, 0)

    def header(checksum: int) -> bytes:
        return HEADER.pack(bytes(16), FFS2, length, SIGNATURE, ATTRIBUTES, header_length,
                           checksum, 0, 0, REVISION) + block_map

    checksum = -sum16(header(0)) & 0xFFFF
    return header(checksum) + body + b"\xFF" * (length - header_length - len(body))


def parse_volume(data: bytes) -> Volume:
    """The volume, every header field, block and file checked."""
    if len(data) < HEADER.size + 2 * BLOCK.size:
        raise FormatError(f"{len(data)} bytes, shorter than a volume header with its block map")
    (zero, file_system, length, signature, attributes, header_length, _, ext_header,
     reserved, revision) = HEADER.unpack_from(data)
    if signature != SIGNATURE:
        raise FormatError(f"signature {signature!r} is not {SIGNATURE!r}")
    if zero != bytes(16):
        raise FormatError("the zero vector is not zero")
    if file_system != FFS2:
        raise FormatError("the file system is not FFS2")
    if revision != REVISION or reserved != 0:
        raise FormatError(f"revision {revision}, reserved {reserved}: not revision 2 with 0")
    if ext_header != 0:
        raise FormatError("an extended header, which this reader does not take")
    if attributes & RESERVED_ATTRIBUTES:
        raise FormatError(f"reserved attribute bits set in 0x{attributes:08X}")
    if header_length % 2 or not HEADER.size + 2 * BLOCK.size <= header_length <= len(data):
        raise FormatError(f"header length {header_length} does not fit")
    if sum16(data[:header_length]) != 0:
        raise FormatError("wrong header checksum")
    if length != len(data):
        raise FormatError(f"truncated: FvLength {length}, {len(data)} bytes present"
                          if length > len(data) else
                          f"FvLength {length}, but {len(data)} bytes present")
    blocks = parse_block_map(data[HEADER.size:header_length], length)
    files, free = parse_files(data, header_length, 1 if attributes & ERASE_POLARITY else 0)
    return Volume(length, attributes, blocks, files, free)


def parse_block_map(block_map: bytes, length: int) -> tuple[tuple[int, int], ...]:
    runs = list(BLOCK.iter_unpack(block_map))
    if runs[-1] != (0, 0) or (0, 0) in runs[:-1] or any(0 in run for run in runs[:-1]):
        raise FormatError("the block map is not runs of blocks ended by {0, 0} at the header's end")
    covered = sum(count * size for count, size in runs)
    if covered != length:
        raise FormatError(f"the block map covers {covered} bytes, the volume is {length}")
    return tuple(runs[:-1])


def parse_files(data: bytes, start: int, erase_polarity: int):
    """The files from start on, and the count of erased bytes behind the last one."""
    erased = 0xFF if erase_polarity else 0x00
    files = []
    end = start  # of the header, then of the last file
    while True:
        offset = align(end, FILE_ALIGNMENT)
        if offset >= len(data) or all(byte == erased for byte in
                                      data[offset:offset + ffs.HEADER.size]):
            break  # free space from here
        if any(byte != erased for byte in data[end:offset]):
            raise FormatError(f"padding before the file at 0x{offset:X} is not erased")
        stored = ffs.parse_file(data[offset:], erase_polarity, offset)
        files.append((offset, stored))
        end = offset + stored.size
    if any(byte != erased for byte in data[end:]):
        raise FormatError(f"the free space from 0x{end:X} holds bytes that are not erased")
    return tuple(files), len(data) - end


def describe(volume: Volume) -> str:
    blocks = ", ".join(f"{count} blocks of {size}" for count, size in volume.blocks)
    files = "; ".join(f"{ffs.brief(stored)} at 0x{offset:X} ({stored.size} bytes)"
                      for offset, stored in volume.files)
    return (f"FFS2, {blocks}, attributes 0x{volume.attributes:08X} (erase polarity "
            f"{volume.erase_polarity}); files: {files or 'none'}; {volume.free} bytes free")
