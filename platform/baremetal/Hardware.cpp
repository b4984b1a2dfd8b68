// Hardware access with real instructions, for the firmware image.
#include "platform/Hardware.h"

extern "C" {

// Volatile makes the compiler perform each access as written, without merging, dropping or caching
// it, which matters because a register read can have side effects. The pointer type sets the
// access width.
UINT8 MmioRead8(UINT64 Address) { return *reinterpret_cast<volatile UINT8*>(Address); }
UINT16 MmioRead16(UINT64 Address) { return *reinterpret_cast<volatile UINT16*>(Address); }
UINT32 MmioRead32(UINT64 Address) { return *reinterpret_cast<volatile UINT32*>(Address); }
VOID MmioWrite8(UINT64 Address, UINT8 Value) { *reinterpret_cast<volatile UINT8*>(Address) = Value; }
VOID MmioWrite16(UINT64 Address, UINT16 Value) {
  *reinterpret_cast<volatile UINT16*>(Address) = Value;
}
VOID MmioWrite32(UINT64 Address, UINT32 Value) {
  *reinterpret_cast<volatile UINT32*>(Address) = Value;
}

UINT8 IoRead8(UINT16 Port) {
  UINT8 Value;
  // The port goes in DX or, if it is a constant below 256, in the instruction itself.
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

VOID IoWrite8(UINT16 Port, UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port));
}

VOID AsmCpuid(UINT32 Leaf, UINT32* Eax, UINT32* Ebx, UINT32* Ecx, UINT32* Edx) {
  UINT32 A, B, C, D;
  __asm__ __volatile__("cpuid" : "=a"(A), "=b"(B), "=c"(C), "=d"(D) : "a"(Leaf));
  *Eax = A;
  *Ebx = B;
  *Ecx = C;
  *Edx = D;
}

UINT64 AsmReadMsr64(UINT32 Index) {
  UINT32 Low, High;
  // Needs ring 0, and an index the processor does not implement raises a fault.
  __asm__ __volatile__("rdmsr" : "=a"(Low), "=d"(High) : "c"(Index));
  // The result arrives in two halves: High 1 and Low 2 make 0x100000002. Without the cast the
  // shift would exceed the 32-bit width.
  return (static_cast<UINT64>(High) << 32) | Low;
}

UINT64 AsmReadTsc(VOID) {
  UINT32 Low, High;
  __asm__ __volatile__("rdtsc" : "=a"(Low), "=d"(High));
  return (static_cast<UINT64>(High) << 32) | Low;
}

VOID AsmCpuPause(VOID) { __asm__ __volatile__("pause"); }

const VOID* PhysicalAddressToPointer(UINT64 Address) {
  // Relies on memory being identity mapped.
  return reinterpret_cast<const VOID*>(Address);
}

}  // extern "C"
