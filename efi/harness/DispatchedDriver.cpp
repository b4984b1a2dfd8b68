/*
 * Publishes a firmware volume read from a file and has the DXE dispatcher run twice, first without
 * the flash service, when no driver may start, then with it, when one must. RunDispatchedDriver
 * hands the first stage to WithDriverSetup as a callback, and that stage hands the second to
 * WithFlashService. The callbacks receive only the Run context, so the volume path, the DXE
 * services and the volume handle travel between them in file-level variables. Each check returns a
 * Failure whose What is null on success, and the first failure ends the sequence.
 */
#include "efi/harness/DispatchedDriver.h"

#include "LVDS/FlashServiceProtocol.h"
#include "efi/harness/BoardPcd.h"
#include "efi/harness/HarnessUefi.h"
#include "efi/harness/SiblingFiles.h"

namespace {

// The file that LvdsDxe.ffs is packaged as: its name GUID and user-interface name.
// 2ECD3AFF-2C9C-45F0-91B3-8A0381F55E7A
constexpr EFI_GUID kDriverFileGuid = {
    0x2ECD3AFF, 0x2C9C, 0x45F0, {0x91, 0xB3, 0x8A, 0x03, 0x81, 0xF5, 0x5E, 0x7A}};
constexpr CHAR16 kDriverName[] = u"LvdsDxe";
constexpr UINTN kMaxVolumeSize = 0x100000;

constinit const CHAR16* gVolumePath = nullptr;
constinit EFI_DXE_SERVICES* gDxeServices = nullptr;
// Set by ProcessFirmwareVolume; the file check reads through it, and the image check uses it to
// tell this volume's images from others.
constinit EFI_HANDLE gVolumeHandle = nullptr;

// Returns null when no configuration table entry carries the GUID, which the caller reports as a
// failure.
EFI_DXE_SERVICES* FindDxeServices(const EFI_SYSTEM_TABLE* SystemTable) {
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    const EFI_CONFIGURATION_TABLE& Entry = SystemTable->ConfigurationTable[Index];
    if (SameGuid(Entry.VendorGuid, gEfiDxeServicesTableGuid)) {
      return static_cast<EFI_DXE_SERVICES*>(Entry.VendorTable);
    }
  }
  return nullptr;
}

BOOLEAN Installed(EFI_BOOT_SERVICES* Boot, const EFI_GUID& Protocol) {
  VOID* Interface = nullptr;
  return !EFI_ERROR(Boot->LocateProtocol(&Protocol, nullptr, &Interface));
}

// Size is in bytes and includes the terminator: seven characters and the NUL make 16.
BOOLEAN IsDriverName(const VOID* Name, UINTN Size) {
  if (Size != sizeof(kDriverName)) {
    return FALSE;
  }
  const UINT8* Bytes = static_cast<const UINT8*>(Name);
  for (UINTN Index = 0; Index < Size / 2; Index++) {
    // Each character is put together from two bytes, low byte first, so Name needs no 16-bit
    // alignment: 0x4C, 0x00 gives 'L'.
    if ((Bytes[2 * Index] | (Bytes[2 * Index + 1] << 8)) != kDriverName[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// The firmware volume protocol on the published volume finds the driver's file by its GUID,
// of type DRIVER, with the driver's user-interface name.
Failure CheckVolumeFile(EFI_BOOT_SERVICES* Boot) {
  EFI_FIRMWARE_VOLUME2_PROTOCOL* Volume = nullptr;
  EFI_STATUS Status = Boot->HandleProtocol(gVolumeHandle, &gEfiFirmwareVolume2ProtocolGuid,
                                           reinterpret_cast<VOID**>(&Volume));
  if (EFI_ERROR(Status)) {
    return {"no firmware volume protocol on the volume's handle", Status};
  }
  UINTN Size = 0;
  UINT8 Type = 0;
  UINT32 Attributes = 0;
  UINT32 Authentication = 0;
  // With a null buffer argument ReadFile reports only the size, type and attributes and allocates
  // nothing.
  Status = Volume->ReadFile(Volume, &kDriverFileGuid, nullptr, &Size, &Type, &Attributes,
                            &Authentication);
  if (EFI_ERROR(Status)) {
    return {"ReadFile of the driver's file", Status};
  }
  if (Type != EFI_FV_FILETYPE_DRIVER) {
    return {"the driver's file is not of type DRIVER but", Type};
  }
  // Null makes ReadSection allocate the buffer from pool, so it has to be freed here once the name
  // has been compared.
  VOID* Name = nullptr;
  Status = Volume->ReadSection(Volume, &kDriverFileGuid, EFI_SECTION_USER_INTERFACE, 0, &Name,
                               &Size, &Authentication);
  if (EFI_ERROR(Status)) {
    return {"ReadSection of the driver's name", Status};
  }
  const BOOLEAN Named = IsDriverName(Name, Size);
  Boot->FreePool(Name);
  return Named ? kPassed : Failure{"the driver's file has another name, bytes", Size};
}

// A device path that is the driver's file node alone (the path is relative to the volume).
BOOLEAN IsDriverFilePath(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  // The null test must come first. The length is stored low byte first and must equal the whole
  // node, 20 bytes (a 4-byte header and a 16-byte GUID), which ensures that the GUID read below
  // lies inside it.
  if (Path == nullptr || Path->Type != kMediaDevicePath ||
      Path->SubType != kMediaFirmwareFileSubType ||
      (Path->Length[0] | (Path->Length[1] << 8)) != sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)) {
    return FALSE;
  }
  EFI_GUID Name = {};
  const UINT8* From = reinterpret_cast<const UINT8*>(Path) + sizeof(EFI_DEVICE_PATH_PROTOCOL);
  UINT8* To = reinterpret_cast<UINT8*>(&Name);
  // Copied bytewise because a device path node may stand at any address, while EFI_GUID has
  // aligned members.
  for (UINTN Index = 0; Index < sizeof(Name); Index++) {
    To[Index] = From[Index];
  }
  return SameGuid(Name, kDriverFileGuid);
}

// The dispatcher left the driver loaded (its status was a warning), from the driver's file of
// the published volume.
Failure CheckDriverImageLoaded(EFI_BOOT_SERVICES* Boot) {
  UINTN Size = 0;
  EFI_STATUS Status =
      Boot->LocateHandle(ByProtocol, &gEfiLoadedImageProtocolGuid, nullptr, &Size, nullptr);
  // The first call has no buffer and only asks for the size, so "too small" is the expected answer
  // and any other status is a failure.
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return {"LocateHandle of the loaded images", Status};
  }
  VOID* Buffer = nullptr;
  if (EFI_STATUS Allocated = Boot->AllocatePool(EfiBootServicesData, Size, &Buffer);
      EFI_ERROR(Allocated)) {
    return {"no pool for the loaded images' handles", Allocated};
  }
  auto* Handles = static_cast<EFI_HANDLE*>(Buffer);
  Status = Boot->LocateHandle(ByProtocol, &gEfiLoadedImageProtocolGuid, nullptr, &Size, Handles);
  BOOLEAN Found = FALSE;
  // The second LocateHandle call updates Size to the bytes it filled, so with 8-byte handles a
  // Size of 48 gives six. If that call failed, the loop does not run and its status ends up in the
  // Failure.
  for (UINTN Index = 0; !EFI_ERROR(Status) && Index < Size / sizeof(EFI_HANDLE); Index++) {
    EFI_LOADED_IMAGE_PROTOCOL* Image = nullptr;
    // Image is used only after HandleProtocol succeeded. The file path is relative to its volume,
    // so the device handle must match as well.
    if (!EFI_ERROR(Boot->HandleProtocol(Handles[Index], &gEfiLoadedImageProtocolGuid,
                                        reinterpret_cast<VOID**>(&Image))) &&
        Image->DeviceHandle == gVolumeHandle && IsDriverFilePath(Image->FilePath)) {
      Found = TRUE;
    }
  }
  Boot->FreePool(Buffer);
  // The status can be EFI_SUCCESS here: the handles were read, but none belonged to the driver's
  // file.
  return Found ? kPassed : Failure{"no image loaded from the driver's file, status", Status};
}

Failure DispatchWithFlashService(const Run& Context) {
  const UINT64 StoreAddress = ExpectedStoreAddress(Context);
  const EFI_STATUS Status = gDxeServices->Dispatch();
  Context.Line->Text(Context.Label).Text(": Dispatch with the flash service returned ");
  Context.Line->Hex(Status).Emit();
  // Success says only that at least one driver was started, so the store and the loaded images are
  // checked next to show that it was this one.
  if (Status != EFI_SUCCESS) {
    return {"Dispatch with the flash service started no driver", Status};
  }
  if (Failure Update = CheckStoreUpdate(StoreAddress); Update.What != nullptr) {
    return Update;
  }
  return CheckDriverImageLoaded(Context.SystemTable->BootServices);
}

Failure DispatchWithoutThenWithFlashService(const Run& Context) {
  EFI_BOOT_SERVICES* Boot = Context.SystemTable->BootServices;
  gDxeServices = FindDxeServices(Context.SystemTable);
  if (gDxeServices == nullptr) {
    return {"no DXE services table in the configuration table", 0};
  }
  if (!Installed(Boot, gEfiVariableArchProtocolGuid)) {
    return {"the variable architectural protocol is not installed", 0};
  }
  // With a flash service already present, the first Dispatch would not exercise the case without
  // one.
  if (Installed(Boot, gFlashServiceProtocolGuid)) {
    return {"a flash service is already installed", 0};
  }
  VOID* Volume = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status =
      ReadSiblingFile(Boot, Context.ImageHandle, gVolumePath, kMaxVolumeSize, &Volume, &Size);
  if (EFI_ERROR(Status)) {
    return {"reading the volume file", Status};
  }
  // Once published, the volume's memory stays allocated: the firmware serves its files from it
  // for the rest of the boot.
  Status = gDxeServices->ProcessFirmwareVolume(Volume, Size, &gVolumeHandle);
  if (EFI_ERROR(Status)) {
    // A volume that was refused is not in the firmware's use, so its buffer is released here; the
    // later returns leave it allocated.
    Boot->FreePool(Volume);
    return {"ProcessFirmwareVolume", Status};
  }
  if (Failure File = CheckVolumeFile(Boot); File.What != nullptr) {
    return File;
  }

  Status = gDxeServices->Dispatch();
  Context.Line->Text(Context.Label).Text(": Dispatch without the flash service returned ");
  Context.Line->Hex(Status).Emit();
  // EFI_NOT_FOUND is the result wanted here: the dispatcher found nothing it could start.
  // EFI_SUCCESS would mean that some driver ran too early.
  if (Status != EFI_NOT_FOUND) {
    return {"Dispatch started a driver before the flash service, status", Status};
  }
  // A driver started now could not reach the store, but its start-up reads the PCD tokens.
  if (BoardPcdReadCount() != 0) {
    // The second member carries the number of reads here, not a status.
    return {"the driver's start-up read PCD tokens before the flash service", BoardPcdReadCount()};
  }
  // The volume stays published, so the second stage only has to call Dispatch again.
  return WithFlashService(Context, DispatchWithFlashService);
}

}  // namespace

// Only the pointer is stored, so the path string must stay valid until the run has read the volume
// file.
Failure RunDispatchedDriver(const Run& Context, const CHAR16* VolumePath) {
  gVolumePath = VolumePath;
  return WithDriverSetup(Context, DispatchWithoutThenWithFlashService);
}
