// The image's entry point and the fixed sequence around the driver's own entry: the start-up
// of every linked library, in one order, and their tear-down after a failed driver entry.
// ModuleEntry.cpp is the driver's composition root, the one file that includes every module.
#pragma once

#include "platform/Uefi.h"

extern "C" {

// The module's own base name, "LvdsDxe"; the chipset MMIO step compares it with "SbRun".
extern const CHAR8* gModuleName;

EFI_STATUS EFIAPI LvdsModuleEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Runs each library's start-up in order; every step runs whatever the earlier ones reported.
// Always EFI_SUCCESS.
EFI_STATUS RunLibraryStartup(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Releases what the start-up acquired: the event first, then the buffers in allocation order.
VOID RunLibraryTeardown(VOID);

}  // extern "C"
