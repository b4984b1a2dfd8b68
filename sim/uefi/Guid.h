// GUIDs on the host side: the standard text form, parsing it back, and comparison.
#pragma once

#include <string>
#include <string_view>

#include "platform/Uefi.h"

namespace lvdsdxe::sim {

// 8-4-4-4-12 upper-case hex, the form GUIDs are written in everywhere in this project.
std::string GuidText(const EFI_GUID& guid);
// Throws std::invalid_argument, naming the text, for anything but the 8-4-4-4-12 hex form.
EFI_GUID ParseGuid(std::string_view text);
bool SameGuid(const EFI_GUID& a, const EFI_GUID& b);

}  // namespace lvdsdxe::sim
