// The NVRAM store the test application serves in place of the board's flash: 128 KiB in RAM with
// the active-store flag and one "LVDSSetupData" record, behind the platform's flash service
// protocol. The service answers at either store address the driver may select and records
// every call.
#pragma once

#include "LVDS/FlashServiceProtocol.h"
#include "platform/Uefi.h"

inline constexpr UINT64 kStoreSize = 0x20000;
inline constexpr UINT64 kMainStoreAddress = 0xFFBE0000;
inline constexpr UINT64 kBackupStoreAddress = 0xFFC00000;
inline constexpr UINT64 kStoreFlagOffset = 0x8F;

// The two setup bytes, LvdsControl then PanelType.
struct SetupBytes {
  UINT8 LvdsControl;
  UINT8 PanelType;
};

// What the store holds before the driver runs: the driver's own default, so that a driver that
// fell back to it (the variable unread) finds nothing to patch.
inline constexpr SetupBytes kStoredSetup = {2, 0};

// A status that neither path of the driver makes up: the write-back's own warning, so that the
// driver's status shows where it came from.
inline constexpr EFI_STATUS kWriteBackStatus = 3;  // EFI_WARN_WRITE_FAILURE

struct FlashCall {
  UINTN Count;
  UINT64 Address;  // of the last call
  UINT64 Size;
};

struct FlashServiceLog {
  FlashCall Read;
  FlashCall WriteBack;
};

// Allocates the store and fills it as a store holding Setup; FALSE when there is no pool.
BOOLEAN BuildRamStore(EFI_BOOT_SERVICES* BootServices);
VOID FreeRamStore(EFI_BOOT_SERVICES* BootServices);

// The byte at Offset of a freshly built store whose record holds Setup.
UINT8 RamStoreByte(UINT64 Offset, SetupBytes Setup);
// The store's current byte at Offset (the store must be built).
UINT8 RamStoreCurrentByte(UINT64 Offset);
// Where the record's two setup bytes lie.
UINT64 RamStoreSetupOffset();

FLASH_SERVICE_PROTOCOL* RamStoreFlashService();
const FlashServiceLog& RamStoreLog();
