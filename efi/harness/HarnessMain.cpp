// The end-to-end test application: runs LvdsDxe.efi inside real firmware against a flash store
// it built in RAM and prints one verdict line, "LvdsDxe end-to-end: PASS" or "... FAIL: why".
//
// It sets the "LVDSSetupData" variable with the firmware's own SetVariable, serves the store
// through the flash service protocol, stands in for the firmware's PCD protocol with the
// board's tokens, loads and starts the driver from its own volume with the firmware's
// LoadImage and StartImage, and then checks what the driver did: one Read and one WriteBack of
// the whole store at the store address that the flash's flag bytes select, exactly the two
// setup bytes behind the record patched to the variable's bytes, the write-back's status
// returned, and the board's PCD tokens read in order.
#include "LVDS/FlashServiceProtocol.h"
#include "efi/harness/BoardPcd.h"
#include "efi/harness/Console.h"
#include "efi/harness/HarnessUefi.h"
#include "efi/harness/RamStore.h"
#include "efi/harness/SiblingImage.h"

namespace {

constexpr CHAR16 kDriverPath[] = u"\\LvdsDxe.efi";
constexpr CHAR16 kVariableName[] = u"LVDSSetupData";
// AD2F776F-2A49-4C2F-A046-5208AFF1834B
constexpr EFI_GUID kVariableGuid = {
    0xAD2F776F, 0x2A49, 0x4C2F, {0xA0, 0x46, 0x52, 0x08, 0xAF, 0xF1, 0x83, 0x4B}};
// What the variable holds: unlike the store's bytes, so that the driver has to patch them.
constexpr SetupBytes kVariableSetup = {0x01, 0x05};

constexpr UINT8 kMainActiveFlag = 0xE0;
constexpr UINT8 kBackupActiveFlag = 0xF0;

// The first broken expectation, with the value seen; What is NULL when all held.
struct Failure {
  const char* What;
  UINT64 Seen;
};
constexpr Failure kPassed = {nullptr, 0};

struct Run {
  EFI_HANDLE ImageHandle;
  EFI_BOOT_SERVICES* BootServices;
  EFI_RUNTIME_SERVICES* RuntimeServices;
  ConsoleLine* Line;
};

UINT8 FlashFlag(UINT64 StoreAddress) {
  return *reinterpret_cast<volatile const UINT8*>(StoreAddress + kStoreFlagOffset);
}

// The store the driver has to pick: the backup only when both flag bytes, read from the
// firmware's own memory-mapped flash, say so.
UINT64 ExpectedStoreAddress(ConsoleLine& Line) {
  const UINT8 Main = FlashFlag(kMainStoreAddress);
  const UINT8 Backup = FlashFlag(kBackupStoreAddress);
  const UINT64 Address = Main == kMainActiveFlag && Backup == kBackupActiveFlag
                             ? kBackupStoreAddress
                             : kMainStoreAddress;
  Line.Text("LvdsDxe end-to-end: flash flags main ").Hex(Main).Text(", backup ").Hex(Backup);
  Line.Text(": store at ").Hex(Address).Emit();
  return Address;
}

// How a flash call's three expectations are named in the verdict.
struct FlashCallNames {
  const char* Count;
  const char* Address;
  const char* Size;
};
constexpr FlashCallNames kReadNames = {"Read calls", "Read at", "Read size"};
constexpr FlashCallNames kWriteBackNames = {"WriteBack calls", "WriteBack at", "WriteBack size"};

// One call of the whole store at Address.
Failure CheckFlashCall(const FlashCall& Call, const FlashCallNames& Names, UINT64 Address) {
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

Failure CheckOutcome(EFI_STATUS DriverStatus, UINT64 StoreAddress) {
  const FlashServiceLog& Log = RamStoreLog();
  if (Failure Read = CheckFlashCall(Log.Read, kReadNames, StoreAddress); Read.What != nullptr) {
    return Read;
  }
  if (Failure Write = CheckFlashCall(Log.WriteBack, kWriteBackNames, StoreAddress);
      Write.What != nullptr) {
    return Write;
  }
  for (UINT64 Offset = 0; Offset < kStoreSize; Offset++) {
    if (RamStoreCurrentByte(Offset) != RamStoreByte(Offset, kVariableSetup)) {
      return {"store byte wrong at offset", Offset};
    }
  }
  if (DriverStatus != kWriteBackStatus) {
    return {"driver status is not the write-back's", DriverStatus};
  }
  UINTN Mismatch = 0;
  if (!BoardPcdReadsMatch(&Mismatch)) {
    return {"PCD reads differ from the board's tokens at read", Mismatch};
  }
  return kPassed;
}

Failure StartDriver(const Run& Context) {
  const UINT64 StoreAddress = ExpectedStoreAddress(*Context.Line);
  EFI_HANDLE Driver = nullptr;
  EFI_STATUS Status =
      LoadSiblingImage(Context.BootServices, Context.ImageHandle, kDriverPath, &Driver);
  if (EFI_ERROR(Status)) {
    return {"LoadImage of \\LvdsDxe.efi", Status};
  }
  Status = Context.BootServices->StartImage(Driver, nullptr, nullptr);
  Context.Line->Text("LvdsDxe end-to-end: StartImage returned ").Hex(Status).Emit();
  return CheckOutcome(Status, StoreAddress);
}

Failure WithVariable(const Run& Context) {
  const UINT32 Attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  EFI_STATUS Status = Context.RuntimeServices->SetVariable(
      kVariableName, &kVariableGuid, Attributes, sizeof(kVariableSetup), &kVariableSetup);
  if (EFI_ERROR(Status)) {
    return {"SetVariable", Status};
  }
  const Failure Result = StartDriver(Context);
  Context.RuntimeServices->SetVariable(kVariableName, &kVariableGuid, Attributes, 0, nullptr);
  return Result;
}

Failure WithBoardPcd(const Run& Context) {
  if (EFI_STATUS Status = InstallBoardPcd(Context.BootServices); EFI_ERROR(Status)) {
    return {"installing the board's PCD protocol", Status};
  }
  const Failure Result = WithVariable(Context);
  RestoreFirmwarePcd(Context.BootServices);
  return Result;
}

Failure WithFlashService(const Run& Context) {
  VOID* Present = nullptr;
  if (!EFI_ERROR(Context.BootServices->LocateProtocol(&gFlashServiceProtocolGuid, nullptr,
                                                      &Present))) {
    return {"a flash service is already installed", reinterpret_cast<UINT64>(Present)};
  }
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status = Context.BootServices->InstallProtocolInterface(
      &Handle, &gFlashServiceProtocolGuid, EFI_NATIVE_INTERFACE, RamStoreFlashService());
  if (EFI_ERROR(Status)) {
    return {"installing the flash service", Status};
  }
  const Failure Result = WithBoardPcd(Context);
  Context.BootServices->UninstallProtocolInterface(Handle, &gFlashServiceProtocolGuid,
                                                   RamStoreFlashService());
  return Result;
}

Failure WithStore(const Run& Context) {
  if (!BuildRamStore(Context.BootServices)) {
    return {"no pool for the store", kStoreSize};
  }
  const Failure Result = WithFlashService(Context);
  FreeRamStore(Context.BootServices);
  return Result;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI HarnessMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  ConsoleLine Line(static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*>(SystemTable->ConOut));
  const Failure Result =
      WithStore({ImageHandle, SystemTable->BootServices, SystemTable->RuntimeServices, &Line});
  if (Result.What == nullptr) {
    Line.Text("LvdsDxe end-to-end: PASS").Emit();
    return EFI_SUCCESS;
  }
  Line.Text("LvdsDxe end-to-end: FAIL: ").Text(Result.What).Text(" ").Hex(Result.Seen).Emit();
  return EFI_ABORTED;
}
