"""Survivors shown to be equivalent: no behaviour the firmware offers differs. Each is kept with
the reason in mutate/equivalent.txt, found by its file, the text of its source line and its
change, so that entries stay put when lines move:

    debug/PrintEngine.cpp: if (Width > kMaxWidth) Width = kMaxWidth;
      '>' -> '>=' -- at Width == kMaxWidth both leave the same width
"""

from __future__ import annotations

from pathlib import Path

from mutants import Mutant


class Equivalents:
    def __init__(self, root: Path, entries: dict[tuple[str, str, str], str]):
        self.root = root
        self.entries = entries
        self.lines: dict[str, list[str]] = {}

    @classmethod
    def load(cls, path: Path, root: Path) -> "Equivalents":
        entries: dict[tuple[str, str, str], str] = {}
        if path.exists():
            place = None
            for number, line in enumerate(path.read_text().splitlines(), 1):
                if not line.strip() or line.startswith("#"):
                    continue
                if not line[0].isspace():
                    file, _, text = line.partition(": ")
                    place = (file, text.strip())
                    continue
                change, separator, reason = line.strip().rpartition(" -- ")
                if place is None or not separator:
                    raise SystemExit(f"mutate: {path}:{number}: expected '  <change> -- <reason>' under a "
                                     "'<file>: <source line>' line")
                entries[(place[0], place[1], change)] = reason
        return cls(root, entries)

    def source_line(self, mutant: Mutant) -> str:
        if mutant.path not in self.lines:
            self.lines[mutant.path] = (self.root / mutant.path).read_text().splitlines()
        return self.lines[mutant.path][mutant.line - 1].strip()

    def reason(self, mutant: Mutant) -> str | None:
        return self.entries.get((mutant.path, self.source_line(mutant), mutant.change))
