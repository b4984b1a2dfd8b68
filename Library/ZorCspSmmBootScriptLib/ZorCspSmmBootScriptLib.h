// The boot-script library's buffers in runtime memory: a 32-byte work area, the 100-byte script
// buffer and the 8-byte register buffer.
#pragma once

#include "platform/Uefi.h"

extern "C" {

extern VOID* gBootScriptWorkArea;  // 32 bytes, not initialised here
extern VOID* gBooScriptBuffer;     // 100 bytes, cleared
extern VOID* gRegBuffer;           // 8 bytes, cleared

// Allocates the work area and, only when that succeeded, the two cleared buffers, and reports
// the buffers' addresses.
VOID ZorCspSmmBootScriptLibConstructor(VOID);
// Frees each buffer that was obtained, in allocation order.
VOID ZorCspSmmBootScriptLibDestructor(VOID);

}  // extern "C"
