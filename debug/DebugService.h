// The outside debug service: a protocol of another driver, found by its GUID, that prints a
// level, a format and its argument list. Only its first member is used.
#pragma once

#include "platform/Uefi.h"

typedef EFI_STATUS(EFIAPI* DEBUG_SERVICE_PRINT_MESSAGE)(UINTN Level, const CHAR8* Format,
                                                        VA_LIST Arguments);

struct DebugServiceProtocol {
  DEBUG_SERVICE_PRINT_MESSAGE PrintMessage;
};

// 669ED5B1-49A3-4C59-9D2D-0432AD6CDB61
inline constexpr EFI_GUID gDebugServiceProtocolGuid = {
    0x669ED5B1, 0x49A3, 0x4C59, {0x9D, 0x2D, 0x04, 0x32, 0xAD, 0x6C, 0xDB, 0x61}};

extern "C" {

// Null until the first successful location; never located again afterwards.
extern DebugServiceProtocol* gDebugService;

}  // extern "C"
