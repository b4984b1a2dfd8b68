#!/usr/bin/env python3
"""Builds the firmware image project twice, in two fresh build folders, and checks that every
image, firmware file and firmware volume comes out byte for byte the same: nothing in them may
depend on the time or on where the build ran."""
import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parent
PRODUCTS = ("*.efi", "*.ffs", "*.fv")


def build(folder: Path) -> dict[str, bytes]:
    for command in (["cmake", "-S", str(SOURCE), "-B", str(folder), "-G", "Ninja",
                     f"-DCMAKE_TOOLCHAIN_FILE={SOURCE / 'toolchain.cmake'}"],
                    ["cmake", "--build", str(folder)]):
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return {path.name: path.read_bytes() for pattern in PRODUCTS for path in folder.glob(pattern)}


def first_difference(a: bytes, b: bytes) -> int:
    return next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))


def main() -> int:
    argparse.ArgumentParser(description=__doc__.splitlines()[0]).parse_args()
    with tempfile.TemporaryDirectory(prefix="lvdsdxe-repro-") as temporary:
        # Different folder names, so that a build path that leaks into a product shows.
        first = build(Path(temporary) / "first")
        second = build(Path(temporary) / "second-build")
    problems = [f"no {pattern} product" for pattern in PRODUCTS
                if not any(Path(name).match(pattern) for name in first)]
    if sorted(first) != sorted(second):
        problems.append(f"the builds made different products: {sorted(first)}, {sorted(second)}")
    for name in sorted(set(first) & set(second)):
        if first[name] != second[name]:
            offset = first_difference(first[name], second[name])
            problems.append(f"{name} differs from byte {offset}")
        else:
            print(f"{name}: {len(first[name])} bytes, the same in both builds")
    for problem in problems:
        print(f"check_reproducible: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    os.environ.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    sys.exit(main())
