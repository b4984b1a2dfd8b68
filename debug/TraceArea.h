// The CMOS trace area in the extended bank: the current trace record (slot 0), a history of
// three earlier records (slots 1 to 3) and two control bytes. It survives resets, so a later
// boot or an outside reader finds what the last boot left.
#pragma once

#include "platform/Uefi.h"

// Control bytes.
inline constexpr UINT8 kTraceEnableIndex = 0x98;   // 0: not initialised, no location records
inline constexpr UINT8 kHistoryCountIndex = 0x99;  // filled history slots; 3 or more means 3

inline constexpr UINTN kTraceHistorySlots = 3;
inline constexpr UINTN kTraceRecordColumns = 26;

// Columns of a trace record, in record order.
inline constexpr UINTN kGuidPrefixColumn = 0;  // 4 bytes: the GUID's first eight digits
inline constexpr UINTN kGuidPrefixLength = 4;
inline constexpr UINTN kGuidChecksumColumn = 4;  // sum of the GUID's 16 bytes, modulo 256
inline constexpr UINTN kAuxByteColumn = 5;
inline constexpr UINTN kEntryTimeColumn = 6;  // 3 bytes: month, day:5 hours:5 minutes:6
inline constexpr UINTN kEntryTimeLength = 3;
inline constexpr UINTN kFileNameColumn = 9;  // 15 bytes: base name without extension, 0-filled
inline constexpr UINTN kFileNameLength = 15;
inline constexpr UINTN kLineHighColumn = 24;
inline constexpr UINTN kLineLowColumn = 25;

// Where each column of a record lives: its index in slot 0 and the distance between slots.
struct TraceColumnPlace {
  UINT8 Slot0Index;
  UINT8 SlotStride;
};

inline constexpr TraceColumnPlace kTraceColumnPlaces[kTraceRecordColumns] = {
    {0xA0, 8},  {0xA1, 8},  {0xA2, 8},  {0xA3, 8},  // GuidPrefix
    {0xA4, 8},                                      // GuidChecksum
    {0xCF, 16},                                     // AuxByte
    {0xA5, 8},  {0xA6, 8},  {0xA7, 8},              // EntryTime
    {0xC0, 16}, {0xC1, 16}, {0xC2, 16}, {0xC3, 16}, {0xC4, 16}, {0xC5, 16}, {0xC6, 16},
    {0xC7, 16}, {0xC8, 16}, {0xC9, 16}, {0xCA, 16}, {0xCB, 16}, {0xCC, 16}, {0xCD, 16},
    {0xCE, 16},                                     // FileName
    {0x90, 2},  {0x91, 2},                          // Line, high byte first
};

// The extended-bank index of a column of a slot (0 current, 1 to 3 history).
constexpr UINT8 TraceRecordIndex(UINTN Slot, UINTN Column) {
  return static_cast<UINT8>(kTraceColumnPlaces[Column].Slot0Index +
                            Slot * kTraceColumnPlaces[Column].SlotStride);
}

static_assert(TraceRecordIndex(3, kGuidChecksumColumn) == 0xBC);
static_assert(TraceRecordIndex(3, kAuxByteColumn) == 0xFF);
static_assert(TraceRecordIndex(2, kFileNameColumn + kFileNameLength - 1) == 0xEE);
static_assert(TraceRecordIndex(3, kLineLowColumn) == 0x97);

// A trace point's location as TraceLocation writes it into the current record.
struct LocationRecord {
  UINT8 FileName[kFileNameLength];
  UINT16 Line;
};

extern "C" {

// Zeroes both control bytes and every field of the current record; the history stays.
VOID ClearTraceArea(VOID);
// Copies the current record into the history (shifting out the oldest when full); the first
// call on an area that is not initialised clears and initialises it instead.
VOID PushTraceHistory(VOID);
// Fills Record from a source path and line; FALSE when the area is not initialised or the path
// belongs to a package whose trace points leave no location.
BOOLEAN BuildLocationRecord(const CHAR8* SourcePath, UINTN Line, LocationRecord* Record);

}  // extern "C"

extern "C" {

// Writes a location into the current record: the 15 FileName bytes in ascending order, then
// the high and the low byte of Line.
VOID WriteCurrentLocation(const LocationRecord* Record);

}  // extern "C"
