"""Survivors shown to be equivalent: no behaviour the firmware offers differs. Each is kept with
the reason in mutate/equivalent.txt, found by its file, the text of its source line and its
change, so that entries stay put when lines move; '*' in any of the three stands for any text:

    debug/PrintEngine.cpp: if (Width > kMaxWidth) Width = kMaxWidth;
      '>' -> '>=' -- at Width == kMaxWidth both leave the same width
"""

from __future__ import annotations

import re
from pathlib import Path

from mutants import Mutant


def _pattern(text: str) -> re.Pattern:
    return re.compile(".*".join(re.escape(part) for part in text.split("*")))


class Equivalents:
    def __init__(self, root: Path, entries: list[tuple[re.Pattern, re.Pattern, re.Pattern, str]]):
        self.root = root
        self.entries = entries
        self.lines: dict[str, list[str]] = {}

    @classmethod
    def load(cls, path: Path, root: Path) -> "Equivalents":
        entries = []
        if path.exists():
            place = None
            for number, line in enumerate(path.read_text().splitlines(), 1):
                if not line.strip() or line.startswith("#"):
                    continue
                if not line[0].isspace():
                    file, separator, text = line.partition(": ")
                    if not separator:
                        raise SystemExit(f"mutate: {path}:{number}: expected '<file>: <source line>'")
                    place = (_pattern(file), _pattern(text.strip()))
                    continue
                change, separator, reason = line.strip().rpartition(" -- ")
                if place is None or not separator:
                    raise SystemExit(f"mutate: {path}:{number}: expected '  <change> -- <reason>' under a "
                                     "'<file>: <source line>' line")
                entries.append((*place, _pattern(change), reason))
        return cls(root, entries)

    def source_line(self, mutant: Mutant) -> str:
        if mutant.path not in self.lines:
            self.lines[mutant.path] = (self.root / mutant.path).read_text().splitlines()
        return self.lines[mutant.path][mutant.line - 1].strip()

    def reason(self, mutant: Mutant) -> str | None:
        text = self.source_line(mutant)
        for file, line, change, reason in self.entries:
            if file.fullmatch(mutant.path) and line.fullmatch(text) and change.fullmatch(mutant.change):
                return reason
        return None
