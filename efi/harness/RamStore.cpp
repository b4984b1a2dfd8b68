/*
 * Keeps one RAM image of the flash store and serves it through the flash service's read and
 * write-back calls. BuildRamStore must come before any call that touches the bytes, and
 * FreeRamStore after the last. Both store addresses lead to the same buffer, so a wrong choice of
 * address shows only in the log.
 */
#include "efi/harness/RamStore.h"

namespace {

// The record sits well inside the store, behind a stretch of erased flash.
constexpr UINT64 kRecordOffset = 0x1000;
constexpr char kRecordName[] = "LVDSSetupData";  // stored with its terminating NUL
// The name takes 13 characters and a NUL, 14 bytes, so the setup bytes lie at 0x1000 + 14 = 0x100E
// and 0x100F.
constexpr UINT64 kSetupOffset = kRecordOffset + sizeof(kRecordName);
constexpr UINT8 kActiveStoreFlag = 0xE0;

constinit UINT8* gStore = nullptr;
constinit FlashServiceLog gLog = {};

BOOLEAN IsStoreAddress(UINT64 Address) {
  return Address == kMainStoreAddress || Address == kBackupStoreAddress;
}

EFI_STATUS EFIAPI StoreRead(UINT64 Address, UINT64 Size, VOID* Buffer) {
  // Logged before the arguments are checked, so a refused call still counts and its address and
  // size can be reported.
  gLog.Read = {gLog.Read.Count + 1, Address, Size};
  if (!IsStoreAddress(Address) || Size != kStoreSize || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8* To = static_cast<UINT8*>(Buffer);
  for (UINT64 Offset = 0; Offset < kStoreSize; Offset++) {
    To[Offset] = gStore[Offset];
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StoreWriteBack(UINT64 Address, UINT64 Size, VOID* Buffer) {
  gLog.WriteBack = {gLog.WriteBack.Count + 1, Address, Size};
  if (!IsStoreAddress(Address) || Size != kStoreSize || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8* From = static_cast<const UINT8*>(Buffer);
  for (UINT64 Offset = 0; Offset < kStoreSize; Offset++) {
    gStore[Offset] = From[Offset];
  }
  // Returned although every byte was copied; the caller has to accept a warning as a completed
  // write.
  return kWriteBackStatus;
}

EFI_STATUS EFIAPI NotServed() { return EFI_UNSUPPORTED; }

constinit FLASH_SERVICE_PROTOCOL gFlashService = {StoreRead, NotServed, NotServed, StoreWriteBack};

}  // namespace

BOOLEAN BuildRamStore(EFI_BOOT_SERVICES* BootServices) {
  VOID* Store = nullptr;
  if (EFI_ERROR(BootServices->AllocatePool(EfiBootServicesData, kStoreSize, &Store))) {
    return FALSE;
  }
  gStore = static_cast<UINT8*>(Store);
  for (UINT64 Offset = 0; Offset < kStoreSize; Offset++) {
    gStore[Offset] = RamStoreByte(Offset, kStoredSetup);
  }
  return TRUE;
}

VOID FreeRamStore(EFI_BOOT_SERVICES* BootServices) {
  BootServices->FreePool(gStore);
  gStore = nullptr;
}

// Depends on its arguments alone, so the same function fills the store and predicts its contents
// after the patch: two setups differ at just two offsets.
UINT8 RamStoreByte(UINT64 Offset, SetupBytes Setup) {
  if (Offset == kStoreFlagOffset) {
    return kActiveStoreFlag;
  }
  if (Offset >= kRecordOffset && Offset < kSetupOffset) {
    return static_cast<UINT8>(kRecordName[Offset - kRecordOffset]);
  }
  if (Offset == kSetupOffset) {
    return Setup.LvdsControl;
  }
  if (Offset == kSetupOffset + 1) {
    return Setup.PanelType;
  }
  return 0xFF;  // erased flash
}

UINT8 RamStoreCurrentByte(UINT64 Offset) { return gStore[Offset]; }

UINT64 RamStoreSetupOffset() { return kSetupOffset; }

FLASH_SERVICE_PROTOCOL* RamStoreFlashService() { return &gFlashService; }

const FlashServiceLog& RamStoreLog() { return gLog; }
