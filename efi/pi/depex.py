"""Dependency expressions of DXE drivers (PI specification, volume 2, dependency expression
grammar): one-byte opcodes evaluated as a stack machine, PUSH followed by a protocol GUID, the
whole ended by END."""
from pi import FormatError
from pi.guid import guid_text

BEFORE, AFTER, PUSH, AND, OR, NOT, TRUE, FALSE, END, SOR = range(10)
OPCODE_NAMES = ("BEFORE", "AFTER", "PUSH", "AND", "OR", "NOT", "TRUE", "FALSE", "END", "SOR")
GUID_OPERAND = {BEFORE, AFTER, PUSH}
# Stack depth each opcode needs and what it leaves; BEFORE, AFTER and SOR act on the schedule.
STACK_EFFECT = {PUSH: (0, 1), TRUE: (0, 1), FALSE: (0, 1), AND: (2, -1), OR: (2, -1), NOT: (1, 0)}


def all_of(protocols: list[bytes]) -> bytes:
    """True once every protocol is installed: PUSH each, AND them, END. No protocols: TRUE."""
    if not protocols:
        return bytes([TRUE, END])
    expression = bytes([PUSH]) + protocols[0]
    for protocol in protocols[1:]:
        expression += bytes([PUSH]) + protocol + bytes([AND])
    return expression + bytes([END])


def decode(expression: bytes) -> list[tuple[str, str | None]]:
    """The opcodes with their GUID operands as text, after checking the grammar: BEFORE and
    AFTER stand alone before END, SOR only first, every operator has its operands, and END is
    the last byte with one value on the stack."""
    steps: list[tuple[str, str | None]] = []
    depth = 0
    offset = 0
    while offset < len(expression):
        opcode = expression[offset]
        where = f"depex byte {offset}"
        if opcode >= len(OPCODE_NAMES):
            raise FormatError(f"{where}: 0x{opcode:02X} is no dependency opcode")
        operand = None
        if opcode in GUID_OPERAND:
            if offset + 17 > len(expression):
                raise FormatError(f"{where}: {OPCODE_NAMES[opcode]} lacks its 16-byte GUID")
            operand = guid_text(expression[offset + 1:offset + 17])
        steps.append((OPCODE_NAMES[opcode], operand))
        offset += 17 if operand else 1

        if opcode == END:
            if offset != len(expression):
                raise FormatError(f"{where}: END is followed by {len(expression) - offset} bytes")
            if steps[0][0] in ("BEFORE", "AFTER"):
                if len(steps) != 2:
                    raise FormatError(f"{where}: {steps[0][0]} must be the only opcode before END")
            elif depth != 1:
                raise FormatError(f"{where}: END leaves {depth} values on the stack, not 1")
            return steps
        if opcode in (BEFORE, AFTER, SOR) and len(steps) != 1:
            raise FormatError(f"{where}: {OPCODE_NAMES[opcode]} may only come first")
        if opcode in STACK_EFFECT:
            needed, change = STACK_EFFECT[opcode]
            if depth < needed:
                raise FormatError(f"{where}: {OPCODE_NAMES[opcode]} needs {needed} values, "
                                  f"the stack holds {depth}")
            depth += change
    raise FormatError("depex ends without END")


def text(expression: bytes) -> str:
    return " ".join(name if operand is None else f"{name} {operand}"
                    for name, operand in decode(expression))
