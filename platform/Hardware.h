// The hardware access layer: the only ways firmware reaches the machine. Two backends implement
// it: platform/baremetal (real instructions, in the firmware image) and platform/host (forwards
// to the simulated board).
#pragma once

#include "platform/Uefi.h"

extern "C" {

// Device registers and PCI configuration through its memory-mapped window.
UINT8 MmioRead8(UINT64 Address);
UINT16 MmioRead16(UINT64 Address);
UINT32 MmioRead32(UINT64 Address);
VOID MmioWrite8(UINT64 Address, UINT8 Value);
VOID MmioWrite16(UINT64 Address, UINT16 Value);
VOID MmioWrite32(UINT64 Address, UINT32 Value);

// Port I/O (CMOS and RTC).
UINT8 IoRead8(UINT16 Port);
VOID IoWrite8(UINT16 Port, UINT8 Value);

// Processor instructions.
VOID AsmCpuid(UINT32 Leaf, UINT32* Eax, UINT32* Ebx, UINT32* Ecx, UINT32* Edx);
UINT64 AsmReadMsr64(UINT32 Index);
UINT64 AsmReadTsc(VOID);
VOID AsmCpuPause(VOID);

// Plain memory reads of a physical address (memory-mapped flash). Firmware uses the address as
// a pointer; the host backend maps a simulated physical address into the board's view of it and
// passes any other address (an ordinary buffer) through unchanged.
const VOID* PhysicalAddressToPointer(UINT64 Address);

}  // extern "C"
