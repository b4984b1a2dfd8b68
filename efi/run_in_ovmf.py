#!/usr/bin/env python3
"""Boots OVMF in QEMU, runs shell commands on a FAT volume holding the given files, and checks
the console.

The volume carries the files and a startup.nsh that changes to it, runs the commands and echoes
an end marker. The runner skips the shell's startup countdown with a key, reads the serial
console until the marker (or the time limit), then ends QEMU itself. It passes when every
--expect pattern matches a console line and no processor exception was reported.
"""
import argparse
import os
import re
import selectors
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

END_MARKER = "LVDSDXE-RUN-END"
COUNTDOWN = b"any other key to continue"
# What OVMF's exception handler prints on a processor exception.
EXCEPTION = re.compile(r"Exception Type")
EXCEPTION_REPORT_SECONDS = 2
ANSI_ESCAPE = re.compile(r"\x1b\[[0-9;=?]*[A-Za-z]")


def console_lines(raw: bytes) -> list[str]:
    text = ANSI_ESCAPE.sub("", raw.decode("utf-8", errors="replace"))
    return [line.strip() for line in re.split(r"\r\n|\r|\n", text)]


def make_volume(folder: Path, files: list[Path], commands: list[str]) -> Path:
    script = folder / "startup.nsh"
    script.write_text("".join(f"{line}\r\n" for line in ["fs0:", *commands, f"echo {END_MARKER}"]))
    volume = folder / "volume.img"
    subprocess.run(["mformat", "-i", str(volume), "-C", "-f", "2880", "::"], check=True)
    subprocess.run(["mcopy", "-i", str(volume), *map(str, files), str(script), "::"], check=True)
    return volume


def run_qemu(args: argparse.Namespace, folder: Path, volume: Path) -> bytes:
    """The raw console output, up to the end marker, an exception report or the time limit."""
    variables = folder / "vars.fd"
    shutil.copyfile(args.ovmf_vars, variables)
    command = [
        "qemu-system-x86_64", "-machine", "q35,accel=tcg", "-m", "256",
        "-nodefaults", "-nographic", "-no-reboot", "-serial", "stdio",
        "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={args.ovmf_code}",
        "-drive", f"if=pflash,format=raw,unit=1,file={variables}",
        "-drive", f"if=virtio,format=raw,file={volume}",
    ]
    qemu = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    output = b""
    key_sent = crashed = False
    deadline = time.monotonic() + args.timeout
    selector = selectors.DefaultSelector()
    selector.register(qemu.stdout, selectors.EVENT_READ)
    try:
        while time.monotonic() < deadline:
            if not selector.select(timeout=max(0.0, deadline - time.monotonic())):
                continue
            chunk = os.read(qemu.stdout.fileno(), 65536)
            if not chunk:
                break  # QEMU ended on its own
            output += chunk
            if not key_sent and COUNTDOWN in output:
                qemu.stdin.write(b" ")
                qemu.stdin.flush()
                key_sent = True
            lines = console_lines(output)
            if END_MARKER in lines:
                break
            if not crashed and any(EXCEPTION.search(line) for line in lines):
                # The firmware halts after its exception report; read the rest of the report.
                crashed = True
                deadline = min(deadline, time.monotonic() + EXCEPTION_REPORT_SECONDS)
    finally:
        qemu.kill()
        qemu.wait()
    return output


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--file", type=Path, action="append", default=[], required=True,
                        help="a file to put on the volume")
    parser.add_argument("--command", action="append", default=[], required=True,
                        help="a shell command to run, in order")
    parser.add_argument("--expect", action="append", default=[],
                        help="a pattern that some console line must match")
    parser.add_argument("--timeout", type=float, default=50, help="seconds for the whole run")
    parser.add_argument("--ovmf-code", type=Path, default=Path("/usr/share/OVMF/OVMF_CODE_4M.fd"))
    parser.add_argument("--ovmf-vars", type=Path, default=Path("/usr/share/OVMF/OVMF_VARS_4M.fd"))
    args = parser.parse_args()
    for needed in [*args.file, args.ovmf_code, args.ovmf_vars]:
        if not needed.is_file():
            print(f"run_in_ovmf: no such file: {needed}")
            return 2

    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="lvdsdxe-ovmf-") as temporary:
        folder = Path(temporary)
        output = run_qemu(args, folder, make_volume(folder, args.file, args.command))
    lines = console_lines(output)

    problems = []
    if END_MARKER not in lines:
        problems.append("the shell did not reach the end of startup.nsh")
    problems += [f"no console line matches {pattern!r}" for pattern in args.expect
                 if not any(re.search(pattern, line) for line in lines)]
    problems += [f"processor exception: {line}" for line in lines if EXCEPTION.search(line)]

    # The shell's part of the console: from its first prompt on.
    shell = next((i for i, line in enumerate(lines) if line.startswith("Shell>")), 0)
    print("\n".join(line for line in lines[shell:] if line))
    print(f"run_in_ovmf: {time.monotonic() - started:.1f} s")
    for problem in problems:
        print(f"run_in_ovmf: FAIL: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
