// The data operations of the flash part: read (through a flash window when one maps the address,
// by read commands otherwise), verify, erase and program, each erase and program read back and
// retried up to three times.
#pragma once

#include "platform/Uefi.h"

extern "C" {

// Slot 0: reads *Size bytes into Buffer; *Size is 0 on return.
VOID EFIAPI PartRead(UINT64 Address, UINT8* Buffer, UINT32* Size, BOOLEAN Translate);
// Slot 1: erases the 4096 bytes at a processor address.
BOOLEAN EFIAPI PartEraseSector(UINT64 Address);
// Slot 2: EFI_SUCCESS, EFI_INVALID_PARAMETER (not sector-aligned) or EFI_DEVICE_ERROR.
EFI_STATUS EFIAPI PartEraseRange(UINT64 Address, UINT32 Size, BOOLEAN Translate);
// Slot 3: programs one piece and decreases *Size by it; FALSE after three failed attempts.
BOOLEAN EFIAPI PartProgram(UINT64 Address, const UINT8* Data, UINT32* Size, BOOLEAN Translate);

// Reads *Size bytes from a flash offset by read commands of at most 64 bytes; *Size becomes 0.
VOID SpiCommandRead(UINT64 Offset, UINT8* Buffer, UINT32* Size);
// TRUE when Size bytes at Address equal Expected (all 0xFF when Expected is NULL), read with
// PartRead when ReadFlash is non-zero and as plain memory otherwise.
BOOLEAN VerifyFlashRange(UINT64 Address, const UINT8* Expected, UINT32 Size, BOOLEAN ReadFlash,
                         BOOLEAN Translate);

}  // extern "C"
