/*
 * Points the register base at its fixed address and, for one module name only, creates an event
 * whose callback has the runtime services rewrite that pointer in place. The constructor relies on
 * gBootServices and gModuleName being set beforehand; the destructor closes the event and nulls
 * it.
 */
#include "chipset/ChipsetMmioBase.h"

#include "core/LibraryServices.h"
#include "core/ModuleEntry.h"

namespace {

UINT64 TextLength(const CHAR8* Text) {
  UINT64 Length = 0;
  while (Text[Length] != '\0') {
    Length++;
  }
  return Length;
}

}  // namespace

extern "C" {

constinit VOID* gChipsetMmioBase = nullptr;
constinit EFI_EVENT gAddressChangeEvent = nullptr;

INT64 CompareModuleName(const CHAR8* First, const CHAR8* Second, UINT64 Limit) {
  if (Limit == 0) {
    return 0;
  }
  if (*First != '\0') {
    // Stopping at Limit 1 keeps both pointers on the last character compared, so the subtraction
    // below never looks past the limit. "LvdsDxe" against "SbRun" stops at once: 'L' - 'S' = 76 -
    // 83 = -7.
    while (*Second != '\0' && *First == *Second && Limit > 1) {
      First++;
      Second++;
      Limit--;
      if (*First == '\0') {
        break;
      }
    }
  }
  const INT32 Difference = static_cast<INT8>(*First) - static_cast<INT8>(*Second);
  return Difference;
}

VOID EFIAPI ConvertMmioBaseOnAddressChange(EFI_EVENT Event, VOID* Context) {
  (VOID)Event;
  (VOID)Context;
  gRuntimeServices->ConvertPointer(0, &gChipsetMmioBase);
}

VOID ChipsetMmioBaseLibConstructor(VOID) {
  gChipsetMmioBase = reinterpret_cast<VOID*>(kChipsetMmioBase);
  if (CompareModuleName(gModuleName, "SbRun", TextLength(gModuleName)) == 0) {
    gBootServices->CreateEvent(EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE, TPL_NOTIFY, ConvertMmioBaseOnAddressChange,
                               nullptr, &gAddressChangeEvent);
  }
}

VOID ChipsetMmioBaseLibDestructor(VOID) {
  if (gAddressChangeEvent != nullptr) {
    gBootServices->CloseEvent(gAddressChangeEvent);
    gAddressChangeEvent = nullptr;
  }
}

}  // extern "C"
