// Loads an image that lies on the same volume as the running application.
#pragma once

#include "platform/Uefi.h"

// Loads the image at Path (a volume-absolute path such as u"\\LvdsDxe.efi") on the volume
// that ImageHandle was loaded from; the firmware's LoadImage status.
EFI_STATUS LoadSiblingImage(EFI_BOOT_SERVICES* BootServices, EFI_HANDLE ImageHandle,
                            const CHAR16* Path, EFI_HANDLE* LoadedImage);
