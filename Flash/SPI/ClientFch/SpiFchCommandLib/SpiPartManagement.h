// The management slots of the operations table: write access bracketing, sector sizes and the
// conversion of the library's pointer for virtual addressing.
#pragma once

#include "platform/Uefi.h"

extern "C" {

extern UINT8 gFlashWriteAccess;  // 1 between PartBeginWrite and PartEndWrite
extern UINT32 gSectorSizeList[1];

// Slot 6: sets the write-access flag; returns its previous value.
UINT8 EFIAPI PartBeginWrite(VOID);
// Slot 7: clears the write-access flag.
VOID EFIAPI PartEndWrite(VOID);
// Slot 8: a list of one entry, the active part's sector size; FALSE for a NULL argument.
BOOLEAN EFIAPI PartSectorInfo(UINT32** BlockSizes, UINT32* Count);
// Slot 9: converts SpiBaseAddress with the given runtime services' ConvertPointer.
EFI_STATUS EFIAPI PartConvertPointers(EFI_RUNTIME_SERVICES* RuntimeServices);

}  // extern "C"
