// The boot trace area in the extended CMOS bank, as its index map defines it: two control
// bytes, then four slots of one 26-byte record each (slot 0 the current record, slots 1-3 the
// history). Spelled here from the map itself, apart from the firmware's own table, so that a
// wrong index on either side shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lvdsdxe::sim::trace_area {

inline constexpr uint8_t kTraceEnableIndex = 0x98;   // 0: not initialised, no location records
inline constexpr uint8_t kHistoryCountIndex = 0x99;  // filled history slots; 3 or more count as 3
inline constexpr size_t kSlots = 4;
inline constexpr size_t kHistorySlots = 3;

// The record's columns, in record order, and the lengths of the fields wider than a byte.
inline constexpr size_t kGuidPrefixColumn = 0, kGuidPrefixLength = 4;
inline constexpr size_t kGuidChecksumColumn = 4;
inline constexpr size_t kAuxByteColumn = 5;
inline constexpr size_t kEntryTimeColumn = 6, kEntryTimeLength = 3;
inline constexpr size_t kFileNameColumn = 9, kFileNameLength = 15;
inline constexpr size_t kLineHighColumn = 24, kLineLowColumn = 25;
inline constexpr size_t kColumns = 26;

// The map, one row per column: the index of the column in slots 0, 1, 2 and 3.
inline constexpr std::array<std::array<uint8_t, kSlots>, kColumns> kIndexMap = {{
    {0xA0, 0xA8, 0xB0, 0xB8},  // GuidPrefix byte 0
    {0xA1, 0xA9, 0xB1, 0xB9},  // GuidPrefix byte 1
    {0xA2, 0xAA, 0xB2, 0xBA},  // GuidPrefix byte 2
    {0xA3, 0xAB, 0xB3, 0xBB},  // GuidPrefix byte 3
    {0xA4, 0xAC, 0xB4, 0xBC},  // GuidChecksum
    {0xCF, 0xDF, 0xEF, 0xFF},  // AuxByte
    {0xA5, 0xAD, 0xB5, 0xBD},  // EntryTime byte 0
    {0xA6, 0xAE, 0xB6, 0xBE},  // EntryTime byte 1
    {0xA7, 0xAF, 0xB7, 0xBF},  // EntryTime byte 2
    {0xC0, 0xD0, 0xE0, 0xF0},  // FileName byte 0
    {0xC1, 0xD1, 0xE1, 0xF1},  // FileName byte 1
    {0xC2, 0xD2, 0xE2, 0xF2},  // FileName byte 2
    {0xC3, 0xD3, 0xE3, 0xF3},  // FileName byte 3
    {0xC4, 0xD4, 0xE4, 0xF4},  // FileName byte 4
    {0xC5, 0xD5, 0xE5, 0xF5},  // FileName byte 5
    {0xC6, 0xD6, 0xE6, 0xF6},  // FileName byte 6
    {0xC7, 0xD7, 0xE7, 0xF7},  // FileName byte 7
    {0xC8, 0xD8, 0xE8, 0xF8},  // FileName byte 8
    {0xC9, 0xD9, 0xE9, 0xF9},  // FileName byte 9
    {0xCA, 0xDA, 0xEA, 0xFA},  // FileName byte 10
    {0xCB, 0xDB, 0xEB, 0xFB},  // FileName byte 11
    {0xCC, 0xDC, 0xEC, 0xFC},  // FileName byte 12
    {0xCD, 0xDD, 0xED, 0xFD},  // FileName byte 13
    {0xCE, 0xDE, 0xEE, 0xFE},  // FileName byte 14
    {0x90, 0x92, 0x94, 0x96},  // Line high byte
    {0x91, 0x93, 0x95, 0x97},  // Line low byte
}};

constexpr uint8_t Index(size_t slot, size_t column) { return kIndexMap[column][slot]; }

}  // namespace lvdsdxe::sim::trace_area
