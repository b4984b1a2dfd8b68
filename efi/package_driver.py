#!/usr/bin/env python3
"""Packages a DXE driver image as it ships: a firmware file (.ffs) and a firmware volume (.fv).

The file, of type DRIVER, holds the sections PE32 (the image), DXE_DEPEX (the protocols the
package description lists, all of them required), USER_INTERFACE (the driver's name) and
VERSION, with header and data checksums, stored for erase polarity 1. The volume is an FFS2
volume of erase polarity 1 holding that one file. Both are read back and checked before they
are written. Nothing in them depends on the time or the build folder.

On bad input it prints one line naming the problem, exits with 2 and writes nothing.
"""
import argparse
import os
import sys
import tempfile
import tomllib
from dataclasses import dataclass
from pathlib import Path

from pi import FormatError, depex, ffs, volume
from pi.guid import guid_bytes


@dataclass(frozen=True)
class Package:
    guid: bytes
    name: str
    version: str
    build_number: int
    depex: tuple[bytes, ...]  # protocol GUIDs


def load_package(path: Path) -> Package:
    try:
        with path.open("rb") as source:
            description = tomllib.load(source)
    except OSError as error:
        raise FormatError(f"{path}: {error.strerror}") from None
    except tomllib.TOMLDecodeError as error:
        raise FormatError(f"{path}: {error}") from None
    try:
        entry = description["file"]
        package = Package(guid_bytes(entry["guid"]), entry["name"], entry["version"],
                          entry["build-number"],
                          tuple(guid_bytes(protocol["guid"])
                                for protocol in description.get("depex", [])))
    except KeyError as error:
        raise FormatError(f"{path}: no {error.args[0]!r} entry") from None
    except FormatError as error:
        raise FormatError(f"{path}: {error}") from None
    if not isinstance(package.name, str) or not package.name or \
            not isinstance(package.version, str):
        raise FormatError(f"{path}: name and version must be strings, the name not empty")
    if not isinstance(package.build_number, int) or not 0 <= package.build_number <= 0xFFFF:
        raise FormatError(f"{path}: build-number must be a number from 0 to 65535")
    return package


def read_image(path: Path) -> bytes:
    try:
        image = path.read_bytes()
    except OSError as error:
        raise FormatError(f"{path}: {error.strerror}") from None
    pe_offset = int.from_bytes(image[0x3C:0x40], "little") if len(image) >= 0x40 else 0
    if image[:2] != b"MZ" or image[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise FormatError(f"{path}: not a PE image")
    return image


def build_driver_file(image: bytes, package: Package, protocols: list[bytes] | None) -> bytes:
    """The driver's file; protocols None leaves out the DXE_DEPEX section."""
    sections = [ffs.Section(ffs.PE32, image)]
    if protocols is not None:
        sections.append(ffs.Section(ffs.DXE_DEPEX, depex.all_of(protocols)))
    sections += [ffs.Section(ffs.USER_INTERFACE, ffs.ucs2z(package.name)),
                 ffs.Section(ffs.VERSION, ffs.version_content(package.build_number,
                                                              package.version))]
    return ffs.build_file(package.guid, ffs.DRIVER, sections)


def write_atomically(path: Path, data: bytes) -> None:
    """Writes beside the target, then renames; the file gets the mode any new file would
    (0666 less the umask), not the private 0600 of a temporary file."""
    with tempfile.NamedTemporaryFile(dir=path.parent, prefix=f".{path.name}.",
                                     delete=False) as temporary:
        temporary.write(data)
    umask = os.umask(0)
    os.umask(umask)
    os.chmod(temporary.name, 0o666 & ~umask)
    os.replace(temporary.name, path)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--image", type=Path, required=True, help="the driver's PE32+ image")
    parser.add_argument("--package", type=Path, required=True, help="the package description")
    parser.add_argument("--ffs", type=Path, help="the firmware file to write")
    parser.add_argument("--fv", type=Path, help="the firmware volume to write")
    parser.add_argument("--block-size", type=int, default=volume.BLOCK_SIZE,
                        help="the volume's block size in bytes")
    dependencies = parser.add_mutually_exclusive_group()
    dependencies.add_argument("--without-depex", action="store_true",
                              help="leave out the DXE_DEPEX section")
    dependencies.add_argument("--depex-protocol", action="append", metavar="GUID",
                              help="require this protocol instead of the package's list")
    args = parser.parse_args()
    if args.ffs is None and args.fv is None:
        parser.error("give --ffs, --fv or both")

    try:
        package = load_package(args.package)
        protocols = None if args.without_depex else \
            [guid_bytes(text) for text in args.depex_protocol] if args.depex_protocol else \
            list(package.depex)
        stored = build_driver_file(read_image(args.image), package, protocols)
        ffs.parse_file(stored)
        volume_bytes = volume.build_volume([stored], args.block_size)
        volume.parse_volume(volume_bytes)
        for path, data in ((args.ffs, stored), (args.fv, volume_bytes)):
            if path is not None:
                write_atomically(path, data)
    except (FormatError, OSError) as error:
        print(f"package_driver: {error}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
