// The formatted print engine: printf-like formatting of 8- or 16-bit format text into 8- or
// 16-bit output, with the limits and the GUID, time and status conversions of UEFI firmware.
// It keeps no state, allocates nothing and never writes outside the buffer it is given.
#pragma once

#include "platform/Uefi.h"

// Caller flags; every other bit of Flags is ignored.
inline constexpr UINTN kPrintOutputWide = 0x40;    // the output is 16-bit characters
inline constexpr UINTN kPrintFormatWide = 0x100;   // the format text is 16-bit characters
inline constexpr UINTN kPrintCountOnly = 0x2000;   // write nothing, count the characters

// Calls with a Size or a format longer than this are refused.
inline constexpr UINTN kPrintMaxCharacters = 1000000;

extern "C" {

// Formats into Buffer (Size characters, the NUL included) and returns the characters written
// before the NUL; with kPrintCountOnly, the characters the format produces. 0 when refused.
UINTN EFIAPI FormatTextList(VOID* Buffer, UINTN Size, UINTN Flags, const VOID* Format,
                            VA_LIST Arguments);
UINTN EFIAPI FormatText(VOID* Buffer, UINTN Size, UINTN Flags, const VOID* Format, ...);

}  // extern "C"
