// Block protection: which status-register bits protect blocks on which part, and clearing them.
#pragma once

#include "platform/Uefi.h"

extern "C" {

// Operations table slot 4: clears the block-protection bits of the status register, and unlocks
// the parts that lock every block in a register of their own.
VOID EFIAPI PartUnprotect(VOID);
// Operations table slot 5: does nothing.
VOID EFIAPI PartProtect(VOID);
// The status-register bits that protect blocks on the active part.
UINT8 BlockProtectionMask(VOID);

}  // extern "C"
