// The HOB list, found in the system table's configuration table.
#pragma once

#include "platform/Uefi.h"

extern "C" {

// Sets *HobList to the list's first HOB (EFI_SUCCESS), or to NULL (EFI_NOT_FOUND). Reads
// gSystemTable, so it runs only after the first start-up step.
EFI_STATUS LocateHobList(VOID** HobList);

}  // extern "C"
