// The two PI platform configuration database protocols. The token-number protocol is read by
// slot; the GUID-qualified one is only tested for presence.
#pragma once

#include "platform/Uefi.h"

// 11B34006-D85B-4D0A-A290-D5A571310EF7
inline constexpr EFI_GUID gPcdProtocolGuid = {
    0x11B34006, 0xD85B, 0x4D0A, {0xA2, 0x90, 0xD5, 0xA5, 0x71, 0x31, 0x0E, 0xF7}};
// 13A3F0F6-264A-3EF0-F2E0-DEC512342F34
inline constexpr EFI_GUID gEfiPcdProtocolGuid = {
    0x13A3F0F6, 0x264A, 0x3EF0, {0xF2, 0xE0, 0xDE, 0xC5, 0x12, 0x34, 0x2F, 0x34}};

// The leading slots of PCD_PROTOCOL, in table order; each getter takes the token number.
struct PCD_PROTOCOL {
  VOID(EFIAPI* SetSku)(UINTN SkuId);
  UINT8(EFIAPI* Get8)(UINTN TokenNumber);
  UINT16(EFIAPI* Get16)(UINTN TokenNumber);
  UINT32(EFIAPI* Get32)(UINTN TokenNumber);
  UINT64(EFIAPI* Get64)(UINTN TokenNumber);
  VOID*(EFIAPI* GetPtr)(UINTN TokenNumber);
  BOOLEAN(EFIAPI* GetBool)(UINTN TokenNumber);
  UINTN(EFIAPI* GetSize)(UINTN TokenNumber);
};
static_assert(offsetof(PCD_PROTOCOL, Get8) == 1 * sizeof(VOID*));
static_assert(offsetof(PCD_PROTOCOL, Get32) == 3 * sizeof(VOID*));
static_assert(offsetof(PCD_PROTOCOL, GetBool) == 6 * sizeof(VOID*));
