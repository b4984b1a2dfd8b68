// The service pointers that the linked libraries use, cached by the first start-up step.
#pragma once

#include "platform/Uefi.h"

extern "C" {

extern EFI_SYSTEM_TABLE* gSystemTable;
extern EFI_BOOT_SERVICES* gBootServices;
extern EFI_RUNTIME_SERVICES* gRuntimeServices;

}  // extern "C"
