// A catalogue part as a user names it: the whole name or the model alone ("W25Q128JV"), in any
// case; a model with a variant ("S25FL256S (256 KiB sectors)") also by its number when no other
// part has that model. A name that fits several parts, or starts several models ("W25Q128"),
// lists them; an unknown one gets the three nearest names instead of the whole catalogue.
#pragma once

#include <string>
#include <string_view>

#include "sim/spi/FlashPartDatasheet.h"

namespace lvdsdxe::tool {

struct PartLookup {
  const sim::FlashPartDatasheet* part = nullptr;  // null when the name does not name one part
  std::string why;                                // then: why not, with the names it is near to
};

PartLookup LookUpPart(std::string_view name);

}  // namespace lvdsdxe::tool
