// The texts that the print engine's 'r' conversion writes for the statuses it knows by name.
#pragma once

#include "platform/Uefi.h"

inline constexpr UINTN kSuccessWarningNameCount = 8;  // values 0 to 7, error bit clear
inline constexpr UINTN kErrorNameCount = 35;          // codes 1 to 35, error bit set

extern "C" {

// Slot v names the value v.
extern const CHAR8 gSuccessWarningNames[kSuccessWarningNameCount][25];
// Slot k - 1 names the error code k.
extern const CHAR8 gErrorNames[kErrorNameCount][21];

}  // extern "C"
