#!/usr/bin/env python3
"""Reads firmware files (.ffs) and firmware volumes (.fv) and checks every field.

For each file given it prints one line: its size and what it holds (the volume's blocks and
attributes, each file's type, name GUID, sections, dependency expression, name and version).
A file that is not well formed gets one line naming the first problem, and the exit code 1.
"""
import argparse
import sys
from pathlib import Path

from pi import FormatError, ffs, volume


def describe(path: Path, data: bytes) -> str:
    """A .fv is a volume, a .ffs a file; any other name is a volume when it has the signature."""
    is_volume = path.suffix == ".fv" or path.suffix != ".ffs" and data[40:44] == volume.SIGNATURE
    return volume.describe(volume.parse_volume(data)) if is_volume else \
        ffs.describe(ffs.parse_file(data))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", type=Path, nargs="+", help=".ffs or .fv files")
    args = parser.parse_args()
    failed = False
    for path in args.files:
        try:
            data = path.read_bytes()
            print(f"{path.name}: {len(data)} bytes, {describe(path, data)}")
        except FormatError as error:
            print(f"{path.name}: {error}", file=sys.stderr)
            failed = True
        except OSError as error:
            print(f"{path.name}: {error.strerror}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
