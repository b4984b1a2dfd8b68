// The UEFI protocols the test application uses and the firmware does not: console output, the
// application's own loaded image, and device-path nodes to name the driver's file.
#pragma once

#include "platform/Uefi.h"

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  EFI_UNUSED_SERVICE Reset;
  EFI_STATUS(EFIAPI* OutputString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
};

// 5B1B31A1-9562-11D2-8E3F-00A0C969723B
inline constexpr EFI_GUID gEfiLoadedImageProtocolGuid = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// The leading members of the loaded-image protocol; only read, through the firmware's pointer.
struct EFI_LOADED_IMAGE_PROTOCOL {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE* SystemTable;
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL* FilePath;
};
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 24);

// 09576E91-6D3F-11D2-8E39-00A0C969723B
inline constexpr EFI_GUID gEfiDevicePathProtocolGuid = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

inline constexpr UINT8 kMediaDevicePath = 0x04;
inline constexpr UINT8 kMediaFilePathSubType = 0x04;
inline constexpr UINT8 kEndDevicePath = 0x7F;
inline constexpr UINT8 kEndEntireDevicePathSubType = 0xFF;

inline constexpr UINT32 EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x00000002;
inline constexpr UINT32 EFI_VARIABLE_RUNTIME_ACCESS = 0x00000004;

inline constexpr EFI_STATUS EFI_ABORTED = EfiErrorCode(21);
