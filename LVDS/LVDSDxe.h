// The driver module LVDSDxe: it takes the two LVDS panel setup bytes from the LVDS setup HOB or
// the "LVDSSetupData" variable and patches them into the raw NVRAM store in SPI flash.
#pragma once

#include "platform/Uefi.h"

// BAC0EB0C-04ED-4D63-A4C5-6710EC3EA4E8
inline constexpr EFI_GUID gLvdsSetupHobGuid = {
    0xBAC0EB0C, 0x04ED, 0x4D63, {0xA4, 0xC5, 0x67, 0x10, 0xEC, 0x3E, 0xA4, 0xE8}};
// AD2F776F-2A49-4C2F-A046-5208AFF1834B
inline constexpr EFI_GUID gLvdsSetupVariableGuid = {
    0xAD2F776F, 0x2A49, 0x4C2F, {0xA0, 0x46, 0x52, 0x08, 0xAF, 0xF1, 0x83, 0x4B}};

// The same two bytes form the HOB's data, the variable's data and the bytes patched in the store.
struct LvdsSetup {
  UINT8 LvdsControl;
  UINT8 PanelType;
};
static_assert(sizeof(LvdsSetup) == 2);

// The GUID extension HOB the earlier boot phase leaves; bytes it carries beyond these are not read.
struct LVDS_SETUP_HOB {
  EFI_HOB_GUID_TYPE Header;
  LvdsSetup Setup;
};
static_assert(offsetof(LVDS_SETUP_HOB, Setup) == 24);
// The HOB's meaningful length; the struct itself is padded to its alignment.
inline constexpr UINTN kLvdsSetupHobLength = offsetof(LVDS_SETUP_HOB, Setup) + sizeof(LvdsSetup);
static_assert(kLvdsSetupHobLength == 26);

inline constexpr UINT8 kDefaultLvdsControl = 2;
inline constexpr UINT8 kDefaultPanelType = 0;

inline constexpr UINT64 kMainNvramAddress = 0xFFBE0000;
inline constexpr UINT64 kBackupNvramAddress = 0xFFC00000;
inline constexpr UINT64 kNvramStoreSize = 0x20000;
inline constexpr UINT64 kNvramFlagOffset = 0x8F;

extern "C" {

// The driver's own service pointers, separate from the libraries' set.
extern EFI_SYSTEM_TABLE* gDriverSystemTable;
extern EFI_BOOT_SERVICES* gDriverBootServices;
extern EFI_RUNTIME_SERVICES* gDriverRuntimeServices;

// The driver's entry; the handle is not used. Returns UpdateLvdsSetupToNvram's status.
EFI_STATUS EFIAPI LvdsDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Fills *Setup from the variable, or with the default when the variable does not supply both bytes.
VOID ReadLvdsSetupVariable(LvdsSetup* Setup);

// The active store: the backup store when the main flag is 0xE0 and the backup flag 0xF0,
// otherwise the main store.
VOID SelectNvramAddress(UINT64* NvramAddress);

// Reads the active store through the flash service, patches the two bytes behind the first
// "LVDSSetupData" when they differ, and writes the store back. EFI_UNSUPPORTED without a flash
// service; otherwise the status of the last flash operation (or of the failed allocation).
EFI_STATUS UpdateLvdsSetupToNvram(UINT8 LvdsControl, UINT8 PanelType);

}  // extern "C"
