/*
 * These pointers stay null until RunLibraryStartup fills them from the system table.
 */
#include "core/LibraryServices.h"

extern "C" {

constinit EFI_SYSTEM_TABLE* gSystemTable = nullptr;
constinit EFI_BOOT_SERVICES* gBootServices = nullptr;
constinit EFI_RUNTIME_SERVICES* gRuntimeServices = nullptr;

}  // extern "C"
