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
// After a program or erase that left the part busy: on the parts that stop a write refused for
// protection with an error flag and stay busy until Clear Status, clears that state. TRUE when
// the part had refused the write.
BOOLEAN ClearRefusedWrite(VOID);

}  // extern "C"
