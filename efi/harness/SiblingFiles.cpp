/*
 * Reaches files on the volume the application was loaded from, either to load one as an image or
 * to read one into pool memory. Both ways begin at OwnVolume, which goes from the application's
 * image handle to its device handle and asks that for a protocol. Loading extends the volume's
 * device path with a node for the file and passes it to the firmware; reading goes through the
 * file system protocol.
 */
#include "efi/harness/SiblingFiles.h"

#include "efi/harness/HarnessUefi.h"

namespace {

constexpr UINTN kNodeHeaderSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);

UINTN NodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  // The length is stored low byte first and includes the header: bytes 0x1E, 0x00 give 30.
  return Node->Length[0] | (static_cast<UINTN>(Node->Length[1]) << 8);
}

VOID SetNode(EFI_DEVICE_PATH_PROTOCOL* Node, UINT8 Type, UINT8 SubType, UINTN Length) {
  Node->Type = Type;
  Node->SubType = SubType;
  Node->Length[0] = static_cast<UINT8>(Length);
  Node->Length[1] = static_cast<UINT8>(Length >> 8);
}

// The bytes of a device path before its end node; a malformed node ends the walk.
UINTN DevicePathBytes(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  UINTN Bytes = 0;
  const UINT8* Node = reinterpret_cast<const UINT8*>(Path);
  for (;;) {
    const auto* Header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node + Bytes);
    // A length below the header's 4 bytes cannot be a real node, and a length of 0 would keep the
    // walk on the same node forever. Any end node stops the walk, whatever its subtype.
    if (Header->Type == kEndDevicePath || NodeLength(Header) < kNodeHeaderSize) {
      return Bytes;
    }
    Bytes += NodeLength(Header);
  }
}

// The interface of Protocol on the volume that ImageHandle was loaded from.
EFI_STATUS OwnVolume(EFI_BOOT_SERVICES* BootServices, EFI_HANDLE ImageHandle,
                     const EFI_GUID& Protocol, VOID** Interface) {
  EFI_LOADED_IMAGE_PROTOCOL* Self = nullptr;
  EFI_STATUS Status = BootServices->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid,
                                                   reinterpret_cast<VOID**>(&Self));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return BootServices->HandleProtocol(Self->DeviceHandle, &Protocol, Interface);
}

// The open file's size, the position left at its start.
EFI_STATUS FileSize(EFI_FILE_PROTOCOL* File, UINT64* Size) {
  // The size is found by seeking to the end and asking for the position, which avoids a file
  // information buffer. Without the seek back to 0, the following read would start at the end and
  // deliver nothing.
  EFI_STATUS Status = File->SetPosition(File, kEndOfFilePosition);
  if (!EFI_ERROR(Status)) {
    Status = File->GetPosition(File, Size);
  }
  if (!EFI_ERROR(Status)) {
    Status = File->SetPosition(File, 0);
  }
  return Status;
}

}  // namespace

EFI_STATUS LoadSiblingImage(EFI_BOOT_SERVICES* BootServices, EFI_HANDLE ImageHandle,
                            const CHAR16* Path, EFI_HANDLE* LoadedImage) {
  EFI_DEVICE_PATH_PROTOCOL* Volume = nullptr;
  EFI_STATUS Status = OwnVolume(BootServices, ImageHandle, gEfiDevicePathProtocolGuid,
                                reinterpret_cast<VOID**>(&Volume));
  if (EFI_ERROR(Status)) {
    return Status;
  }

  // The volume's path, a file-path node naming Path, and the end node.
  UINTN PathCharacters = 0;
  while (Path[PathCharacters] != u'\0') {
    PathCharacters++;
  }
  const UINTN VolumeBytes = DevicePathBytes(Volume);
  // For "\LvdsDxe.efi", 12 characters, this is 4 + 13 * 2 = 30 bytes; the end node adds another 4
  // to the allocation.
  const UINTN FileNodeBytes = kNodeHeaderSize + (PathCharacters + 1) * sizeof(CHAR16);
  VOID* Buffer = nullptr;
  Status = BootServices->AllocatePool(EfiBootServicesData,
                                      VolumeBytes + FileNodeBytes + kNodeHeaderSize, &Buffer);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8* Bytes = static_cast<UINT8*>(Buffer);
  const UINT8* VolumeNodes = reinterpret_cast<const UINT8*>(Volume);
  for (UINTN Index = 0; Index < VolumeBytes; Index++) {
    Bytes[Index] = VolumeNodes[Index];
  }
  auto* FileNode = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Bytes + VolumeBytes);
  SetNode(FileNode, kMediaDevicePath, kMediaFilePathSubType, FileNodeBytes);
  UINT8* Name = Bytes + VolumeBytes + kNodeHeaderSize;
  for (UINTN Index = 0; Index <= PathCharacters; Index++) {  // the terminator included
    // Written byte by byte, low byte first, because the volume's nodes may have an odd total
    // length and leave the name unaligned for CHAR16.
    Name[2 * Index] = static_cast<UINT8>(Path[Index]);
    Name[2 * Index + 1] = static_cast<UINT8>(Path[Index] >> 8);
  }
  SetNode(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Bytes + VolumeBytes + FileNodeBytes),
          kEndDevicePath, kEndEntireDevicePathSubType, kNodeHeaderSize);

  // With no source buffer given, the firmware reads the image itself from the device path. The
  // path's buffer is freed whether or not the load succeeded.
  Status = BootServices->LoadImage(FALSE, ImageHandle,
                                   static_cast<EFI_DEVICE_PATH_PROTOCOL*>(Buffer), nullptr, 0,
                                   LoadedImage);
  BootServices->FreePool(Buffer);
  return Status;
}

// On success the caller owns the pool buffer in Contents and must free it; on failure Contents and
// Size are left untouched.
EFI_STATUS ReadSiblingFile(EFI_BOOT_SERVICES* BootServices, EFI_HANDLE ImageHandle,
                           const CHAR16* Path, UINTN MaxSize, VOID** Contents, UINTN* Size) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* FileSystem = nullptr;
  EFI_STATUS Status = OwnVolume(BootServices, ImageHandle, gEfiSimpleFileSystemProtocolGuid,
                                reinterpret_cast<VOID**>(&FileSystem));
  EFI_FILE_PROTOCOL* Root = nullptr;
  if (!EFI_ERROR(Status)) {
    Status = FileSystem->OpenVolume(FileSystem, &Root);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_PROTOCOL* File = nullptr;
  Status = Root->Open(Root, &File, Path, EFI_FILE_MODE_READ, 0);
  // The opened file has its own handle, so the root can be closed at once, on success and failure
  // alike.
  Root->Close(Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT64 Bytes = 0;
  Status = FileSize(File, &Bytes);
  // Checked before the allocation, so an oversized file costs no memory; a file of exactly MaxSize
  // bytes is accepted.
  if (!EFI_ERROR(Status) && Bytes > MaxSize) {
    Status = EFI_BAD_BUFFER_SIZE;
  }
  VOID* Buffer = nullptr;
  if (!EFI_ERROR(Status)) {
    Status = BootServices->AllocatePool(EfiBootServicesData, Bytes, &Buffer);
  }
  // Goes in as the number of bytes wanted and comes back as the number delivered; a short read is
  // turned into an error, so the caller never gets a partly filled buffer.
  UINTN Read = Bytes;
  if (!EFI_ERROR(Status)) {
    Status = File->Read(File, &Read, Buffer);
    if (!EFI_ERROR(Status) && Read != Bytes) {
      Status = EFI_DEVICE_ERROR;
    }
    if (EFI_ERROR(Status)) {
      BootServices->FreePool(Buffer);
    }
  }
  // From the successful open onwards each failure is carried in Status instead of returning, so
  // the file is closed on every path.
  File->Close(File);
  if (!EFI_ERROR(Status)) {
    *Contents = Buffer;
    *Size = Bytes;
  }
  return Status;
}
