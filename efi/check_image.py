#!/usr/bin/env python3
"""Checks that a linked image is what UEFI firmware can load and run.

Reads the image's headers with llvm-readobj and the linker's map (lld-link /lldmap) and fails,
naming every broken property, unless the image is a PE32+ for x86-64 with the given subsystem,
its entry point is the given function, it imports nothing, it carries base relocations (the
firmware loads it at an address of its choosing), it holds no initialiser section (firmware
never runs global constructors) and it is no larger than the given size.
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

INITIALISER_SECTIONS = re.compile(r"^\.(CRT|ctors|init_array)")


def readobj(image: Path) -> str:
    return subprocess.run(
        ["llvm-readobj", "--file-headers", "--sections", "--coff-imports", "--coff-basereloc",
         str(image)],
        check=True, capture_output=True, text=True).stdout


def header_field(dump: str, name: str) -> str:
    match = re.search(rf"^\s*{name}: (.*)$", dump, re.MULTILINE)
    return match.group(1).strip() if match else ""


def parenthesised_number(text: str) -> int | None:
    match = re.search(r"\((0x[0-9A-Fa-f]+)\)", text)
    return int(match.group(1), 16) if match else None


def map_symbol_rva(lldmap: str, symbol: str) -> int | None:
    # Symbol lines: "<rva> <size> <align>" then the symbol name alone in the last column.
    match = re.search(rf"^([0-9a-f]{{8,}})\s+[0-9a-f]+\s+\d+\s+{re.escape(symbol)}$", lldmap,
                      re.MULTILINE)
    return int(match.group(1), 16) if match else None


def map_input_sections(lldmap: str) -> list[str]:
    return re.findall(r":\(([^)]+)\)$", lldmap, re.MULTILINE)


def check(args: argparse.Namespace) -> list[str]:
    dump = readobj(args.image)
    lldmap = args.map.read_text()
    problems = []

    machine = parenthesised_number(header_field(dump, "Machine"))
    if machine != 0x8664:
        problems.append(f"machine is {machine and hex(machine)}, not x86-64 (0x8664)")
    magic = header_field(dump, "Magic")
    if magic != "0x20B":
        problems.append(f"optional header magic is {magic or 'missing'}, not PE32+ (0x20B)")
    subsystem = parenthesised_number(header_field(dump, "Subsystem"))
    if subsystem != args.subsystem:
        problems.append(f"subsystem is {subsystem}, not {args.subsystem}")

    entry = int(header_field(dump, "AddressOfEntryPoint") or "0", 16)
    symbol = map_symbol_rva(lldmap, args.entry)
    if symbol is None:
        problems.append(f"the map has no symbol {args.entry}")
    elif entry != symbol:
        problems.append(f"entry point is RVA {entry:#x}, but {args.entry} is at {symbol:#x}")

    if re.search(r"^\s*Import \{", dump, re.MULTILINE):
        problems.append("the image imports from DLLs")
    if int(header_field(dump, "BaseRelocationTableSize") or "0", 16) == 0 or \
            not re.search(r"^\s*Type: DIR64$", dump, re.MULTILINE):
        problems.append("the image has no base relocations")

    sections = re.findall(r"^\s*Name: (\S+)", dump, re.MULTILINE)
    initialisers = [name for name in sections + map_input_sections(lldmap)
                    if INITIALISER_SECTIONS.match(name)]
    if initialisers:
        problems.append(f"initialiser sections {sorted(set(initialisers))}: a global is "
                        "dynamically initialised")

    size = args.image.stat().st_size
    print(f"{args.image.name}: {size} bytes ({size / 1024:.1f} KiB), sections {sections}")
    if size > args.max_size:
        problems.append(f"the image is {size} bytes, above the limit of {args.max_size}")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--image", type=Path, required=True)
    parser.add_argument("--map", type=Path, required=True, help="lld-link /lldmap output")
    parser.add_argument("--subsystem", type=int, required=True, help="10 application, 11 driver")
    parser.add_argument("--entry", required=True, help="entry point function")
    parser.add_argument("--max-size", type=int, required=True, help="largest size in bytes")
    args = parser.parse_args()
    problems = check(args)
    for problem in problems:
        print(f"{args.image.name}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
