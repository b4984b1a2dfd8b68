#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "core/ProcessorPrimitives.h"
#include "platform/Hardware.h"

namespace {

constexpr INT32 kRom2SegmentSelectRegister = 0x30;
constexpr INT32 kRom3ControlRegister = 0x50;
constexpr INT32 kSegmentSwizzleRegister = 0x5C;
constexpr INT32 kRom3BaseLowRegister = 0x60;
constexpr INT32 kRom3BaseHighRegister = 0x64;

// The FCH LPC bridge (bus 0, device 20, function 3) in the memory-mapped configuration space.
constexpr UINT64 kPciConfigurationBase = 0xE0000000;
constexpr UINT64 kLpcBridge = kPciConfigurationBase + (0ULL << 20) + (20ULL << 15) + (3ULL << 12);
constexpr UINT64 kRom2WindowStartRegister = kLpcBridge + 0x6C;
constexpr UINT64 kRom2WindowEndRegister = kLpcBridge + 0x6E;

constexpr UINT64 kSegmentSize = 0x1000000;
constexpr UINT64 kSegmentOffsetMask = 0xFFFFFF;
constexpr UINT64 kRom3WindowMask = 0x3FFFFFF;
constexpr UINT32 kRom3WindowEnabledSize = 0x4000000;
// Family 17h model 30h and later: extended family, extended model and base family of leaf 1.
constexpr UINT32 kFirstRom3Signature = 0x00830F00;
constexpr UINT32 kRom3SignatureMask = 0x0FFF0F00;

UINT32 Capacity() { return gFlashPartDescriptor.Capacity; }

// Bits 31-24 of an address: its 16 MiB segment number within 4 GiB.
UINT32 SegmentOf(UINT64 Address) { return static_cast<UINT32>(Address >> 24) & 0xFF; }

UINT32 FlashSegmentMask() { return (Capacity() - 1) >> 24; }
UINT32 Rom3SegmentMask() { return (gRom3WindowSize - 1) >> 24; }
UINT32 SegmentSwizzle() { return ReadSpiRegister(kSegmentSwizzleRegister) & 0xFF; }

// The ROM3 window's base from registers 0x60 and 0x64, aligned to the 64 MiB window.
UINT64 Rom3WindowBase() {
  const UINT64 Base = static_cast<UINT64>(ReadSpiRegister(kRom3BaseHighRegister) & 0xFF) << 32 |
                      ReadSpiRegister(kRom3BaseLowRegister);
  return Base & ~kRom3WindowMask;
}

bool InRom3Window(UINT64 Address) {
  return gRom3WindowEnabled != 0 && (Address & ~kRom3WindowMask) == Rom3WindowBase() &&
         (Address & kRom3WindowMask) < gRom3WindowSize;
}

}  // namespace

extern "C" {

constinit UINT8 gSpiRegisterSnapshot[kSpiRegisterSnapshotBytes] = {};
constinit UINT32 gRom2WindowBase = 0;
constinit UINT32 gRom2WindowSize = 0;
constinit UINT8 gRom3WindowEnabled = 0;
constinit UINT32 gRom3WindowSize = 0x1000000;

UINT32 ReadSpiRegister(INT32 Offset) {
  if (Offset < 0 || Offset > static_cast<INT32>(kSpiRegisterSnapshotBytes) - 4) {
    return 0xFFFFFFFF;
  }
  const UINT8* Bytes = &gSpiRegisterSnapshot[Offset];
  return static_cast<UINT32>(Bytes[0]) | static_cast<UINT32>(Bytes[1]) << 8 |
         static_cast<UINT32>(Bytes[2]) << 16 | static_cast<UINT32>(Bytes[3]) << 24;
}

VOID TakeSpiRegisterSnapshot(VOID) {
  for (UINT32 Offset = 0; Offset < kSpiRegisterSnapshotBytes; Offset += 4) {
    const UINT32 Value = MmioRead32(SpiBaseAddress + Offset);
    for (UINT32 Byte = 0; Byte < 4; Byte++) {
      gSpiRegisterSnapshot[Offset + Byte] = static_cast<UINT8>(Value >> (8 * Byte));
    }
  }
}

VOID ReadRom2Window(VOID) {
  const UINT32 Start = MmioRead16(kRom2WindowStartRegister);
  const UINT32 End = MmioRead16(kRom2WindowEndRegister);
  gRom2WindowBase = Start << 16;
  gRom2WindowSize = ((End << 16) | 0xFFFF) - gRom2WindowBase + 1;
}

BOOLEAN DetectRom3Window(VOID) {
  UINT32 Signature = 0;
  ReadCpuid(1, &Signature, nullptr, nullptr, nullptr);
  if ((Signature & kRom3SignatureMask) < kFirstRom3Signature) {
    return FALSE;
  }
  if ((ReadSpiRegister(kRom3ControlRegister) & 1) == 0) {
    return FALSE;
  }
  gRom3WindowEnabled = 1;
  gRom3WindowSize = kRom3WindowEnabledSize;
  return TRUE;
}

UINT8 Rom2SegmentToFlashSegment(UINT8 Segment) {
  if (gRom3WindowEnabled == 0) {
    return 0;
  }
  // 32-bit arithmetic: a window ending at 4 GiB numbers its last segment 1.
  const UINT32 WindowAddress = static_cast<UINT32>(Segment * kSegmentSize + gRom2WindowBase);
  UINT32 Flash = (SegmentOf(WindowAddress) + 2) & 0xFF;
  const UINT32 Select = ReadSpiRegister(kRom2SegmentSelectRegister);
  if ((Select & 0x4) != 0) {
    Flash = (Flash & ~1U) | (Select & 1);
  }
  if ((Select & 0x8) != 0) {
    Flash = (Flash & ~2U) | (Select & 2);
  }
  return static_cast<UINT8>(Rom3SegmentMask() & (Flash ^ SegmentSwizzle()));
}

UINT64 FlashToRom2Address(UINT64 Address) {
  const UINT64 WindowEnd = static_cast<UINT64>(gRom2WindowBase) + gRom2WindowSize;
  if (Address >= gRom2WindowBase && Address < WindowEnd) {
    return Address;
  }
  const UINT32 Segments = gRom2WindowSize >> 24;
  for (UINT32 Segment = 0; Segment < Segments; Segment++) {
    if ((Rom2SegmentToFlashSegment(static_cast<UINT8>(Segment)) & FlashSegmentMask()) ==
        SegmentOf(Address)) {
      return (gRom2WindowBase + Segment * kSegmentSize) | (Address & kSegmentOffsetMask);
    }
  }
  return kNoWindowAddress;
}

UINT64 FlashToRom3Address(UINT64 Address) {
  if (gRom3WindowEnabled == 0) {
    return kNoWindowAddress;
  }
  if (InRom3Window(Address)) {
    return Address;
  }
  const UINT64 WindowBase = Rom3WindowBase();
  for (UINT32 Segment = 0; Segment < 4; Segment++) {
    const UINT32 Flash = Rom3SegmentMask() & FlashSegmentMask() & (SegmentSwizzle() ^ Segment);
    if (Flash == SegmentOf(Address)) {
      return WindowBase | (Segment * kSegmentSize) | (Address & kSegmentOffsetMask);
    }
  }
  return kNoWindowAddress;
}

UINT8 MapFlashAddress(UINT64* Address) {
  if (*Address >= Capacity()) {
    // A ROM3 address stays in ROM3: its bits 31-24 number a window segment, which with a
    // segment swizzle shows another flash segment than the ROM2 lookup below would take.
    if (InRom3Window(*Address)) {
      return kInRom3Window;
    }
    const UINT64 Rom2 = FlashToRom2Address(*Address);
    if (Rom2 != kNoWindowAddress) {
      *Address = Rom2;
      return kInRom2Window;
    }
    const UINT64 Rom3 = FlashToRom3Address(*Address);
    if (Rom3 != kNoWindowAddress) {
      *Address = Rom3;
      return kInRom3Window;
    }
    // Neither window: take it as an offset modulo the part size.
    *Address = static_cast<UINT32>(*Address) & (Capacity() - 1);
  }
  // Flash offsets are looked up in the ROM2 window only.
  const UINT64 Rom2 = FlashToRom2Address(*Address);
  if (Rom2 == kNoWindowAddress) {
    return kNotInWindow;
  }
  *Address = Rom2;
  return kInRom2Window;
}

BOOLEAN CpuToFlashAddress(UINT64 Address, UINT64* FlashOffset) {
  UINT64 Mapped = Address;
  switch (MapFlashAddress(&Mapped)) {
    case kInRom2Window: {
      const UINT32 WindowOffset = static_cast<UINT32>(Mapped) - gRom2WindowBase;
      const UINT8 WindowSegment = static_cast<UINT8>(SegmentOf(WindowOffset));
      const UINT32 FlashSegment = Rom2SegmentToFlashSegment(WindowSegment);
      *FlashOffset =
          (Capacity() - 1) & ((FlashSegment * kSegmentSize) | (Mapped & kSegmentOffsetMask));
      return TRUE;
    }
    case kInRom3Window: {
      const UINT32 Swizzle = ReadSpiRegister(kSegmentSwizzleRegister) << 24;
      *FlashOffset = (((Mapped & 0xFF000000) ^ Swizzle) & (gRom3WindowSize - 1)) |
                     (Mapped & kSegmentOffsetMask);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

UINT32 ToSpiAddress(UINT64 Address) {
  // Below 128 MiB an address already is a flash offset.
  if (Address < 0x8000000) {
    return static_cast<UINT32>(Address);
  }
  UINT64 Offset = 0;
  if (CpuToFlashAddress(Address, &Offset)) {
    return static_cast<UINT32>(Offset);
  }
  // Otherwise the flash is taken to be 32 MiB ending at 4 GiB.
  return static_cast<UINT32>(Address + 0x2000000);
}

}  // extern "C"
