// lvdsdxe parts: the flash parts the simulator knows, one line each.
#include <fmt/format.h>

#include "sim/spi/FlashPartDatasheet.h"
#include "tools/Codecs.h"
#include "tools/Commands.h"
#include "tools/FirmwareSections.h"
#include "tools/PartDescription.h"

namespace lvdsdxe::tool {
namespace {

int ListParts(bool json) {
  const auto& catalog = sim::FlashCatalog();
  if (json) {
    Json parts = Json::array();
    for (const auto& part : catalog) parts.push_back(PartJson(part));
    fmt::print("{}\n", Json{{"parts", std::move(parts)}}.dump(2));
    return kExitSuccess;
  }
  size_t width = 4;
  for (const auto& part : catalog) width = std::max(width, part.name.size());
  fmt::print("{:<{}}  {:<8}  {:>7}  {:>5}  {:<34}  {}\n", "NAME", width, "JEDEC ID", "SIZE", "PAGE", "ERASE", "ADDRESSING");
  for (const auto& part : catalog) {
    fmt::print("{:<{}}  {:<8}  {:>7}  {:>5}  {:<34}  {}\n", part.name, width,
               part.jedec_id.empty() ? "-" : HexString(part.jedec_id), SizeText(part.capacity), part.page_size,
               EraseSizesText(part), PartAddressing(part));
  }
  return kExitSuccess;
}

}  // namespace

CLI::App* AddPartsCommand(CLI::App& app, CommandRun& run) {
  auto json = std::make_shared<bool>(false);
  CLI::App* parts = app.add_subcommand("parts", "List the flash parts of the simulator's catalogue");
  parts->add_flag("--json", *json, "One JSON object instead of text");
  parts->require_subcommand(0, 1);
  parts->callback([json, parts, &run] {
    if (parts->get_subcommands().empty()) run = [json] { return ListParts(*json); };
  });
  return parts;
}

}  // namespace lvdsdxe::tool
