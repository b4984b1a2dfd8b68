"""The mutants of one C++ source file: each is one small fault, a single replacement of a range
of the source text, described as a reviewer would write it.

The source is read with a light tokeniser (comments, strings, characters, numbers, names,
operators; preprocessor lines are left alone) and a brace classifier that tells function bodies
from initialiser lists and declarations, which is all the operators need:

  relational  < <= > >= == != swapped for the neighbouring operator
  logical     && and || swapped
  constant    an integer literal +1, -1, and with one bit flipped (the top set bit cleared,
              or for a power of two the bit above it set)
  text        one letter of a string literal changed in case (a table entry, a message)
  row         two adjacent rows of a table that begin with the same key swapped
  remove      an expression statement (a call, an assignment) removed
  swap        two adjacent expression statements swapped
  return      a returned status replaced (success by an error, anything else by success),
              a returned truth value negated
"""

from __future__ import annotations

import dataclasses
import re

KEYWORDS = frozenset("""
    alignas alignof asm auto bool break case catch char char8_t char16_t char32_t class const
    consteval constexpr constinit const_cast continue decltype default delete do double
    dynamic_cast else enum explicit export extern false float for friend goto if inline int long
    mutable namespace new noexcept nullptr operator private protected public register
    reinterpret_cast requires return short signed sizeof static static_assert static_cast struct
    switch template this thread_local throw true try typedef typeid typename union unsigned using
    virtual void volatile wchar_t while
""".split())

# Punctuators, longest first so that the scanner takes the longest match.
PUNCTUATORS = sorted("""
    <<= >>= <=> ... ->* :: -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= .*
    { } [ ] ( ) ; : , . ? ~ ! + - * / % ^ & | = < >
""".split(), key=len, reverse=True)

RELATIONAL = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
LOGICAL = {"&&": "||", "||": "&&"}
TRUTH = {"true": "false", "false": "true", "TRUE": "FALSE", "FALSE": "TRUE"}
STATUS_TYPES = frozenset({"EFI_STATUS", "RETURN_STATUS"})
SUCCESS = "EFI_SUCCESS"
SUCCESS_REPLACEMENT = "EFI_DEVICE_ERROR"

_NUMBER = re.compile(r"(0[xX][0-9a-fA-F']+|0[bB][01']+|[0-9][0-9']*)([uUlLzZ]*)(?![.\w])")
_FLOAT = re.compile(r"[0-9][0-9']*\.[0-9]*|[0-9]+[eE]")
_NAME = re.compile(r"[A-Za-z_]\w*")
_STRING_PREFIX = re.compile(r"(u8|u|U|L)?R?(?=[\"'])")


@dataclasses.dataclass(frozen=True)
class Token:
    kind: str  # "name", "number", "string", "char", "punct"
    text: str
    start: int
    end: int
    line: int


@dataclasses.dataclass(frozen=True)
class Mutant:
    path: str  # as given, normally relative to the source root
    line: int
    start: int
    end: int
    replacement: str
    operator: str
    change: str

    def apply(self, source: str) -> str:
        return source[: self.start] + self.replacement + source[self.end :]

    def describe(self) -> str:
        return f"{self.path}:{self.line}: {self.change}"

    def base_description(self) -> str:
        """The description without the occurrence note that tells apart equal changes of one line."""
        return f"{self.path}:{self.line}: {_OCCURRENCE.sub('', self.change)}"


def tokenize(source: str) -> list[Token]:
    tokens: list[Token] = []
    i, line, n = 0, 1, len(source)
    at_line_start = True
    while i < n:
        c = source[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if c == "#" and at_line_start:  # a preprocessor line, with its continuations
            while i < n and source[i] != "\n":
                if source[i] == "\\" and i + 1 < n and source[i + 1] == "\n":
                    line += 1
                    i += 1
                i += 1
            continue
        at_line_start = False
        if source.startswith("//", i):
            i = source.find("\n", i)
            i = n if i < 0 else i
            continue
        if source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += source.count("\n", i, end)
            i = end
            continue
        prefix = _STRING_PREFIX.match(source, i)
        if prefix and (prefix.group(0) or c in "\"'"):
            start = i
            i = prefix.end()
            quote = source[i]
            if prefix.group(0).endswith("R") and quote == '"':
                open_paren = source.index("(", i)
                closing = ")" + source[i + 1 : open_paren] + '"'
                i = source.index(closing, open_paren) + len(closing)
            else:
                i += 1
                while i < n and source[i] != quote:
                    i += 2 if source[i] == "\\" else 1
                i += 1
            kind = "string" if quote == '"' else "char"
            tokens.append(Token(kind, source[start:i], start, i, line))
            line += source.count("\n", start, i)
            continue
        if c.isdigit():
            number = _NUMBER.match(source, i)
            if number and not _FLOAT.match(source, i):
                tokens.append(Token("number", number.group(0), i, number.end(), line))
                i = number.end()
            else:  # a floating literal: kept whole, never mutated
                j = i
                while j < n and (source[j].isalnum() or source[j] in ".'" or
                                 (source[j] in "+-" and source[j - 1] in "eEpP")):
                    j += 1
                tokens.append(Token("float", source[i:j], i, j, line))
                i = j
            continue
        name = _NAME.match(source, i)
        if name:
            tokens.append(Token("name", name.group(0), i, name.end(), line))
            i = name.end()
            continue
        for p in PUNCTUATORS:
            if source.startswith(p, i):
                tokens.append(Token("punct", p, i, i + len(p), line))
                i += len(p)
                break
        else:
            raise ValueError(f"line {line}: unexpected character {c!r}")
    return tokens


def template_brackets(tokens: list[Token]) -> set[int]:
    """Indexes of the < and > (and >>) tokens that bracket template arguments."""
    allowed = {"::", ",", "*", "&", "(", ")", "[", "]"}
    brackets: set[int] = set()
    for i, t in enumerate(tokens):
        if t.text != "<" or i == 0:
            continue
        before = tokens[i - 1]
        if before.kind != "name" or before.text == "operator":
            continue
        depth, j = 1, i + 1
        inner = [i]
        while j < len(tokens):
            u = tokens[j]
            if u.text == "<":
                depth += 1
                inner.append(j)
            elif u.text in (">", ">>"):
                depth -= 1 if u.text == ">" else 2
                inner.append(j)
                if depth <= 0:
                    break
            elif not (u.kind in ("name", "number") or u.text in allowed):
                inner = []
                break
            j += 1
        if depth <= 0 and inner:
            brackets.update(inner)
    return brackets


@dataclasses.dataclass
class _Block:
    kind: str  # "code", "init", "other"
    open_index: int
    status_function: bool = False
    statement_start: int | None = None
    simple: bool = True
    statements: list = dataclasses.field(default_factory=list)  # (first, last) token indexes
    elements: list = dataclasses.field(default_factory=list)  # init: (first, last, is_row)
    element_start: int | None = None
    element_is_row: bool = True


def _brace_kind(tokens: list[Token], i: int, parent: _Block | None) -> str:
    prev = tokens[i - 1] if i > 0 else None
    in_code = parent is not None and parent.kind == "code"
    if prev is None:
        return "other"
    if prev.text == ")" or prev.text in ("else", "do", "try"):
        return "code"
    if prev.text in ("const", "noexcept", "override", "final"):
        return "code"
    if prev.text in (";", "{", "}") or (prev.text == ":" and in_code):
        return "code" if in_code else ("init" if parent and parent.kind == "init" else "other")
    if prev.text in ("=", ",", "(", "return", "]", "{") or (parent and parent.kind == "init"):
        return "init"
    if prev.kind == "name" and in_code:
        return "init"
    return "other"


def _signature_is_status(tokens: list[Token], open_index: int) -> bool:
    j = open_index - 1
    while j >= 0 and tokens[j].text not in (";", "}", "{"):
        j -= 1
    signature = tokens[j + 1 : open_index]
    for k, t in enumerate(signature):
        if t.text == "(":
            return any(u.text in STATUS_TYPES for u in signature[:k])
    return False


def _is_expression_statement(tokens: list[Token], first: int, last: int) -> bool:
    t = tokens[first]
    if t.kind == "name" and t.text not in KEYWORDS:
        j = first
        while j + 2 <= last and tokens[j + 1].text == "::" and tokens[j + 2].kind == "name":
            j += 2
        after = tokens[j + 1] if j + 1 <= last else None
        if after is None:
            return False
        if after.kind == "name":  # Type Name ...: a declaration
            return False
        if after.text in ("*", "&") and j + 2 <= last and tokens[j + 2].kind == "name" and \
                j + 3 <= last and tokens[j + 3].text in ("=", ";", "[", "(", "{", ","):
            return False
        if after.text == "<":  # a template type or call: leave it alone
            return False
        return True
    if t.text == "(" and last - first == 4 and tokens[first + 1].text in ("VOID", "void"):
        return False  # (VOID)Unused;
    return t.text in ("*", "++", "--", "(", "::") or t.text == "this"


class _Generator:
    def __init__(self, path: str, source: str):
        self.path = path
        self.source = source
        self.tokens = tokenize(source)
        self.templates = template_brackets(self.tokens)
        self.mutants: list[Mutant] = []
        self.skipped: set[int] = set()

    def add(self, first: Token, last: Token, replacement: str, operator: str, change: str,
            start: int | None = None, end: int | None = None):
        start = first.start if start is None else start
        end = last.end if end is None else end
        if self.source[start:end] == replacement:
            return
        self.mutants.append(Mutant(self.path, first.line, start, end, replacement, operator, change))

    def text(self, first: int, last: int) -> str:
        return self.source[self.tokens[first].start : self.tokens[last].end]

    def run(self) -> list[Mutant]:
        self._mark_skipped()
        self._token_operators()
        self._structure()
        self.mutants.sort(key=lambda m: (m.start, m.end, m.operator))
        return _numbered(self.mutants)

    def _mark_skipped(self):
        """Compile-time checks and alignments are not behaviour: their tokens are never mutated."""
        tokens = self.tokens
        for i, t in enumerate(tokens):
            if t.text in ("static_assert", "alignas", "alignof", "sizeof", "offsetof") and \
                    i + 1 < len(tokens) and tokens[i + 1].text == "(":
                depth, j = 0, i + 1
                while j < len(tokens):
                    depth += {"(": 1, ")": -1}.get(tokens[j].text, 0)
                    self.skipped.add(j)
                    if depth == 0:
                        break
                    j += 1

    def _token_operators(self):
        for i, t in enumerate(self.tokens):
            if i in self.skipped:
                continue
            if t.kind == "punct" and t.text in RELATIONAL and i not in self.templates:
                self.add(t, t, RELATIONAL[t.text], "relational", f"'{t.text}' -> '{RELATIONAL[t.text]}'")
            elif t.kind == "punct" and t.text in LOGICAL:
                self.add(t, t, LOGICAL[t.text], "logical", f"'{t.text}' -> '{LOGICAL[t.text]}'")
            elif t.kind == "number":
                for value in constant_variants(t.text):
                    self.add(t, t, value, "constant", f"{t.text} -> {value}")
            elif t.kind == "string" and not (i > 0 and self.tokens[i - 1].text == "extern"):
                changed = change_text(t.text)
                if changed is not None:
                    self.add(t, t, changed, "text", f"{t.text} -> {changed}")

    def _structure(self):
        tokens = self.tokens
        stack: list[_Block] = []
        for i, t in enumerate(tokens):
            top = stack[-1] if stack else None
            if t.text == "{":
                kind = _brace_kind(tokens, i, top)
                block = _Block(kind, i)
                if kind == "code":
                    block.status_function = (top.status_function if top and top.kind == "code"
                                             else _signature_is_status(tokens, i))
                    if top and top.kind == "code":
                        top.simple = False
                if top and top.kind == "init":
                    if top.element_start is None:
                        top.element_start = i
                stack.append(block)
                continue
            if t.text == "}":
                block = stack.pop() if stack else None
                if block:
                    self._close(block, i)
                parent = stack[-1] if stack else None
                if parent and parent.kind == "code" and block and block.kind == "code":
                    # A compound statement ends here; no swap reaches across it.
                    parent.statement_start, parent.simple = None, True
                    parent.statements.append(None)
                continue
            if top is None:
                continue
            if top.kind == "init":
                if t.text == ",":
                    self._end_element(top, i - 1)
                else:
                    if top.element_start is None:
                        top.element_start = i
                        top.element_is_row = False
                continue
            if top.kind != "code":
                continue
            if top.statement_start is None:
                top.statement_start, top.simple = i, True
            if t.text == "return" and i not in self.skipped:
                self._return(top, i)
            first = tokens[top.statement_start]
            if t.text == ":" and first.text in ("case", "default") and self._paren_depth(top, i) == 0:
                top.statement_start = None
            elif t.text == ";" and self._paren_depth(top, i) == 0:
                if top.simple:
                    top.statements.append((top.statement_start, i))
                else:
                    top.statements.append(None)
                top.statement_start = None

    def _row_key(self, row) -> str:
        """A row's first value. Rows are swapped only when they share it: there a first-match
        lookup can tell their order; rows keyed apart commute, and the entries of a positional
        table are mutated one by one."""
        for k in range(row[0], row[1] + 1):
            t = self.tokens[k]
            if t.kind != "punct" and not (t.kind == "name" and self.tokens[k - 1].text == "."):
                return t.text
        return ""

    def _paren_depth(self, block: _Block, i: int) -> int:
        depth = 0
        for t in self.tokens[block.statement_start : i]:
            depth += {"(": 1, ")": -1, "[": 1, "]": -1}.get(t.text, 0)
        return depth

    def _end_element(self, block: _Block, last: int):
        if block.element_start is not None and last >= block.element_start:
            block.elements.append((block.element_start, last, block.element_is_row))
        block.element_start, block.element_is_row = None, True

    def _close(self, block: _Block, close_index: int):
        if block.kind == "init":
            self._end_element(block, close_index - 1)
            rows = block.elements
            for a, b in zip(rows, rows[1:]):
                if a[2] and b[2] and self.tokens[a[0]].text == "{" and self.tokens[b[0]].text == "{" and \
                        self._row_key(a) == self._row_key(b):
                    first, second = self.text(a[0], a[1]), self.text(b[0], b[1])
                    between = self.source[self.tokens[a[1]].end : self.tokens[b[0]].start]
                    if first != second:
                        self.add(self.tokens[a[0]], self.tokens[b[1]], second + between + first, "row",
                                 f"row '{_short(first, 40)}' swapped with the next")
        elif block.kind == "code":
            statements = block.statements
            for s in statements:
                if s and _is_expression_statement(self.tokens, *s):
                    text = self.text(*s)
                    self.add(self.tokens[s[0]], self.tokens[s[1]], "\n" * text.count("\n"), "remove",
                             f"removed '{_short(text)}'")
            for a, b in zip(statements, statements[1:]):
                if a and b and _is_expression_statement(self.tokens, *a) and \
                        _is_expression_statement(self.tokens, *b):
                    first, second = self.text(*a), self.text(*b)
                    between = self.source[self.tokens[a[1]].end : self.tokens[b[0]].start]
                    if first != second:
                        self.add(self.tokens[a[0]], self.tokens[b[1]], second + between + first, "swap",
                                 f"'{_short(first)}' swapped with the next statement")

    def _return(self, block: _Block, i: int):
        tokens = self.tokens
        j, depth = i + 1, 0
        while j < len(tokens) and not (tokens[j].text == ";" and depth == 0):
            depth += {"(": 1, ")": -1, "{": 1, "}": -1}.get(tokens[j].text, 0)
            j += 1
        if j == i + 1 or j >= len(tokens):
            return
        first, last = tokens[i + 1], tokens[j - 1]
        expression = self.source[first.start : last.end]
        if expression in TRUTH:
            self.add(first, last, TRUTH[expression], "return", f"return {expression} -> {TRUTH[expression]}")
        elif block.status_function:
            value = SUCCESS_REPLACEMENT if expression == SUCCESS else SUCCESS
            self.add(first, last, value, "return", f"return {_short(expression)} -> {value}")


_OCCURRENCE = re.compile(r" \(\d+(st|nd|rd|th) on the line\)$")


def _ordinal(n: int) -> str:
    return f"{n}{'th' if 10 <= n % 100 <= 20 else {1: 'st', 2: 'nd', 3: 'rd'}.get(n % 10, 'th')}"


def _numbered(mutants: list[Mutant]) -> list[Mutant]:
    """The mutants with equal changes on one line told apart by their order on it."""
    counts = {}
    for m in mutants:
        counts[(m.line, m.change)] = counts.get((m.line, m.change), 0) + 1
    seen: dict[tuple[int, str], int] = {}
    numbered = []
    for m in mutants:
        key = (m.line, m.change)
        if counts[key] > 1:
            seen[key] = seen.get(key, 0) + 1
            m = dataclasses.replace(m, change=f"{m.change} ({_ordinal(seen[key])} on the line)")
        numbered.append(m)
    return numbered


def _short(text: str, limit: int = 60) -> str:
    text = " ".join(text.split())
    return text if len(text) <= limit else text[: limit - 3] + "..."


def constant_variants(literal: str) -> list[str]:
    """The literal +1, -1 and with one bit flipped, spelled in its own base and suffix."""
    match = _NUMBER.fullmatch(literal)
    digits, suffix = match.group(1), match.group(2)
    plain = digits.replace("'", "")
    if plain[:2] in ("0x", "0X"):
        value, spell = int(plain, 16), lambda v: plain[:2] + format(v, "X" if plain[2:].isupper()
                                                                  or plain[2:].isdigit() else "x")
    elif plain[:2] in ("0b", "0B"):
        value, spell = int(plain[2:], 2), lambda v: plain[:2] + format(v, "b")
    elif len(plain) > 1 and plain.startswith("0"):
        value, spell = int(plain, 8), lambda v: "0" + format(v, "o")
    else:
        value, spell = int(plain), str
    top = value.bit_length() - 1
    flipped = None
    if value > 1 and value & (value - 1):
        flipped = value ^ (1 << top)
    elif value >= 1:
        flipped = value | (value << 1)
    values = [value + 1] + ([value - 1] if value > 0 else []) + ([flipped] if flipped is not None else [])
    seen, variants = set(), []
    for v in values:
        if v != value and v not in seen:
            seen.add(v)
            variants.append(spell(v) + suffix)
    return variants


_CONVERSION = re.compile(r"%[-+ 0#*.\d]*[lLhqI]*\w?")


def change_text(literal: str) -> str | None:
    """The literal with its first letter outside any %-conversion changed in case."""
    quote = literal.index('"')
    body_start = quote + 1
    body = literal[body_start:-1]
    k = 0
    while k < len(body):
        if body[k] == "%":
            k = _CONVERSION.match(body, k).end()
            continue
        if body[k] == "\\":
            k += 2
            continue
        if body[k].isalpha():
            return literal[:body_start] + body[:k] + body[k].swapcase() + body[k + 1 :] + '"'
        k += 1
    return None


def generate(path: str, source: str) -> list[Mutant]:
    return _Generator(path, source).run()
