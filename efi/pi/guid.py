"""GUIDs between their text form (8-4-4-4-12) and the 16 bytes that firmware stores: Data1,
Data2 and Data3 little-endian, then Data4 as written."""
import re
import uuid

from pi import FormatError

TEXT_FORM = re.compile(r"[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}")


def guid_bytes(text: str) -> bytes:
    if not isinstance(text, str) or not TEXT_FORM.fullmatch(text):
        raise FormatError(f"{text!r} is not a GUID in the form 8-4-4-4-12")
    return uuid.UUID(text).bytes_le


def guid_text(stored: bytes) -> str:
    return str(uuid.UUID(bytes_le=bytes(stored))).upper()
