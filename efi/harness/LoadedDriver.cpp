/*
 * Starts the driver from its own file, with the RAM store built first and the flash service
 * installed around the start, then checks the result while both are still in place.
 */
#include "efi/harness/LoadedDriver.h"

#include "efi/harness/RamStore.h"
#include "efi/harness/SiblingFiles.h"

namespace {

constexpr CHAR16 kDriverPath[] = u"\\LvdsDxe.efi";

Failure StartDriver(const Run& Context) {
  EFI_BOOT_SERVICES* Boot = Context.SystemTable->BootServices;
  const UINT64 StoreAddress = ExpectedStoreAddress(Context);
  EFI_HANDLE Driver = nullptr;
  EFI_STATUS Status = LoadSiblingImage(Boot, Context.ImageHandle, kDriverPath, &Driver);
  if (EFI_ERROR(Status)) {
    return {"LoadImage of \\LvdsDxe.efi", Status};
  }
  Status = Boot->StartImage(Driver, nullptr, nullptr);
  Context.Line->Text(Context.Label).Text(": StartImage returned ").Hex(Status).Emit();
  if (Failure Update = CheckStoreUpdate(StoreAddress); Update.What != nullptr) {
    return Update;
  }
  // The expected status is 3, a warning, which EFI_ERROR would not tell from success; only
  // equality shows that the write-back's status came through.
  if (Status != kWriteBackStatus) {
    return {"driver status is not the write-back's", Status};
  }
  return kPassed;
}

// RunStep is a plain function pointer and cannot carry a second step, so this function binds the
// two.
Failure WithFlashServiceStartDriver(const Run& Context) {
  return WithFlashService(Context, StartDriver);
}

}  // namespace

Failure RunLoadedDriver(const Run& Context) {
  return WithDriverSetup(Context, WithFlashServiceStartDriver);
}
