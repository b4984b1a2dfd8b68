"""A mutation worker: its own copy of the source tree and its own build folder, in which it applies
one mutant at a time, rebuilds what the mutant is part of, runs the suite and puts the file back.

The copy is what gets mutated, never the tree the campaign was started from. The suite's
programs are built once per worker from the unmutated copy. For a firmware mutant only the
firmware image (liblvdsdxe_image.so, which every test loads) is rebuilt, so the tests stay
exactly as written and only the firmware under them changes; for a mutant of the tool, the tool
and the test programs that link its library (their own sources unchanged).
"""

from __future__ import annotations

import dataclasses
import hashlib
import os
import re
import shutil
import signal
import struct
import subprocess
import threading
from pathlib import Path

from mutants import Mutant

@dataclasses.dataclass(frozen=True)
class Rebuild:
    """What a mutant of one folder rebuilds, and the objects whose code tells whether it changed."""
    targets: tuple[str, ...]
    objects: tuple[Path, ...]


FIRMWARE_REBUILD = Rebuild(("lvdsdxe_image",), (Path("CMakeFiles/lvdsdxe_firmware.dir"),))
TOOL_REBUILD = Rebuild(("lvdsdxe", "lvdsdxe_tests", "lvdsdxe_part_verdicts"),
                       (Path("tools/CMakeFiles/lvdsdxe_tool.dir"), Path("tools/CMakeFiles/lvdsdxe.dir")))


# The tests that drive the tool (its commands as a process, its parsers, the parts check's cases;
# the verdicts that need the whole catalogue's check wait for the full suite): a tool
# mutant runs them before the rest of the suite, most of which never reaches the tool.
TOOL_TESTS = re.compile(r"^(Tool|PartsCheck\.|DocLinks)")


def rebuild_of(path: str) -> Rebuild:
    return TOOL_REBUILD if path.startswith("tools/") else FIRMWARE_REBUILD
# The cross-built PE32+ image and its checks are not what the suite loads, and the benchmarks
# are not part of the suite; neither is built or run. The fuzzing cluster's build check rebuilds
# the fuzz targets from scratch (minutes per mutant); `make test` leaves it out as well.
UNBUILT_TARGETS = {"lvdsdxe_efi", "bench/all"}
UNRUN_LABELS = "qemu|efi|cluster"
BASELINE_TEST_TIMEOUT = 900


@dataclasses.dataclass
class Outcome:
    mutant: Mutant
    status: str  # killed, timeout, survived, identical, uncompiled, stopped
    detail: str = ""
    seconds: float = 0.0
    killer: int | None = None  # the number of the test that failed first


class Stopped(Exception):
    """The campaign is being interrupted."""


def tracked_files(root: Path) -> list[str]:
    listing = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                             cwd=root, check=True, capture_output=True).stdout
    return [name for name in listing.decode().split("\0") if name and (root / name).is_file()]


def code_digest(object_file: Path) -> str:
    """A digest of an ELF object's code and data: every section but debug information and notes,
    so that two objects with the same digest behave the same."""
    data = object_file.read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2:
        return hashlib.sha256(data).hexdigest()
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + k * shentsize) for k in range(shnum)]
    names_offset = headers[shstrndx][4]

    def name(header):
        start = names_offset + header[0]
        return data[start : data.index(b"\0", start)].decode()

    digest = hashlib.sha256()
    for header in headers:
        section = name(header)
        if section.startswith((".debug", ".rela.debug", ".note", ".comment")) or section == ".symtab" \
                or section == ".strtab":
            continue
        sh_type, offset, size = header[1], header[4], header[5]
        digest.update(section.encode())
        if sh_type != 8:  # SHT_NOBITS has no bytes in the file
            digest.update(data[offset : offset + size])
    return digest.hexdigest()


class Worker:
    def __init__(self, index: int, root: Path, base: Path, test_jobs: int, build_jobs: int,
                 test_timeout: int, excluded: str | None, stopping: threading.Event):
        self.index = index
        self.root = root
        self.folder = base / f"mutate-{index}"
        self.source = self.folder / "src"
        self.build = self.folder / "build"
        self.test_jobs = test_jobs
        self.build_jobs = build_jobs
        self.test_timeout = test_timeout
        self.excluded = excluded
        self.stopping = stopping
        self.process: subprocess.Popen | None = None
        self.baseline: dict[Rebuild, dict[str, str]] = {}
        self.log = self.folder / "last.log"

    # Processes run in a session of their own: an interrupt reaches the campaign, which ends
    # them, and never a test, which would be taken for a kill.
    def _run(self, command: list[str], timeout: float | None = None, cwd: Path | None = None) -> tuple[int, str]:
        if self.stopping.is_set():
            raise Stopped()
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(command, cwd=cwd, stdout=log, stderr=subprocess.STDOUT,
                                            start_new_session=True)
            try:
                code = self.process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.abort()
                self.process.wait()
                code = None
            finally:
                self.process = None
        if self.stopping.is_set():
            raise Stopped()
        return (-1 if code is None else code), self.log.read_text(errors="replace")

    def abort(self):
        process = self.process
        if process is not None and process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def sync(self):
        """Make the copy equal to the tree, touching only files whose bytes differ, so that the
        build folder rebuilds only what changed."""
        files = tracked_files(self.root)
        wanted = set(files)
        for name in files:
            original, copy = self.root / name, self.source / name
            data = original.read_bytes()
            if not copy.is_file() or copy.read_bytes() != data:
                copy.parent.mkdir(parents=True, exist_ok=True)
                copy.write_bytes(data)
                shutil.copymode(original, copy)
        for path in self.source.rglob("*"):
            if path.is_file() and path.relative_to(self.source).as_posix() not in wanted:
                path.unlink()

    def prepare(self):
        """Copy the tree, configure once from the default preset, build the suite's programs and
        check that the unmutated suite passes."""
        self.folder.mkdir(parents=True, exist_ok=True)
        self.sync()
        if not (self.build / "CMakeCache.txt").exists():
            code, output = self._run(["cmake", "--preset", "default", "-B", str(self.build)], cwd=self.source)
            if code != 0:
                raise RuntimeError(f"worker {self.index}: configuring failed:\n{output[-3000:]}")
        code, output = self._run(["ninja", "-C", str(self.build), "-t", "query", "all"])
        inputs = output.split("input:", 1)[1].split("outputs:", 1)[0].split()[1:]
        targets = [t for t in inputs if t not in UNBUILT_TARGETS]
        code, output = self._run(["ninja", "-C", str(self.build), f"-j{self.build_jobs}", *targets])
        if code != 0:
            raise RuntimeError(f"worker {self.index}: building the unmutated tree failed:\n{output[-3000:]}")
        self.baseline = {r: self._object_digests(r) for r in (FIRMWARE_REBUILD, TOOL_REBUILD)}
        code, output = self._run(["ctest", "--test-dir", str(self.build), "-N", *self._selection()])
        listed = re.findall(r"^\s*Test\s+#(\d+): (\S+)", output, re.M)
        self.positions = {int(number): k + 1 for k, (number, _) in enumerate(listed)}
        self.tool_tests = [int(number) for number, name in listed if TOOL_TESTS.match(name)]
        # The unmutated suite sets the time a test may take before it counts as hung: three times
        # its slowest test, and no less than asked.
        code, output = self._test(test_timeout=BASELINE_TEST_TIMEOUT)
        if code != 0:
            raise RuntimeError(f"worker {self.index}: the unmutated suite fails:\n{output[-3000:]}")
        seconds = [float(t) for t in re.findall(r"Passed\s+([\d.]+) sec", output)]
        self.test_timeout = max(self.test_timeout, int(3 * max(seconds, default=0)) + 1)

    def _object_digests(self, rebuild: Rebuild) -> dict[str, str]:
        digests = {}
        for folder in rebuild.objects:
            objects = self.build / folder
            digests |= {str(folder / p.relative_to(objects)): code_digest(p) for p in sorted(objects.rglob("*.o"))}
        return digests

    def _selection(self) -> list[str]:
        return ["-LE", UNRUN_LABELS] + (["-E", self.excluded] if self.excluded else [])

    def _test(self, only: list[int] | None = None, test_timeout: int | None = None) -> tuple[int, str]:
        # Each test has its own time limit; the whole run is bounded too, so that nothing hangs.
        test_timeout = test_timeout or self.test_timeout
        command = ["ctest", "--test-dir", str(self.build), *self._selection(), "--stop-on-failure",
                   "--timeout", str(test_timeout), "-j", str(self.test_jobs)]
        if only:  # -I counts the tests that the selection leaves
            command += ["-I", "0,0,0," + ",".join(str(self.positions[n]) for n in only)]
        return self._run(command, timeout=test_timeout * 4 + 120)

    def run(self, mutant: Mutant, likely_killers: list[int]) -> Outcome:
        """Build and test one mutant. The tests that killed earlier mutants of the same file run
        first, on their own: a mutant they kill needs no whole suite."""
        target = self.source / mutant.path
        original = target.read_bytes()
        text = original.decode()
        rebuild = rebuild_of(mutant.path)
        try:
            target.write_text(mutant.apply(text))
            code, output = self._run(["ninja", "-C", str(self.build), f"-j{self.build_jobs}", *rebuild.targets],
                                     timeout=600)
            if code != 0:
                return Outcome(mutant, "uncompiled", _first_error(output))
            if self._object_digests(rebuild) == self.baseline[rebuild]:
                return Outcome(mutant, "identical", "the compiled code is unchanged")
            likely = [n for n in likely_killers if n in self.positions]
            if rebuild is TOOL_REBUILD:
                likely += [n for n in self.tool_tests if n not in likely]
            code, output = self._test(likely) if likely else (0, "")
            if code == 0:
                code, output = self._test()
            if code == -1:
                return Outcome(mutant, "timeout", "the suite ran out of time")
            if code == 0:
                return Outcome(mutant, "survived")
            number, failed = _failed_test(output)
            status = "timeout" if "Timeout" in failed else "killed"
            return Outcome(mutant, status, failed, killer=number)
        finally:
            target.write_bytes(original)


def _first_error(output: str) -> str:
    for line in output.splitlines():
        if "error:" in line:
            return line.strip()[:200]
    return "the build failed"


def _failed_test(output: str) -> tuple[int | None, str]:
    """The number and name of the first test that failed, as ctest's summary gives them."""
    summary = output.split("The following tests FAILED:", 1)
    if len(summary) == 2:
        failed = re.search(r"^\s*(\d+) - (.*)$", summary[1], re.M)
        if failed:
            return int(failed.group(1)), failed.group(2).strip()
    return None, "the suite failed"
