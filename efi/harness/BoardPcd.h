// The board's PCD answers for the driver's tokens. The firmware's PCD database is another
// board's: it knows none of these token numbers, and OVMF's token-number protocol then reads
// outside its token table and returns whatever lies there (booleans other than 0 and 1
// included). While the driver runs, this protocol stands in place of the firmware's and records
// every read.
#pragma once

#include "platform/Uefi.h"

enum class PcdGetter : UINT8 { Get8, Get32, GetBool, Other };

struct PcdRead {
  PcdGetter Getter;
  UINTN Token;
};

// Puts the board's protocol on the handle that carries the firmware's (or on a new handle when
// the firmware has none).
EFI_STATUS InstallBoardPcd(EFI_BOOT_SERVICES* BootServices);
// Gives the handle its firmware protocol back.
VOID RestoreFirmwarePcd(EFI_BOOT_SERVICES* BootServices);

// How many reads the protocol answered.
UINTN BoardPcdReadCount();

// TRUE when the reads were exactly the board's tokens, each once, in the driver's order, each
// through its getter. Otherwise *Mismatch is the index of the first read that differs.
BOOLEAN BoardPcdReadsMatch(UINTN* Mismatch);
