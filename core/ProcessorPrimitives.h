// Processor identification, the time-stamp counter and the spin-wait hint.
#pragma once

#include "platform/Uefi.h"

extern "C" {

// Executes CPUID for Leaf and stores each register whose output is not NULL; returns Leaf.
UINT32 ReadCpuid(UINT32 Leaf, UINT32* Eax, UINT32* Ebx, UINT32* Ecx, UINT32* Edx);
UINT64 ReadTimeStampCounter(VOID);
VOID CpuPause(VOID);

}  // extern "C"
