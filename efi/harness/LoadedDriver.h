// The driver loaded by hand, as from the shell: the firmware's LoadImage and StartImage.
#pragma once

#include "efi/harness/DriverRun.h"

// Loads \LvdsDxe.efi from the application's volume and starts it with the flash service
// present; passes when the store was updated and the entry returned the write-back's status.
Failure RunLoadedDriver(const Run& Context);
