// Scanning formatted trace texts: case-blind matching of markers and package names, the
// PEI-core entry marker and hexadecimal digits.
#pragma once

#include "platform/Uefi.h"

// 16 in place of a digit value: the character is no hexadecimal digit.
inline constexpr UINT8 kNotHexDigit = 16;

// A letter in lower case, any other character as it is: two characters match as
// MatchesIgnoringCase matches them (a letter in either case, anything else exactly) exactly
// when their folds are equal.
constexpr CHAR8 FoldCase(CHAR8 Char) {
  const bool Letter = (Char >= 'A' && Char <= 'Z') || (Char >= 'a' && Char <= 'z');
  return Letter ? static_cast<CHAR8>(Char | 0x20) : Char;
}

extern "C" {

// TRUE when Pattern stands at the start of Text: its letters match in either case, every other
// character exactly. The comparison stops at the first difference, so Text's NUL ends it.
BOOLEAN MatchesIgnoringCase(const CHAR8* Text, const CHAR8* Pattern);
// TRUE when "PEICORE.ENTRY(" (letters in any case) begins at one of positions 0 to Length - 1.
BOOLEAN ContainsPeiCoreEntry(const CHAR8* Text, UINTN Length);
// 0-9 for '0'-'9', 10-15 for 'A'-'F' and 'a'-'f', kNotHexDigit for any other character.
UINT8 HexDigitValue(CHAR8 Char);

}  // extern "C"
