// The boot drawn against simulated time as an SVG: the start-up steps, each SPI command, the
// CMOS writes, the service calls and the NVRAM store's read and write-back, once for the whole
// boot and once zoomed in on the part before the store is read, where the short steps lie.
#pragma once

#include <string>

#include "sim/Board.h"

namespace lvdsdxe::tool {

std::string BootTimelineSvg(const sim::BootResult& result);

}  // namespace lvdsdxe::tool
