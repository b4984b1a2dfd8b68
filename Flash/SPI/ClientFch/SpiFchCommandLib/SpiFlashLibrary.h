// The SPI flash library's start-up: probe and snapshot of the controller, the flash windows,
// the PSP mailbox pointer, the HOB list and identification of the part.
#pragma once

#include "platform/Uefi.h"

extern "C" {

// The HOB list as the library found it; NULL until its start-up.
extern VOID* gSpiHobList;

// Runs once during the module's library start-up, after the service pointers are cached.
VOID SpiFlashLibraryStartup(VOID);

}  // extern "C"
