/*
 * Runs a test step inside nested set-up and judges what the driver left behind. WithDriverSetup
 * builds the RAM store, then the PCD protocol, then the variable, and each layer undoes its own
 * part once the inner call returns, whether the step passed or not. WithFlashService is a separate
 * layer of the same shape, for callers to place around the part that needs the service.
 * CheckStoreUpdate reads the live store and the call log, so it has to run inside the step, before
 * FreeRamStore.
 */
#include "efi/harness/DriverRun.h"

#include "LVDS/FlashServiceProtocol.h"
#include "efi/harness/BoardPcd.h"
#include "efi/harness/HarnessUefi.h"
#include "efi/harness/RamStore.h"

namespace {

constexpr CHAR16 kVariableName[] = u"LVDSSetupData";
// AD2F776F-2A49-4C2F-A046-5208AFF1834B
constexpr EFI_GUID kVariableGuid = {
    0xAD2F776F, 0x2A49, 0x4C2F, {0xA0, 0x46, 0x52, 0x08, 0xAF, 0xF1, 0x83, 0x4B}};
// What the variable holds: unlike the store's bytes, so that the driver has to patch them.
constexpr SetupBytes kVariableSetup = {0x01, 0x05};

constexpr UINT8 kMainActiveFlag = 0xE0;
constexpr UINT8 kBackupActiveFlag = 0xF0;

UINT8 FlashFlag(UINT64 StoreAddress) {
  // The address is used directly as a pointer, so the flash must be mapped at its physical
  // address; volatile forces a real load. The main store's flag is read at 0xFFBE0000 + 0x8F =
  // 0xFFBE008F.
  return *reinterpret_cast<volatile const UINT8*>(StoreAddress + kStoreFlagOffset);
}

// How a flash call's three expectations are named in the verdict.
struct FlashCallNames {
  // A Failure keeps only the pointer, so these texts must outlive the check; string literals do.
  const char* Count;
  const char* Address;
  const char* Size;
};
constexpr FlashCallNames kReadNames = {"Read calls", "Read at", "Read size"};
constexpr FlashCallNames kWriteBackNames = {"WriteBack calls", "WriteBack at", "WriteBack size"};

// One call of the whole store at Address.
Failure CheckFlashCall(const FlashCall& Call, const FlashCallNames& Names, UINT64 Address) {
  // The count comes first because the log holds the address and size of the last call only: they
  // describe the driver's call just when there was exactly one.
  if (Call.Count != 1) {
    return {Names.Count, Call.Count};
  }
  if (Call.Address != Address) {
    return {Names.Address, Call.Address};
  }
  if (Call.Size != kStoreSize) {
    return {Names.Size, Call.Size};
  }
  return kPassed;
}

Failure WithVariable(const Run& Context, RunStep Step) {
  EFI_RUNTIME_SERVICES* Runtime = Context.SystemTable->RuntimeServices;
  const UINT32 Attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  // Without the non-volatile attribute the variable lives in memory only and is gone after a
  // reset, even if the deletion below is never reached.
  EFI_STATUS Status = Runtime->SetVariable(kVariableName, &kVariableGuid, Attributes,
                                           sizeof(kVariableSetup), &kVariableSetup);
  if (EFI_ERROR(Status)) {
    return {"SetVariable", Status};
  }
  const Failure Result = Step(Context);
  // A size of zero deletes the variable. The status is dropped so that the step's own verdict is
  // what gets reported.
  Runtime->SetVariable(kVariableName, &kVariableGuid, Attributes, 0, nullptr);
  return Result;
}

Failure WithBoardPcd(const Run& Context, RunStep Step) {
  EFI_BOOT_SERVICES* Boot = Context.SystemTable->BootServices;
  if (EFI_STATUS Status = InstallBoardPcd(Boot); EFI_ERROR(Status)) {
    return {"installing the board's PCD protocol", Status};
  }
  // The variable is set only after the PCD protocol is in place; if setting it fails, Step never
  // runs but the PCD protocol is still restored.
  const Failure Result = WithVariable(Context, Step);
  RestoreFirmwarePcd(Boot);
  return Result;
}

}  // namespace

Failure WithDriverSetup(const Run& Context, RunStep Step) {
  EFI_BOOT_SERVICES* Boot = Context.SystemTable->BootServices;
  if (!BuildRamStore(Boot)) {
    return {"no pool for the store", kStoreSize};
  }
  const Failure Result = WithBoardPcd(Context, Step);
  FreeRamStore(Boot);
  return Result;
}

Failure WithFlashService(const Run& Context, RunStep Step) {
  EFI_BOOT_SERVICES* Boot = Context.SystemTable->BootServices;
  VOID* Present = nullptr;
  // Success here means some other provider exists. The driver might then find that one, and the
  // RAM store's log would say nothing about the run.
  if (!EFI_ERROR(Boot->LocateProtocol(&gFlashServiceProtocolGuid, nullptr, &Present))) {
    return {"a flash service is already installed", reinterpret_cast<UINT64>(Present)};
  }
  // A null handle makes the firmware create a new one; the same handle and the same interface
  // pointer are needed to uninstall.
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status = Boot->InstallProtocolInterface(
      &Handle, &gFlashServiceProtocolGuid, EFI_NATIVE_INTERFACE, RamStoreFlashService());
  if (EFI_ERROR(Status)) {
    return {"installing the flash service", Status};
  }
  const Failure Result = Step(Context);
  Boot->UninstallProtocolInterface(Handle, &gFlashServiceProtocolGuid, RamStoreFlashService());
  return Result;
}

// The store the driver has to pick: the backup only when both flag bytes say so.
UINT64 ExpectedStoreAddress(const Run& Context) {
  const UINT8 Main = FlashFlag(kMainStoreAddress);
  const UINT8 Backup = FlashFlag(kBackupStoreAddress);
  // With main 0xE0 and backup 0xF0 the result is 0xFFC00000; with main 0xE0 and backup 0xFF, or
  // main 0xFF and backup 0xF0, it is 0xFFBE0000.
  const UINT64 Address = Main == kMainActiveFlag && Backup == kBackupActiveFlag
                             ? kBackupStoreAddress
                             : kMainStoreAddress;
  Context.Line->Text(Context.Label).Text(": flash flags main ").Hex(Main);
  Context.Line->Text(", backup ").Hex(Backup).Text(": store at ").Hex(Address).Emit();
  return Address;
}

Failure CheckStoreUpdate(UINT64 StoreAddress) {
  const FlashServiceLog& Log = RamStoreLog();
  if (Failure Read = CheckFlashCall(Log.Read, kReadNames, StoreAddress); Read.What != nullptr) {
    return Read;
  }
  if (Failure Write = CheckFlashCall(Log.WriteBack, kWriteBackNames, StoreAddress);
      Write.What != nullptr) {
    return Write;
  }
  // The whole store is compared, so a stray change anywhere fails too. An unpatched store fails
  // first at offset 0x100E, where 1 is expected and 2 is found.
  for (UINT64 Offset = 0; Offset < kStoreSize; Offset++) {
    if (RamStoreCurrentByte(Offset) != RamStoreByte(Offset, kVariableSetup)) {
      return {"store byte wrong at offset", Offset};
    }
  }
  UINTN Mismatch = 0;
  if (!BoardPcdReadsMatch(&Mismatch)) {
    return {"PCD reads differ from the board's tokens at read", Mismatch};
  }
  return kPassed;
}
