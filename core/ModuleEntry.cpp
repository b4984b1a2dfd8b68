// The driver's composition root: the one file that knows every module, so it includes each
// one's header and calls their start-up, entry and tear-down in order (the role a generated
// AutoGen file plays in other firmware trees). Each further module or library is wired in here
// and nowhere else.
#include "core/ModuleEntry.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashLibrary.h"
#include "LVDS/LVDSDxe.h"
#include "Library/ZorCspSmmBootScriptLib/ZorCspSmmBootScriptLib.h"
#include "chipset/AmdCfgPcdBuf.h"
#include "chipset/ChipsetMmioBase.h"
#include "core/LibraryServices.h"

extern "C" {

constinit const CHAR8* gModuleName = "LvdsDxe";

EFI_STATUS EFIAPI LvdsModuleEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  RunLibraryStartup(ImageHandle, SystemTable);
  const EFI_STATUS Status = LvdsDriverEntry(nullptr, SystemTable);
  if (EFI_ERROR(Status)) {
    RunLibraryTeardown();
  }
  return Status;
}

EFI_STATUS RunLibraryStartup(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  (VOID)ImageHandle;  // no library keeps the image handle
  // The service pointers are stored before any constructor runs, because
  // ChipsetMmioBaseLibConstructor already creates its event through gBootServices.
  gBootServices = SystemTable->BootServices;
  gSystemTable = SystemTable;
  gRuntimeServices = SystemTable->RuntimeServices;
  AmdCfgPcdBufLibDxeConstructor();
  ZorCspSmmBootScriptLibConstructor();
  ChipsetMmioBaseLibConstructor();
  SpiFlashLibraryStartup();
  return EFI_SUCCESS;
}

VOID RunLibraryTeardown(VOID) {
  ChipsetMmioBaseLibDestructor();
  ZorCspSmmBootScriptLibDestructor();
}

}  // extern "C"
