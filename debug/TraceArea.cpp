#include "debug/TraceArea.h"

#include "debug/CmosAccess.h"
#include "debug/TraceText.h"

namespace {

// ClearTraceArea's writes, in order: the control bytes, then every field of the current record.
constexpr UINT8 kClearOrder[] = {
    kTraceEnableIndex, kHistoryCountIndex,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,  // GuidPrefix, GuidChecksum, EntryTime
    0xCF,                                            // AuxByte
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,  // FileName
    0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE,
    0x90, 0x91,                                      // Line
};
static_assert(sizeof kClearOrder == 28);

struct PackageName {
  const CHAR8* Name;
  CHAR8 FoldedFirst;  // FoldCase of its first character
};

constexpr PackageName Package(const CHAR8* Name) { return {Name, FoldCase(Name[0])}; }

// Packages whose source files leave no location record; letters match in either case.
constexpr PackageName kFilteredPackages[] = {
    Package("MDEPKG"),
    Package("MDEMODULEPKG"),
    Package("INTELFRAMEWORKPKG"),
    Package("INTELFRAMEWORKMODULEPKG"),
};

// The forward scan looks for the path's end (and the filtered packages) this far.
constexpr UINTN kLastScannedPosition = 252;

void CopySlot(UINTN From, UINTN To) {
  for (UINTN Column = 0; Column < kTraceRecordColumns; ++Column) {
    WriteExtendedCmos(TraceRecordIndex(To, Column), ReadExtendedCmos(TraceRecordIndex(From, Column)));
  }
}

bool NamesFilteredPackage(const CHAR8* Text) {
  // Most positions differ from every name at the first character, folded once here: the rest
  // is compared only where that one matches.
  const CHAR8 First = FoldCase(Text[0]);
  for (const PackageName& Package : kFilteredPackages) {
    if (First == Package.FoldedFirst && MatchesIgnoringCase(Text + 1, Package.Name + 1)) return true;
  }
  return false;
}

bool IsSeparator(CHAR8 Char) { return Char == '\\' || Char == '/'; }

}  // namespace

extern "C" {

VOID ClearTraceArea(VOID) {
  for (const UINT8 Index : kClearOrder) WriteExtendedCmos(Index, 0);
}

VOID PushTraceHistory(VOID) {
  if (ReadExtendedCmos(kTraceEnableIndex) == 0) {
    ClearTraceArea();
    WriteExtendedCmos(kTraceEnableIndex, 1);
    return;
  }
  UINTN Count = ReadExtendedCmos(kHistoryCountIndex);
  if (Count < kTraceHistorySlots) {
    ++Count;
    WriteExtendedCmos(kHistoryCountIndex, static_cast<UINT8>(Count));
  } else {
    Count = kTraceHistorySlots;
    CopySlot(2, 1);
    CopySlot(3, 2);
  }
  CopySlot(0, Count);
}

BOOLEAN BuildLocationRecord(const CHAR8* SourcePath, UINTN Line, LocationRecord* Record) {
  if (ReadExtendedCmos(kTraceEnableIndex) == 0) return FALSE;

  // Forward: the filtered packages anywhere after the first character, and the path's end.
  // An empty path ends at position 0; nothing past its NUL is read.
  UINTN BaseName = kLastScannedPosition + 1;
  UINTN End = 0;
  bool EndFound = SourcePath[0] == 0;
  for (UINTN Position = 1; !EndFound && Position <= kLastScannedPosition; ++Position) {
    if (NamesFilteredPackage(SourcePath + Position)) return FALSE;
    if (SourcePath[Position] == 0) {
      End = Position;
      EndFound = true;
    }
  }

  // Backward: the base name follows the last separator; without one it is the whole path. A
  // path that ends within the scan is at most 252 characters, so the search reaches its start.
  if (EndFound) {
    BaseName = 0;
    for (UINTN Position = End; Position > 0; --Position) {
      if (IsSeparator(SourcePath[Position - 1])) {
        BaseName = Position;
        break;
      }
    }
  }

  // The base name up to its first '.', at most 15 characters, never past the NUL.
  for (UINTN Index = 0; Index < kFileNameLength; ++Index) Record->FileName[Index] = 0;
  const CHAR8* Name = SourcePath + BaseName;
  for (UINTN Index = 0; Index < kFileNameLength && Name[Index] != 0 && Name[Index] != '.'; ++Index) {
    Record->FileName[Index] = static_cast<UINT8>(Name[Index]);
  }
  Record->Line = static_cast<UINT16>(Line);
  return TRUE;
}

}  // extern "C"

extern "C" {

VOID WriteCurrentLocation(const LocationRecord* Record) {
  for (UINTN Index = 0; Index < kFileNameLength; ++Index) {
    WriteExtendedCmos(TraceRecordIndex(0, kFileNameColumn + Index), Record->FileName[Index]);
  }
  WriteExtendedCmos(TraceRecordIndex(0, kLineHighColumn), static_cast<UINT8>(Record->Line >> 8));
  WriteExtendedCmos(TraceRecordIndex(0, kLineLowColumn), static_cast<UINT8>(Record->Line));
}

}  // extern "C"
