// The platform's flash service, another driver's protocol: a table of entry points over the
// memory-mapped flash. Its members take no interface pointer.
#pragma once

#include "platform/Uefi.h"

// 755B6596-6896-4BA3-B3DD-1C629FD1EA88
inline constexpr EFI_GUID gFlashServiceProtocolGuid = {
    0x755B6596, 0x6896, 0x4BA3, {0xB3, 0xDD, 0x1C, 0x62, 0x9F, 0xD1, 0xEA, 0x88}};

// Address is the memory-mapped flash address of the first byte, Size the byte count.
typedef EFI_STATUS(EFIAPI* FLASH_SERVICE_TRANSFER)(UINT64 Address, UINT64 Size, VOID* Buffer);

struct FLASH_SERVICE_PROTOCOL {
  FLASH_SERVICE_TRANSFER Read;       // fills Buffer with Size bytes from Address
  EFI_UNUSED_SERVICE Reserved1;      // not called by this driver
  EFI_UNUSED_SERVICE Reserved2;      // not called by this driver
  FLASH_SERVICE_TRANSFER WriteBack;  // leaves the region holding exactly Buffer's bytes
};
static_assert(offsetof(FLASH_SERVICE_PROTOCOL, WriteBack) == 3 * sizeof(VOID*));
