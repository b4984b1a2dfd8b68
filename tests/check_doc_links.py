#!/usr/bin/env python3
"""Fails when a relative link in the repository's Markdown files names a file or folder that
does not exist (or lies outside the repository). Inline links [text](target) and reference definitions [label]: target are
checked; links to a web address or to a place in the same page (#...) are not, nor is text in
code spans or fenced code blocks.
Usage: check_doc_links.py <source dir>
"""
import pathlib
import re
import subprocess
import sys

INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s.*)?$")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+\1")
FENCE = re.compile(r"^\s{0,3}(```|~~~)")


def markdown_files(root):
    listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "--", "*.md"], cwd=root,
                            capture_output=True, text=True, check=True).stdout.split()
    return [root / name for name in listed if (root / name).is_file()]


def targets(text):
    """Every link target of the text with its line number, outside code."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        opening = FENCE.match(line)
        if opening:
            if fence is None:
                fence = opening.group(1)
            elif opening.group(1) == fence:
                fence = None
            continue
        if fence is not None:
            continue
        line = CODE_SPAN.sub("", line)
        for match in INLINE.finditer(line):
            yield number, match.group(1)
        reference = REFERENCE.match(line)
        if reference:
            yield number, reference.group(1)


def is_relative(target):
    return not (target.startswith("#") or re.match(r"^[A-Za-z][A-Za-z0-9+.-]*:", target))


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    broken = []
    for page in markdown_files(root):
        for number, target in targets(page.read_text(encoding="utf-8")):
            if not is_relative(target):
                continue
            path = (page.parent / target.split("#", 1)[0]).resolve()
            if not path.exists() or not path.is_relative_to(root):
                broken.append(f"{page.relative_to(root)}:{number}: {target}")
    for line in broken:
        print(f"broken link: {line}")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
