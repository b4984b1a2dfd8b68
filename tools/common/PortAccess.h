// Reading the extended CMOS bank of the machine the tool runs on, through its index and data
// ports 0x72 and 0x73. Only reads the bank: the index port is written to select each byte, the
// data port is only read.
#pragma once

#include <array>
#include <cstdint>

#include "tools/cmos/CmosTrace.h"

namespace lvdsdxe::tool {

// Throws std::runtime_error with a clear message where port access is not permitted (not
// root, no x86 ports, or a kernel that refuses them).
std::array<uint8_t, kExtendedBankSize> ReadExtendedCmosPorts();

}  // namespace lvdsdxe::tool
