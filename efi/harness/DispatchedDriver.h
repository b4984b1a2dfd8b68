// The driver as a board ships it: a file of a firmware volume that the firmware's own DXE
// dispatcher starts once its dependency expression holds.
#pragma once

#include "efi/harness/DriverRun.h"

// Publishes the volume file at VolumePath (on the application's volume) with the DXE services'
// ProcessFirmwareVolume and calls Dispatch: the driver must not start while the flash service is
// absent. Then installs the flash service and calls Dispatch again: now the dispatcher must
// start it, from the driver's file, and the store must be updated.
Failure RunDispatchedDriver(const Run& Context, const CHAR16* VolumePath);
