// docs/parts.md: the parts check of the whole catalogue as one Markdown table, one row per part.
#pragma once

#include <string>
#include <vector>

#include "tools/parts/PartsCheck.h"

namespace lvdsdxe::tool {

std::string PartsTableMarkdown(const std::vector<PartCheck>& checks);

}  // namespace lvdsdxe::tool
