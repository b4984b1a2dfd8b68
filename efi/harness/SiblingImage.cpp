/*
 * Loads a file from the running application's own volume by building a complete device path for
 * it. The loaded-image protocol on ImageHandle gives the device, and that device's path supplies
 * the leading nodes. These are copied into one pool buffer, followed by a file-path node and an
 * end node, and LoadImage gets the result. The buffer lasts just for that call.
 */
#include "efi/harness/SiblingImage.h"

#include "efi/harness/HarnessUefi.h"

namespace {

constexpr UINTN kNodeHeaderSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);

// The length is stored low byte first and counts the header too: bytes 0x2C, 0x01 give 0x12C, 300
// bytes.
UINTN NodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node) {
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
    // A length below the header size could not step past the node, and zero would loop forever.
    // Any end node stops the walk, whatever its subtype.
    if (Header->Type == kEndDevicePath || NodeLength(Header) < kNodeHeaderSize) {
      return Bytes;
    }
    Bytes += NodeLength(Header);
  }
}

}  // namespace

EFI_STATUS LoadSiblingImage(EFI_BOOT_SERVICES* BootServices, EFI_HANDLE ImageHandle,
                            const CHAR16* Path, EFI_HANDLE* LoadedImage) {
  EFI_LOADED_IMAGE_PROTOCOL* Self = nullptr;
  EFI_STATUS Status = BootServices->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid,
                                                   reinterpret_cast<VOID**>(&Self));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_DEVICE_PATH_PROTOCOL* Volume = nullptr;
  Status = BootServices->HandleProtocol(Self->DeviceHandle, &gEfiDevicePathProtocolGuid,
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
  // For u"\\LvdsDxe.efi", 12 characters, this is 4 + 13 * 2 = 30 bytes.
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
    // Written bytewise, low byte first, because the volume's nodes may add up to an odd length and
    // leave the name unaligned for CHAR16.
    Name[2 * Index] = static_cast<UINT8>(Path[Index]);
    Name[2 * Index + 1] = static_cast<UINT8>(Path[Index] >> 8);
  }
  SetNode(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Bytes + VolumeBytes + FileNodeBytes),
          kEndDevicePath, kEndEntireDevicePathSubType, kNodeHeaderSize);

  // With no source buffer and size 0, the firmware reads the image from the device path.
  Status = BootServices->LoadImage(FALSE, ImageHandle,
                                   static_cast<EFI_DEVICE_PATH_PROTOCOL*>(Buffer), nullptr, 0,
                                   LoadedImage);
  // Freed whether or not the load succeeded; Status still holds LoadImage's result.
  BootServices->FreePool(Buffer);
  return Status;
}
