// Files that lie on the same volume as the running application: an image to load, and any file
// to read whole.
#pragma once

#include "platform/Uefi.h"

// Loads the image at Path (a volume-absolute path such as u"\\LvdsDxe.efi") on the volume
// that ImageHandle was loaded from; the firmware's LoadImage status.
EFI_STATUS LoadSiblingImage(EFI_BOOT_SERVICES* BootServices, EFI_HANDLE ImageHandle,
                            const CHAR16* Path, EFI_HANDLE* LoadedImage);

// Reads the file at Path on that volume into boot-services pool, which the caller owns; files
// above MaxSize are refused with EFI_BAD_BUFFER_SIZE.
EFI_STATUS ReadSiblingFile(EFI_BOOT_SERVICES* BootServices, EFI_HANDLE ImageHandle,
                           const CHAR16* Path, UINTN MaxSize, VOID** Contents, UINTN* Size);
