// The chipset's memory-mapped register base, and in a module named "SbRun" the notification
// that converts it when the firmware switches to virtual addressing.
#pragma once

#include "platform/Uefi.h"

inline constexpr UINT64 kChipsetMmioBase = 0xFED80000;

extern "C" {

extern VOID* gChipsetMmioBase;
extern EFI_EVENT gAddressChangeEvent;  // NULL unless the notification was registered

// Sets the base and, when the module's own name compares equal to "SbRun" within its own
// length, registers the virtual-address-change notification.
VOID ChipsetMmioBaseLibConstructor(VOID);
// Closes the notification's event, when there is one.
VOID ChipsetMmioBaseLibDestructor(VOID);

// 0 when First and Second compare equal within Limit characters; otherwise the difference of
// the characters where the comparison stopped, each taken as signed 8-bit.
INT64 CompareModuleName(const CHAR8* First, const CHAR8* Second, UINT64 Limit);

VOID EFIAPI ConvertMmioBaseOnAddressChange(EFI_EVENT Event, VOID* Context);

}  // extern "C"
