// A catalogue part as `lvdsdxe parts` and the flash programmer's report show it: name, JEDEC id,
// size, page, erase sizes and how it is addressed.
#pragma once

#include <string>

#include "sim/spi/FlashPartDatasheet.h"
#include "tools/common/Schema.h"

namespace lvdsdxe::tool {

// {"name", "jedec_id" ("EF4018", or null), "capacity", "page_size", "erase": [{"opcode", "size"
// (null: the whole part), "addressing"}], "addressing"}.
Json PartJson(const sim::FlashPartDatasheet& part);
// "3-byte", "4-byte opcodes", "4-byte mode", or "3-byte, first 16 MiB only".
std::string PartAddressing(const sim::FlashPartDatasheet& part);
// "16 MiB", "4 KiB", "256 B".
std::string SizeText(uint64_t bytes);
// The erase sizes, smallest first, "4 KiB, 32 KiB, 64 KiB, chip".
std::string EraseSizesText(const sim::FlashPartDatasheet& part);

}  // namespace lvdsdxe::tool
