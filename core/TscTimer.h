// Time-stamp counter rate from the AMD P-state definition, and the one-microsecond stall.
#pragma once

#include "platform/Uefi.h"

extern "C" {

// The derived counter rate in Hz; 0 also means "not derived yet".
extern UINT64 gTscFrequency;

UINT64 GetTscFrequency(VOID);
// Busy-waits one microsecond on the time-stamp counter; always returns 1.
UINTN StallOneMicrosecond(VOID);

}  // extern "C"
