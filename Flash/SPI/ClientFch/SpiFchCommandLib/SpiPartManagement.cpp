/*
 * Keeps the write-access flag and answers the sector-size and pointer-conversion requests of the
 * operations table.
 */
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartManagement.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"

extern "C" {

constinit UINT8 gFlashWriteAccess = 0;
constinit UINT32 gSectorSizeList[1] = {};

// The flag is not a count: a non-zero result means access was already open, and a single
// PartEndWrite closes it for everyone.
UINT8 EFIAPI PartBeginWrite(VOID) {
  const UINT8 Previous = gFlashWriteAccess;
  if (Previous == 0) {
    gFlashWriteAccess = 1;
  }
  return Previous;
}

VOID EFIAPI PartEndWrite(VOID) { gFlashWriteAccess = 0; }

BOOLEAN EFIAPI PartSectorInfo(UINT32** BlockSizes, UINT32* Count) {
  if (BlockSizes == nullptr || Count == nullptr) {
    return FALSE;
  }
  *Count = 1;
  // Refreshed on each call, because identification can change SectorSize.
  gSectorSizeList[0] = gFlashPartDescriptor.Part.SectorSize;
  *BlockSizes = gSectorSizeList;
  return TRUE;
}

EFI_STATUS EFIAPI PartConvertPointers(EFI_RUNTIME_SERVICES* RuntimeServices) {
  return RuntimeServices->ConvertPointer(0, reinterpret_cast<VOID**>(&SpiBaseAddress));
}

}  // extern "C"
