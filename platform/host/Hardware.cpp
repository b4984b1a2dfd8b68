// Hardware access for the host build: every call goes to the simulated board attached to this
// image. Calling the layer with no board attached is a harness bug and stops the process.
#include <cstdio>
#include <cstdlib>

#include "platform/Hardware.h"
#include "platform/host/HostBus.h"

namespace {

constinit lvdsdxe::HostBus* gBus = nullptr;
constinit lvdsdxe::VirtualClock* gClock = nullptr;  // the attached board's

[[noreturn]] void NoBoard() {
  std::fputs("lvdsdxe: hardware access with no simulated board attached\n", stderr);
  std::abort();
}

lvdsdxe::HostBus& Bus() {
  if (gBus == nullptr) NoBoard();
  return *gBus;
}

lvdsdxe::VirtualClock& Clock() {
  if (gClock == nullptr) NoBoard();
  return *gClock;
}

void CheckDeadline() {
  if (gClock->PastDeadline()) [[unlikely]] gBus->PassedDeadline();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void LvdsHostAttachBus(lvdsdxe::HostBus* bus) {
  gBus = bus;
  gClock = bus != nullptr ? &bus->Clock() : nullptr;
}

UINT8 MmioRead8(UINT64 Address) { return static_cast<UINT8>(Bus().MmioRead(Address, 1)); }
UINT16 MmioRead16(UINT64 Address) { return static_cast<UINT16>(Bus().MmioRead(Address, 2)); }
UINT32 MmioRead32(UINT64 Address) { return static_cast<UINT32>(Bus().MmioRead(Address, 4)); }
VOID MmioWrite8(UINT64 Address, UINT8 Value) { Bus().MmioWrite(Address, 1, Value); }
VOID MmioWrite16(UINT64 Address, UINT16 Value) { Bus().MmioWrite(Address, 2, Value); }
VOID MmioWrite32(UINT64 Address, UINT32 Value) { Bus().MmioWrite(Address, 4, Value); }

UINT8 IoRead8(UINT16 Port) { return Bus().IoRead8(Port); }
VOID IoWrite8(UINT16 Port, UINT8 Value) { Bus().IoWrite8(Port, Value); }

VOID AsmCpuid(UINT32 Leaf, UINT32* Eax, UINT32* Ebx, UINT32* Ecx, UINT32* Edx) {
  uint32_t regs[4] = {};
  Bus().Cpuid(Leaf, regs);
  *Eax = regs[0];
  *Ebx = regs[1];
  *Ecx = regs[2];
  *Edx = regs[3];
}

UINT64 AsmReadMsr64(UINT32 Index) { return Bus().ReadMsr(Index); }
UINT64 AsmReadTsc(VOID) {
  const UINT64 Value = Clock().ReadTsc();
  CheckDeadline();
  return Value;
}

VOID AsmCpuPause(VOID) {
  Clock().Pause();
  CheckDeadline();
}

const VOID* PhysicalAddressToPointer(UINT64 Address) { return Bus().PhysicalToPointer(Address); }

// The image is linked with --wrap=FormatTextList, which routes the one call of the print engine
// from another firmware file, TraceMessage's, through here: the board sees every trace point's
// message as formatted.
UINTN EFIAPI __real_FormatTextList(VOID* Buffer, UINTN Size, UINTN Flags, const VOID* Format, VA_LIST Arguments);
UINTN EFIAPI __wrap_FormatTextList(VOID* Buffer, UINTN Size, UINTN Flags, const VOID* Format, VA_LIST Arguments) {
  const UINTN Length = __real_FormatTextList(Buffer, Size, Flags, Format, Arguments);
  if (gBus != nullptr && Buffer != nullptr) gBus->TraceText(static_cast<const char*>(Buffer), Length);
  return Length;
}

}  // extern "C"
