// Identification of the flash part: the chain of identifiers run once at start-up, the standard
// identification reader, and the device-name buffer.
#pragma once

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPartTable.h"

inline constexpr UINT64 kIdentificationAddress = 0xFE000000;
inline constexpr UINTN kFlashIdentifierCount = 4;

extern "C" {

// The identifiers in the order they are tried, ended by NULL.
extern const FLASH_IDENTIFIER gFlashIdentifierList[kFlashIdentifierCount + 1];
// The identified part's name, written once without a NUL; the zero fill ends it.
extern CHAR8 gFlashPartName[kFlashPartNameBytes];

// Runs the chain until an identifier's result has a non-zero low byte; always EFI_SUCCESS.
EFI_STATUS IdentifyFlashPart(VOID);
// The identification read with Opcode and kLongIdBytes bytes received, sent once: the rows that
// three bytes do not tell apart and the addressing set-up share it. gFlashLongIdOpcode is the
// opcode it was read with, 0 before.
extern UINT8 gFlashLongId[kLongIdBytes];
extern UINT8 gFlashLongIdOpcode;
const UINT8* ReadLongFlashId(UINT8 Opcode);
// gReadFlashId at load: CommandSet's ReadId opcode alone, three bytes received.
BOOLEAN EFIAPI SpiReadFlashId(const SpiCommandSet* CommandSet, UINT32* Id);

UINTN EFIAPI IdentifySst25VfFlash(UINT64 Address, FlashPart** PartOut);
UINTN EFIAPI IdentifyJedecFlash(UINT64 Address, FlashPart** PartOut);
UINTN EFIAPI IdentifySst25LfFlash(UINT64 Address, FlashPart** PartOut);

}  // extern "C"
