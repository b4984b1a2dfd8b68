// Byte access to the two CMOS banks. Every access is one index write followed by one data
// access on the bank's port pair, 8 bits wide.
#pragma once

#include "platform/Uefi.h"

inline constexpr UINT16 kRtcIndexPort = 0x70;
inline constexpr UINT16 kRtcDataPort = 0x71;
inline constexpr UINT16 kExtendedCmosIndexPort = 0x72;
inline constexpr UINT16 kExtendedCmosDataPort = 0x73;

// RTC registers read at a module entry; each holds two BCD digits.
inline constexpr UINT8 kRtcMinutes = 0x02;
inline constexpr UINT8 kRtcHours = 0x04;
inline constexpr UINT8 kRtcDayOfMonth = 0x07;
inline constexpr UINT8 kRtcMonth = 0x08;

extern "C" {

UINT8 ReadExtendedCmos(UINT8 Index);
VOID WriteExtendedCmos(UINT8 Index, UINT8 Value);
UINT8 ReadRtcRegister(UINT8 Register);

}  // extern "C"
