// The fallback device, installed when no SPI controller answers: an "Unknown Flash Device" that
// reads by memory copies from the mapped flash and refuses erase and program.
#pragma once

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"

inline constexpr UINT32 kUnknownFlashJedecId = 0x4B4E55;  // "UNK" from the lowest byte up

extern "C" {

// NULL unless the start-up found the controller reading all ones.
extern FLASH_IDENTIFIER gFallbackIdentifier;

// Last identifier of the chain: forwards to gFallbackIdentifier when it is set, else 0.
UINTN EFIAPI IdentifyFallbackFlash(UINT64 Address, FlashPart** PartOut);
// Installs the fallback device without sending any command; returns 1.
UINTN EFIAPI InstallFallbackFlashDevice(UINT64 Address, FlashPart** PartOut);

VOID EFIAPI FallbackPartRead(UINT64 Address, UINT8* Buffer, UINT32* Size, BOOLEAN Translate);
EFI_STATUS EFIAPI FallbackPartEraseRange(UINT64 Address, UINT32 Size, BOOLEAN Translate);
BOOLEAN EFIAPI FallbackPartProgram(UINT64 Address, const UINT8* Data, UINT32* Size,
                                   BOOLEAN Translate);
BOOLEAN EFIAPI FallbackReadFlashId(const SpiCommandSet* CommandSet, UINT32* Id);

}  // extern "C"
