// The GUIDs of the interfaces the driver meets on the platform, parsed from the text form in
// which their definitions write them. They are spelled here, apart from the firmware's own
// definitions, so that a wrong GUID on either side shows as a failed lookup.
#pragma once

#include "platform/Uefi.h"
#include "sim/uefi/Guid.h"

namespace lvdsdxe::sim {

// The GUID extension HOB that carries the LVDS setup bytes, and the setup variable's vendor.
inline const EFI_GUID kLvdsSetupHobGuid = ParseGuid("BAC0EB0C-04ED-4D63-A4C5-6710EC3EA4E8");
inline const EFI_GUID kLvdsSetupVariableGuid = ParseGuid("AD2F776F-2A49-4C2F-A046-5208AFF1834B");
// The platform's flash service and the outside debug service.
inline const EFI_GUID kFlashServiceProtocolGuid = ParseGuid("755B6596-6896-4BA3-B3DD-1C629FD1EA88");
inline const EFI_GUID kDebugServiceProtocolGuid = ParseGuid("669ED5B1-49A3-4C59-9D2D-0432AD6CDB61");
// The PI specification's two PCD protocols: by token number, and GUID-qualified.
inline const EFI_GUID kPcdProtocolGuid = ParseGuid("11B34006-D85B-4D0A-A290-D5A571310EF7");
inline const EFI_GUID kEfiPcdProtocolGuid = ParseGuid("13A3F0F6-264A-3EF0-F2E0-DEC512342F34");

}  // namespace lvdsdxe::sim
