// Reading the part's Serial Flash Discoverable Parameters (JEDEC SFDP): the header, the basic
// parameter table's header, and words of that table.
#pragma once

#include "platform/Uefi.h"

// The SFDP header and the first parameter header, which describes the basic parameter table.
struct SfdpBasicTable {
  UINT8 MinorRevision;  // of the basic table: 0 for JESD216, 5 for JESD216A, 6 for JESD216B
  UINT8 Dwords;         // its length in 32-bit words
  UINT32 Offset;        // where it starts in the SFDP area
};

extern "C" {

// Reads Size bytes (at least 1) of the SFDP area from Offset into Buffer.
VOID ReadSfdp(UINT32 Offset, UINT8* Buffer, UINT8 Size);
// TRUE when the part answers the SFDP signature and its first parameter header is the basic
// table's; the table's revision, length and place go to *Table.
BOOLEAN ReadSfdpBasicTable(SfdpBasicTable* Table);
// Word Number (1 for the first) of the basic table; all ones when the table is shorter.
UINT32 ReadSfdpBasicDword(const SfdpBasicTable* Table, UINT8 Number);

}  // extern "C"
