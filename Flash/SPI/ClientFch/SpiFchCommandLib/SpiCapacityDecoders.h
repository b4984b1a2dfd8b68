// The rules that turn the capacity code of an identification (its third byte) into a size.
#pragma once

#include "platform/Uefi.h"

extern "C" {

// Each looks only at bits 16-23 of Id; a code its table does not list gives 32 MiB.
UINT32 DecodeCapacity(UINT32 Id);
UINT32 DecodeCapacityPlusOne(UINT32 Id);  // codes 0x12-0x17 one power of two above DecodeCapacity
UINT32 DecodeSstCapacity(UINT32 Id);
UINT32 DecodeIntelCapacity(UINT32 Id);    // the Intel/Numonyx 25F160/320 series

}  // extern "C"
