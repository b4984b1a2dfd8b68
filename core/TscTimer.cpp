/*
 * Derives the counter rate from the CPUID signature and the current P-state's registers, caches it
 * in gTscFrequency, and converts it into a tick target for a polling wait.
 */
#include "core/TscTimer.h"

#include "core/ProcessorPrimitives.h"
#include "platform/Hardware.h"

namespace {

constexpr UINT32 kExtendedSignatureLeaf = 0x80000001;
constexpr UINT32 kPStateStatusMsr = 0xC0010063;
constexpr UINT32 kPStateDefinitionMsr = 0xC0010064;

// Family 0x1A and later encode the core frequency as a 12-bit multiple of 5 MHz.
constexpr bool UsesFrequencyIdEncoding(UINT32 Signature) {
  // Base family 0xF plus the extended family gives the family: 0x00B40F40 yields 0xF + 0xB = 0x1A
  // and passes, 0x00A20F10 yields 0x19 and does not.
  return (Signature & 0xF00) == 0xF00 && (Signature & 0x0FF00000) >= 0x00B00000;
}

UINT64 OlderEncodingRate(UINT64 PState) {
  const UINT32 Fid = static_cast<UINT32>(PState & 0xFF);
  const UINT32 Did = static_cast<UINT32>((PState >> 8) & 0x3F);
  UINT32 Megahertz;
  // Avoids dividing by zero; the resulting rate of 0 is not taken as cached, so the next call
  // reads the registers again.
  if (Did == 0) {
    Megahertz = 0;
  } else if (Did < 8 || Did > 60) {
    Megahertz = Fid * 25;
  } else {
    // With Fid 144 and Did 8 this gives 28800 / 8 = 3600 MHz.
    Megahertz = (Fid * 200) / Did;
  }
  return static_cast<UINT64>(Megahertz) * 1000000;
}

}  // namespace

extern "C" {

constinit UINT64 gTscFrequency = 0;

UINT64 GetTscFrequency(VOID) {
  if (gTscFrequency != 0) {
    return gTscFrequency;
  }
  UINT32 Signature = 0;
  ReadCpuid(kExtendedSignatureLeaf, &Signature, nullptr, nullptr, nullptr);
  const UINT32 PStateNumber = static_cast<UINT32>(AsmReadMsr64(kPStateStatusMsr) & 0x7);
  const UINT64 PState = AsmReadMsr64(kPStateDefinitionMsr + PStateNumber);
  gTscFrequency = UsesFrequencyIdEncoding(Signature) ? (PState & 0xFFF) * 5000000
                                                      : OlderEncodingRate(PState);
  return gTscFrequency;
}

UINTN StallOneMicrosecond(VOID) {
  const UINT64 Frequency = GetTscFrequency();
  // At 3.6 GHz the target lies 3600 ticks ahead.
  const UINT64 Target = ReadTimeStampCounter() + Frequency / 1000000;
  while (ReadTimeStampCounter() <= Target) {
    CpuPause();
  }
  return 1;
}

}  // extern "C"
