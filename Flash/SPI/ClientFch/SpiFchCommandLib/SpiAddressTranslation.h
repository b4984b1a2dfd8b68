// Translation between flash offsets and processor addresses in the chipset's two flash windows
// (ROM2 below 4 GiB, ROM3 anywhere in 40 bits), both made of 16 MiB segments that each show one
// 16 MiB flash segment, and the controller register snapshot the translation reads.
#pragma once

#include "platform/Uefi.h"

inline constexpr UINT32 kSpiRegisterSnapshotBytes = 104;
inline constexpr UINT64 kNoWindowAddress = ~0ULL;

// MapFlashAddress results.
inline constexpr UINT8 kNotInWindow = 0;
inline constexpr UINT8 kInRom2Window = 2;
inline constexpr UINT8 kInRom3Window = 3;

extern "C" {

// The controller's registers 0x00-0x67, taken once at start-up.
extern UINT8 gSpiRegisterSnapshot[kSpiRegisterSnapshotBytes];
extern UINT32 gRom2WindowBase;
extern UINT32 gRom2WindowSize;
extern UINT8 gRom3WindowEnabled;
extern UINT32 gRom3WindowSize;

// The 32-bit little-endian value at byte Offset of the snapshot; 0xFFFFFFFF outside 0-100.
UINT32 ReadSpiRegister(INT32 Offset);
// Fills the snapshot from the controller through SpiBaseAddress, lowest offset first.
VOID TakeSpiRegisterSnapshot(VOID);
// Reads the ROM2 window's range from the LPC bridge's registers 0x6C and 0x6E.
VOID ReadRom2Window(VOID);
// Enables the ROM3 window on processors and controllers that have it; TRUE when enabled.
BOOLEAN DetectRom3Window(VOID);

UINT8 Rom2SegmentToFlashSegment(UINT8 Segment);
UINT64 FlashToRom2Address(UINT64 Address);
UINT64 FlashToRom3Address(UINT64 Address);
// 0 not in a window; 2 or 3 with *Address the processor address in the ROM2 or ROM3 window.
UINT8 MapFlashAddress(UINT64* Address);
BOOLEAN CpuToFlashAddress(UINT64 Address, UINT64* FlashOffset);
UINT32 ToSpiAddress(UINT64 Address);

}  // extern "C"
