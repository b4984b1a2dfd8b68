/*
 * Stands in for a real SPI part by filling the shared part descriptor with operations that send no
 * SPI command for reading, erasing, programming or identification. The identifier forwards through
 * gFallbackIdentifier, and while that is null it returns 0 and leaves PartOut unwritten.
 */
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFallbackFlash.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartProtection.h"
#include "core/MemoryPrimitives.h"
#include "platform/Hardware.h"

namespace {

constexpr CHAR8 kUnknownFlashName[] = "Unknown Flash Device";

}  // namespace

extern "C" {

constinit FLASH_IDENTIFIER gFallbackIdentifier = nullptr;

UINTN EFIAPI IdentifyFallbackFlash(UINT64 Address, FlashPart** PartOut) {
  if (gFallbackIdentifier == nullptr) {
    return 0;
  }
  return gFallbackIdentifier(Address, PartOut);
}

UINTN EFIAPI InstallFallbackFlashDevice(UINT64, FlashPart** PartOut) {
  // Copies the 20 characters without the terminating zero, so gFlashPartName must already hold one
  // after them.
  MoveBytes(gFlashPartName, kUnknownFlashName, sizeof(kUnknownFlashName) - 1);
  FlashPart& Part = gFlashPartDescriptor.Part;
  Part.Name = gFlashPartName;
  // Slot 1 and slots 6 to 9 keep their SPI operations.
  Part.Operations.Read = FallbackPartRead;
  Part.Operations.EraseRange = FallbackPartEraseRange;
  Part.Operations.Program = FallbackPartProgram;
  Part.Operations.Unprotect = PartProtect;
  Part.Operations.Protect = PartProtect;
  gReadFlashId = FallbackReadFlashId;
  // The address translation masks with Capacity - 1, so this has to be a power of two.
  gFlashPartDescriptor.Capacity = 0x2000000;
  gFlashPartDescriptor.JedecId = kUnknownFlashJedecId;
  *PartOut = &Part;
  return 1;
}

// Size counts the bytes still to read: 0 after a copy, unchanged when Translate is not 1. Address
// is used as a physical address, with no window mapping.
VOID EFIAPI FallbackPartRead(UINT64 Address, UINT8* Buffer, UINT32* Size, BOOLEAN Translate) {
  if (Translate != 1) {
    return;
  }
  const UINT32 Count = *Size;
  if (Count != 0 && reinterpret_cast<UINT64>(Buffer) != Address) {
    MoveBytes(Buffer, PhysicalAddressToPointer(Address), Count);
  }
  *Size = 0;
}

EFI_STATUS EFIAPI FallbackPartEraseRange(UINT64, UINT32, BOOLEAN) { return EFI_UNSUPPORTED; }

// Leaves Size unchanged, so the caller sees nothing as written.
BOOLEAN EFIAPI FallbackPartProgram(UINT64, const UINT8*, UINT32*, BOOLEAN) { return FALSE; }

BOOLEAN EFIAPI FallbackReadFlashId(const SpiCommandSet*, UINT32* Id) {
  *Id = kUnknownFlashJedecId;
  return TRUE;
}

}  // extern "C"
