// The search of the raw NVRAM store for the "LVDSSetupData" variable's ASCII name.
#pragma once

#include "platform/Uefi.h"

extern "C" {

// The position of the key's last byte in the first match, or Size when there is none. The match
// is that of a counter matcher: a byte that breaks a partial match is not tested again as the
// first byte of another, so an 'L' directly before the name hides it.
UINTN FindLvdsSetupKey(const UINT8* Buffer, UINTN Size);

}  // extern "C"
