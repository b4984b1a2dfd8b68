// What the test application's runs of the driver share: the verdict, the set-up every run needs
// (the NVRAM store in RAM, the board's PCD protocol, the "LVDSSetupData" variable), the flash
// service that serves the store, and the check of what the driver did with it.
#pragma once

#include "efi/harness/Console.h"
#include "platform/Uefi.h"

// The first broken expectation, with the value seen; What is NULL when all held.
struct Failure {
  const char* What;
  UINT64 Seen;
};
inline constexpr Failure kPassed = {nullptr, 0};

struct Run {
  EFI_HANDLE ImageHandle;
  EFI_SYSTEM_TABLE* SystemTable;
  ConsoleLine* Line;
  const char* Label;  // heads every console line of the run
};

typedef Failure (*RunStep)(const Run& Context);

// Builds the store, stands in the board's PCD protocol and sets the variable to bytes unlike
// the store's, runs Step, then undoes the set-up in reverse order.
Failure WithDriverSetup(const Run& Context, RunStep Step);

// Serves the store through the flash service protocol while Step runs; fails when a flash
// service is installed already.
Failure WithFlashService(const Run& Context, RunStep Step);

// The store address the driver has to select, from the flag bytes in the firmware's own
// memory-mapped flash; printed with the flags.
UINT64 ExpectedStoreAddress(const Run& Context);

// What a driver run must leave: one Read and one WriteBack of the whole store at StoreAddress,
// exactly the two setup bytes behind the record patched to the variable's bytes, and the
// board's PCD tokens read in order.
Failure CheckStoreUpdate(UINT64 StoreAddress);
