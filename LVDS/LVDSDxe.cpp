#include "LVDS/LVDSDxe.h"

#include "LVDS/FlashServiceProtocol.h"
#include "LVDS/LvdsSetupKeySearch.h"
#include "core/HobList.h"
#include "core/MemoryPrimitives.h"
#include "debug/TracePoint.h"
#include "platform/Hardware.h"

extern "C" {

constinit EFI_SYSTEM_TABLE* gDriverSystemTable = nullptr;
constinit EFI_BOOT_SERVICES* gDriverBootServices = nullptr;
constinit EFI_RUNTIME_SERVICES* gDriverRuntimeServices = nullptr;

}  // extern "C"

namespace {

constexpr CHAR16 kLvdsSetupVariableName[] = u"LVDSSetupData";

// HOB headers are read byte-wise: a malformed list may put a header at any address.
UINT16 HobType(const UINT8* Hob) { return static_cast<UINT16>(Hob[0] | (Hob[1] << 8)); }
UINT16 HobLength(const UINT8* Hob) { return static_cast<UINT16>(Hob[2] | (Hob[3] << 8)); }

// The HOB behind Hob, or NULL when Hob's length is too small to step over it: such a list would
// otherwise be walked forever.
const UINT8* NextHob(const UINT8* Hob) {
  const UINT16 Length = HobLength(Hob);
  return Length < sizeof(EFI_HOB_GENERIC_HEADER) ? nullptr : Hob + Length;
}

// A GUID extension HOB too short to hold the name and both setup bytes is not taken for the
// LVDS setup HOB, so that nothing behind its end is read as its data.
bool IsLvdsSetupHob(const UINT8* Hob) {
  return HobLength(Hob) >= kLvdsSetupHobLength &&
         CompareBytes(Hob + offsetof(EFI_HOB_GUID_TYPE, Name), &gLvdsSetupHobGuid, sizeof(EFI_GUID)) == 0;
}

// The setup bytes of the list's first LVDS setup HOB, or NULL. The list's first HOB, the
// hand-off information HOB, is stepped over without its type being tested.
const LvdsSetup* FindLvdsSetupHob(const UINT8* Hob) {
  while (HobType(Hob) != EFI_HOB_TYPE_END_OF_HOB_LIST) {
    do {
      Hob = NextHob(Hob);
      if (Hob == nullptr) return nullptr;
    } while (HobType(Hob) != EFI_HOB_TYPE_END_OF_HOB_LIST && HobType(Hob) != EFI_HOB_TYPE_GUID_EXTENSION);
    if (HobType(Hob) == EFI_HOB_TYPE_END_OF_HOB_LIST) return nullptr;
    if (IsLvdsSetupHob(Hob)) return reinterpret_cast<const LvdsSetup*>(Hob + offsetof(LVDS_SETUP_HOB, Setup));
  }
  return nullptr;
}

UINT8 ReadFlashByte(UINT64 Address) { return *static_cast<const volatile UINT8*>(PhysicalAddressToPointer(Address)); }

}  // namespace

extern "C" {

EFI_STATUS EFIAPI LvdsDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  (VOID)ImageHandle;
  if (gDriverSystemTable == nullptr) {
    gDriverSystemTable = SystemTable;
    gDriverBootServices = SystemTable->BootServices;
    gDriverRuntimeServices = SystemTable->RuntimeServices;
  }

  VOID* HobList = nullptr;
  if (!EFI_ERROR(LocateHobList(&HobList))) {
    // A malformed list may put the HOB at any address: its bytes are read through LvdsSetup,
    // which has no alignment.
    const LvdsSetup* HobSetup = FindLvdsSetupHob(static_cast<const UINT8*>(HobList));
    if (HobSetup != nullptr) {
      TRACE_POINT(150, "LvdsSetupHob->LvdsControl = %x\n", static_cast<UINT32>(HobSetup->LvdsControl));
      TRACE_POINT(151, "LvdsSetupHob->PanelType = %x\n", static_cast<UINT32>(HobSetup->PanelType));
      return UpdateLvdsSetupToNvram(HobSetup->LvdsControl, HobSetup->PanelType);
    }
  }

  LvdsSetup Setup;
  ReadLvdsSetupVariable(&Setup);
  return UpdateLvdsSetupToNvram(Setup.LvdsControl, Setup.PanelType);
}

VOID ReadLvdsSetupVariable(LvdsSetup* Setup) {
  // The defaults first: a variable shorter than the record supplies only its leading bytes (one
  // byte: LvdsControl alone), and a call that succeeds without data leaves both as they are.
  Setup->LvdsControl = kDefaultLvdsControl;
  Setup->PanelType = kDefaultPanelType;
  UINT32 Attributes;
  UINTN DataSize = sizeof(LvdsSetup);
  const EFI_STATUS Status = gDriverRuntimeServices->GetVariable(
      kLvdsSetupVariableName, &gLvdsSetupVariableGuid, &Attributes, &DataSize, Setup);
  if (EFI_ERROR(Status)) {
    Setup->LvdsControl = kDefaultLvdsControl;
    Setup->PanelType = kDefaultPanelType;
  }
  TRACE_POINT(24, "LvdsSetup->LvdsControl = %x\n", static_cast<UINT32>(Setup->LvdsControl));
  TRACE_POINT(25, "LvdsSetup->PanelType = %x\n", static_cast<UINT32>(Setup->PanelType));
}

VOID SelectNvramAddress(UINT64* NvramAddress) {
  *NvramAddress = kMainNvramAddress;
  const UINT8 MainFlag = ReadFlashByte(kMainNvramAddress + kNvramFlagOffset);
  const UINT8 BackupFlag = ReadFlashByte(kBackupNvramAddress + kNvramFlagOffset);
  TRACE_POINT(71, "NvramAddressFlag = %x\n", static_cast<UINT32>(MainFlag));
  TRACE_POINT(72, "BackupNvramAddressFlag = %x\n", static_cast<UINT32>(BackupFlag));
  if (MainFlag == 0xE0 && BackupFlag == 0xF0) {
    *NvramAddress = kBackupNvramAddress;
  }
  TRACE_POINT(77, "NvramAddress = %x\n", static_cast<UINTN>(*NvramAddress));
}

EFI_STATUS UpdateLvdsSetupToNvram(UINT8 LvdsControl, UINT8 PanelType) {
  UINT64 NvramAddress = 0;
  UINT8* NvramBuffer = nullptr;
  TRACE_POINT(91, "UpdateLvdsSetupToNvram Start\n");

  FLASH_SERVICE_PROTOCOL* FlashService = nullptr;
  if (EFI_ERROR(gDriverBootServices->LocateProtocol(&gFlashServiceProtocolGuid, nullptr,
                                                    reinterpret_cast<VOID**>(&FlashService)))) {
    return EFI_UNSUPPORTED;
  }
  SelectNvramAddress(&NvramAddress);

  EFI_STATUS Status = gDriverBootServices->AllocatePool(EfiBootServicesData, kNvramStoreSize,
                                                        reinterpret_cast<VOID**>(&NvramBuffer));
  if (EFI_ERROR(Status)) {
    NvramBuffer = nullptr;
  }
  TRACE_POINT(101, "NvramBuffer = %x\n", static_cast<UINT32>(reinterpret_cast<UINTN>(NvramBuffer)));
  // Without the buffer there is nothing to read into, search, write back or free.
  if (NvramBuffer == nullptr) {
    return Status;
  }

  Status = FlashService->Read(NvramAddress, kNvramStoreSize, NvramBuffer);
  // A buffer the read did not fill is never searched, so it can never be written back.
  if (!EFI_ERROR(Status)) {
    const UINTN KeyEnd = FindLvdsSetupKey(NvramBuffer, kNvramStoreSize);
    // Both setup bytes must lie inside the buffer for the match to be used.
    if (KeyEnd + 3 < kNvramStoreSize) {
      TRACE_POINT(107, "Found LvdsSetup Nvram Address\n");
      if (NvramBuffer[KeyEnd + 2] != LvdsControl || NvramBuffer[KeyEnd + 3] != PanelType) {
        TRACE_POINT(111, "Update Lvds Nvram Registers\n");
        NvramBuffer[KeyEnd + 2] = LvdsControl;
        NvramBuffer[KeyEnd + 3] = PanelType;
        Status = FlashService->WriteBack(NvramAddress, kNvramStoreSize, NvramBuffer);
      }
    }
  }

  gDriverBootServices->FreePool(NvramBuffer);
  TRACE_POINT(119, "UpdateLvdsSetupToNvram End\n");
  return Status;
}

}  // extern "C"
