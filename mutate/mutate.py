#!/usr/bin/env python3
"""Mutation check of the firmware and the tool: plant one small fault at a time, rebuild what it
is part of (the firmware image, or the lvdsdxe tool and the test programs that link it), run the
suite (without the QEMU runs and the cross-built image's checks) and report every fault the suite
lets through as `file:line: change`.

  mutate/mutate.py                       every firmware folder, four workers
  mutate/mutate.py debug/PrintEngine.cpp --sample 100 --seed 7 --jobs 2
  mutate/mutate.py LVDS --list           the mutants only, nothing built
  mutate/mutate.py tools --sample 300    a sample of the tool's mutants
  mutate/mutate.py --retry build/mutate/report.txt   the last survivors again

Mutants listed in mutate/equivalent.txt (each with the reason no behaviour differs) are reported
as explained equivalents instead of survivors. The report is also written to
build/mutate/report.txt. Exit code 0 when no unexplained mutant survives, 1 otherwise, 2 on bad
usage.
"""

from __future__ import annotations

import argparse
import collections
import concurrent.futures
import random
import signal
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from equivalents import Equivalents  # noqa: E402
from mutants import Mutant, generate  # noqa: E402
from workers import Outcome, Stopped, Worker  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
FIRMWARE_FOLDERS = ["core", "LVDS", "debug", "Flash", "Library", "chipset"]
TOOL_FOLDERS = ["tools"]
SOURCE_SUFFIXES = (".cpp", ".h")
KEPT_KILLERS = 12  # tests per file tried first, the latest killers
# The published parts table's comparison costs more than the rest of the suite together (a full
# check of every catalogued part); the parts' verdict tests, which run the same checks, stay in.
DEFAULT_EXCLUDED = "^PartsTableIsCurrent$"


def source_files(paths: list[str]) -> list[str]:
    """The source files of the given files and folders, in the order given."""
    files: list[str] = []
    for given in paths:
        path = (ROOT / given).resolve()
        try:
            relative = path.relative_to(ROOT)
        except ValueError:
            raise SystemExit(f"mutate: {given}: not inside the source tree")
        if not relative.parts or relative.parts[0] not in FIRMWARE_FOLDERS + TOOL_FOLDERS:
            raise SystemExit(f"mutate: {given}: not in a firmware folder ({', '.join(FIRMWARE_FOLDERS)}) "
                             f"or the tool's ({', '.join(TOOL_FOLDERS)})")
        if path.is_dir():
            files += [p.relative_to(ROOT).as_posix() for p in sorted(path.rglob("*")) if p.suffix in SOURCE_SUFFIXES]
        elif path.is_file() and path.suffix in SOURCE_SUFFIXES:
            files.append(relative.as_posix())
        else:
            raise SystemExit(f"mutate: {given}: no such source file or folder")
    return list(dict.fromkeys(files))


def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description="Mutation check of the firmware folders and the tool.")
    parser.add_argument("paths", nargs="*", default=FIRMWARE_FOLDERS,
                        help="firmware or tool files or folders to mutate (default: every firmware folder)")
    parser.add_argument("--sample", type=int, metavar="N", help="run N mutants drawn at random")
    parser.add_argument("--seed", type=int, default=1, help="seed of the sample (default 1)")
    parser.add_argument("--jobs", type=int, default=4, help="parallel workers, each with its own build folder")
    parser.add_argument("--test-jobs", type=int, default=1, help="tests run at once by each worker")
    parser.add_argument("--timeout", type=int, default=60,
                        help="seconds a test may run before it counts as hung (at least three times the "
                             "slowest test of the unmutated suite)")
    parser.add_argument("--exclude", default=DEFAULT_EXCLUDED, metavar="REGEX",
                        help=f"tests left out (default {DEFAULT_EXCLUDED!r}; '' for none)")
    parser.add_argument("--operator", action="append", help="only mutants of this operator (repeatable)")
    parser.add_argument("--retry", type=Path, metavar="REPORT",
                        help="only the mutants listed as 'file:line: change' in REPORT, e.g. the last survivors")
    parser.add_argument("--list", action="store_true", help="print the mutants and build nothing")
    parser.add_argument("--build-dir", type=Path, default=ROOT / "build",
                        help="where the workers' folders build/mutate-N live")
    arguments = parser.parse_args()
    for name in ("jobs", "test_jobs", "timeout"):
        if getattr(arguments, name) < 1:
            parser.error(f"--{name.replace('_', '-')} must be at least 1")
    if arguments.sample is not None and arguments.sample < 1:
        parser.error("--sample must be at least 1")
    return arguments


def select_mutants(arguments: argparse.Namespace) -> list[Mutant]:
    mutants: list[Mutant] = []
    for name in source_files(arguments.paths):
        mutants += generate(name, (ROOT / name).read_text())
    if arguments.operator:
        mutants = [m for m in mutants if m.operator in arguments.operator]
    if arguments.retry:
        try:
            listed = {line.strip() for line in arguments.retry.read_text().splitlines()}
        except OSError as error:
            raise SystemExit(f"mutate: {arguments.retry}: {error.strerror}")
        mutants = [m for m in mutants if m.describe() in listed or m.base_description() in listed]
    if arguments.sample is not None and arguments.sample < len(mutants):
        mutants = random.Random(arguments.seed).sample(mutants, arguments.sample)
        mutants.sort(key=lambda m: (m.path, m.start, m.end, m.replacement))
    return mutants


class Campaign:
    def __init__(self, arguments: argparse.Namespace, mutants: list[Mutant]):
        self.mutants = mutants
        self.stopping = threading.Event()
        jobs = min(arguments.jobs, max(1, len(mutants)))
        build_jobs = max(1, 4 // jobs)
        self.workers = [Worker(k, ROOT, arguments.build_dir.resolve(), arguments.test_jobs, build_jobs,
                               arguments.timeout, arguments.exclude, self.stopping) for k in range(jobs)]
        self.pending: collections.deque[Mutant] = collections.deque(mutants)
        self.lock = threading.Lock()
        self.outcomes: list[Outcome] = []
        self.killers: dict[str, list[int]] = collections.defaultdict(list)  # per file, latest first

    def stop(self, *_):
        self.stopping.set()
        for worker in self.workers:
            worker.abort()

    def _work(self, worker: Worker):
        worker.prepare()
        while not self.stopping.is_set():
            with self.lock:
                if not self.pending:
                    return
                mutant = self.pending.popleft()
                likely = list(self.killers[mutant.path])
            started = time.monotonic()
            try:
                outcome = worker.run(mutant, likely)
            except Stopped:
                return
            outcome.seconds = time.monotonic() - started
            with self.lock:
                self.outcomes.append(outcome)
                done = len(self.outcomes)
                if outcome.killer is not None:
                    killers = self.killers[mutant.path]
                    if outcome.killer in killers:
                        killers.remove(outcome.killer)
                    killers.insert(0, outcome.killer)
                    del killers[KEPT_KILLERS:]
            print(f"[{done}/{len(self.mutants)}] {outcome.status:10} {outcome.seconds:5.1f}s {mutant.describe()}",
                  flush=True)

    def run(self) -> list[Outcome]:
        previous = signal.signal(signal.SIGTERM, self.stop)
        try:
            with concurrent.futures.ThreadPoolExecutor(len(self.workers)) as pool:
                futures = [pool.submit(self._work, w) for w in self.workers]
                try:
                    for future in concurrent.futures.as_completed(futures):
                        future.result()
                except BaseException:
                    self.stop()
                    raise
        except Stopped:
            pass
        finally:
            signal.signal(signal.SIGTERM, previous)
        return sorted(self.outcomes, key=lambda o: (o.mutant.path, o.mutant.start, o.mutant.replacement))


def report(outcomes: list[Outcome], made: int, equivalents: Equivalents, interrupted: bool) -> tuple[str, int]:
    counts = collections.Counter(o.status for o in outcomes)
    survivors = [o for o in outcomes if o.status == "survived"]
    explained = [(o, equivalents.reason(o.mutant)) for o in survivors]
    unexplained = [o for o, reason in explained if reason is None]
    compiled = len(outcomes) - counts["uncompiled"]
    lines = [f"Mutants made: {made}" + (f" (interrupted after {len(outcomes)})" if interrupted else ""),
             f"  not compiled: {counts['uncompiled']}",
             f"  compiled: {compiled}",
             f"    identical code (nothing compiled changed): {counts['identical']}",
             f"    killed: {counts['killed'] + counts['timeout']} (by a hang: {counts['timeout']})",
             f"    survived: {len(survivors)} (explained as equivalent: {len(survivors) - len(unexplained)})"]
    if any(reason for _, reason in explained):
        lines.append("")
        lines.append("Equivalent survivors:")
        lines += [f"{o.mutant.describe()}  -- {reason}" for o, reason in explained if reason]
    if unexplained:
        lines.append("")
        lines.append("Survivors:")
        lines += [o.mutant.describe() for o in unexplained]
    return "\n".join(lines) + "\n", (1 if unexplained else 0)


def main() -> int:
    arguments = parse_arguments()
    mutants = select_mutants(arguments)
    if arguments.list:
        for mutant in mutants:
            print(mutant.describe())
        print(f"{len(mutants)} mutants", file=sys.stderr)
        return 0
    if not mutants:
        print("mutate: no mutants in the given files", file=sys.stderr)
        return 0
    equivalents = Equivalents.load(ROOT / "mutate" / "equivalent.txt", ROOT)
    campaign = Campaign(arguments, mutants)
    try:
        outcomes = campaign.run()
    except KeyboardInterrupt:
        outcomes = sorted(campaign.outcomes, key=lambda o: (o.mutant.path, o.mutant.start))
    except RuntimeError as error:
        print(f"mutate: {error}", file=sys.stderr)
        return 2
    interrupted = campaign.stopping.is_set()
    text, code = report(outcomes, len(mutants), equivalents, interrupted)
    print()
    print(text, end="")
    path = arguments.build_dir / "mutate" / "report.txt"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    return 130 if interrupted else code


if __name__ == "__main__":
    sys.exit(main())
