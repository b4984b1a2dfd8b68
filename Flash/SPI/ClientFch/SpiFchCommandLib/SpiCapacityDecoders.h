// The rules that turn the capacity code of an identification (its third byte) into a size.
#pragma once

#include "platform/Uefi.h"

extern "C" {

// Each looks only at bits 16-23 of Id; a code its table does not list gives 32 MiB.
UINT32 DecodeCapacity(UINT32 Id);
UINT32 DecodeCapacityPlusOne(UINT32 Id);  // codes 0x12-0x17 one power of two above DecodeCapacity
UINT32 DecodeSstCapacity(UINT32 Id);
UINT32 DecodeIntelCapacity(UINT32 Id);    // the Intel/Numonyx 25F160/320 series

// Series whose capacity codes the rules above misread; a code they do not list gives what the
// series' row gave before: DecodeCapacity, DecodeSstCapacity (twice), 16 MiB and 8 MiB in turn.
UINT32 DecodeMacronixLowVoltageCapacity(UINT32 Id);  // MX25U/MX66U, id word 0x25C2
UINT32 DecodeSst25Capacity(UINT32 Id);               // SST 25VF/25WF, id word 0x25BF
UINT32 DecodeSst26Capacity(UINT32 Id);               // SST 26VF/26WF, id word 0x26BF
UINT32 DecodeAtmel42Capacity(UINT32 Id);             // id word 0x421F
UINT32 DecodeAtmel43Capacity(UINT32 Id);             // id word 0x431F

}  // extern "C"
