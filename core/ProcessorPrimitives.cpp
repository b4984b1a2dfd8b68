/*
 * Wraps the platform's processor intrinsics; CPUID results pass through locals, so a caller can
 * give null for registers it does not need.
 */
#include "core/ProcessorPrimitives.h"

#include "platform/Hardware.h"

extern "C" {

UINT32 ReadCpuid(UINT32 Leaf, UINT32* Eax, UINT32* Ebx, UINT32* Ecx, UINT32* Edx) {
  UINT32 A, B, C, D;
  AsmCpuid(Leaf, &A, &B, &C, &D);
  if (Eax != nullptr) *Eax = A;
  if (Ebx != nullptr) *Ebx = B;
  if (Ecx != nullptr) *Ecx = C;
  if (Edx != nullptr) *Edx = D;
  return Leaf;
}

UINT64 ReadTimeStampCounter(VOID) { return AsmReadTsc(); }

VOID CpuPause(VOID) { AsmCpuPause(); }

}  // extern "C"
