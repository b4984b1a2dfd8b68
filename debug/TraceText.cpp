#include "debug/TraceText.h"

namespace {

constexpr CHAR8 kPeiCoreEntryMarker[] = "PEICORE.ENTRY(";

}  // namespace

extern "C" {

BOOLEAN MatchesIgnoringCase(const CHAR8* Text, const CHAR8* Pattern) {
  for (; *Pattern != 0; ++Text, ++Pattern) {
    if (FoldCase(*Text) != FoldCase(*Pattern)) return FALSE;
  }
  return TRUE;
}

BOOLEAN ContainsPeiCoreEntry(const CHAR8* Text, UINTN Length) {
  // Length limits where a match starts, not where it ends, so Text needs its NUL.
  for (UINTN Position = 0; Position < Length; ++Position) {
    if (MatchesIgnoringCase(Text + Position, kPeiCoreEntryMarker)) return TRUE;
  }
  return FALSE;
}

UINT8 HexDigitValue(CHAR8 Char) {
  if (Char >= '0' && Char <= '9') return static_cast<UINT8>(Char - '0');
  if (Char >= 'A' && Char <= 'F') return static_cast<UINT8>(Char - 'A' + 10);
  if (Char >= 'a' && Char <= 'f') return static_cast<UINT8>(Char - 'a' + 10);
  return kNotHexDigit;
}

}  // extern "C"
