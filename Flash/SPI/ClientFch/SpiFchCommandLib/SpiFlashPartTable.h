// Tables of recognised parts and the frame that the three reading identifiers share: read the
// identification with the template's own opcode, find the row, fill the descriptor from the
// (possibly changed) template.
#pragma once

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"

// A template member that a row assigns.
enum class TemplateMember : UINT8 {
  None,
  SectorEraseOpcode,
  BlockEraseOpcode,
  EnableWriteStatusOpcode,
  SectorSize,
  PageSize,
};

struct TemplateChange {
  TemplateMember Member;
  UINT32 Value;
};

typedef UINT32 (*CapacityDecoder)(UINT32 Id);

// A rule over the identification's bytes beyond the three that every part is read for: the
// capacity that the row gives (Capacity: what its own rule decoded), or 0 when the row does
// not apply.
typedef UINT32 (*LongIdRule)(const UINT8* IdBytes, UINT32 Capacity);

inline constexpr UINTN kLongIdBytes = 6;

// One series. A row applies to an identification whose id word it lists (or, with WholeId set,
// whose whole value is WholeId) and whose decoded size lies between WhenSizeAtLeast and
// WhenSizeAtMost (0: no bound); rows are tried in order, so size variants of one id word stand
// next to each other. A row with a LongId rule reads the identification again with
// kLongIdBytes bytes (once per identification) and applies only where the rule says so, so only
// the parts of its id word are sent that read.
struct FlashPartRow {
  UINT16 IdWords[7] = {};             // ended by the first 0
  const CHAR8* Name = nullptr;
  CapacityDecoder Decode = nullptr;    // NULL: FixedCapacity, or the capacity is kept when 0
  UINT32 FixedCapacity = 0;
  TemplateChange Changes[3] = {};
  UINT32 WhenSizeAtLeast = 0;
  UINT32 WhenSizeAtMost = 0;
  UINT32 WholeId = 0;
  LongIdRule LongId = nullptr;
};

inline constexpr UINTN kFlashPartNameBytes = 48;

constexpr UINTN NameLength(const CHAR8* Name) {
  UINTN Length = 0;
  while (Name[Length] != '\0') {
    Length++;
  }
  return Length;
}

// Every name fits the name buffer with at least one zero after it.
template <UINTN Count>
constexpr bool NamesFit(const FlashPartRow (&Rows)[Count]) {
  for (const FlashPartRow& Row : Rows) {
    if (NameLength(Row.Name) >= kFlashPartNameBytes) {
      return false;
    }
  }
  return true;
}

extern "C" {

// The common frame over Rows with the template Template; runs the addressing set-up after a
// recognition when SetupAddressing is TRUE. Returns 1 when recognised, 0 having written nothing.
UINTN IdentifyFromTable(SpiCommandSet* Template, const FlashPartRow* Rows, UINTN RowCount,
                        BOOLEAN SetupAddressing, FlashPart** PartOut);

}  // extern "C"
