/*
 * Walks the system table's configuration table in order and hands back the vendor pointer of the
 * first entry whose GUID matches, ignoring later duplicates.
 */
#include "core/HobList.h"

#include "core/LibraryServices.h"

namespace {

// A GUID's members need less than 8-byte alignment, so the type drops that requirement and may
// alias the structure.
typedef UINT64 __attribute__((aligned(1), may_alias)) GuidHalf;

// GUIDs compare as two 64-bit halves.
bool SameGuid(const EFI_GUID& First, const EFI_GUID& Second) {
  const GuidHalf* A = reinterpret_cast<const GuidHalf*>(&First);
  const GuidHalf* B = reinterpret_cast<const GuidHalf*>(&Second);
  return A[0] == B[0] && A[1] == B[1];
}

}  // namespace

extern "C" {

EFI_STATUS LocateHobList(VOID** HobList) {
  *HobList = nullptr;
  const UINTN Entries = gSystemTable->NumberOfTableEntries;
  if (Entries == 0) {
    return EFI_NOT_FOUND;
  }
  for (UINTN Index = 0; Index < Entries; Index++) {
    const EFI_CONFIGURATION_TABLE& Entry = gSystemTable->ConfigurationTable[Index];
    if (SameGuid(Entry.VendorGuid, EFI_HOB_LIST_GUID)) {
      *HobList = Entry.VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

}  // extern "C"
