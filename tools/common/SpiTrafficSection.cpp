#include "tools/common/SpiTrafficSection.h"

#include <fmt/format.h>

#include "tools/common/Codecs.h"
#include "tools/common/Report.h"

namespace lvdsdxe::tool {
namespace {

Json TrafficJson(const sim::SpiTraffic& traffic) {
  return {{"commands", traffic.commands},
          {"bus_bytes", traffic.bus_bytes},
          {"simulated_us", static_cast<double>(traffic.time_ns) / 1000.0}};
}

std::string TrafficText(const sim::SpiTraffic& traffic) {
  return fmt::format("{} commands, {} bytes on the bus, over {} of simulated time", traffic.commands,
                     traffic.bus_bytes, ReadableDuration(traffic.time_ns));
}

}  // namespace

std::optional<sim::SpiTraffic> LeastFlashTraffic(sim::Board& board, std::string_view operation, uint64_t address,
                                                 uint64_t size, bool translate, std::span<const uint8_t> data) {
  const std::optional<uint64_t> offset = translate ? board.FlashOffsetOf(address) : std::optional(address);
  const auto contents = board.spi().part().contents();
  if (!offset || *offset + size > contents.size()) return std::nullopt;
  const sim::FlashPartDatasheet& part = board.spi().part().datasheet();
  const sim::FchSpiControllerConfig& bus = board.spi().controller().config();
  const auto at = static_cast<uint32_t>(*offset);
  if (operation == "erase") return sim::MinimumEraseTraffic(part, bus, contents, at, static_cast<uint32_t>(size));
  if (operation == "program") return sim::MinimumProgramTraffic(part, bus, data, at);
  return std::nullopt;
}

ReportSection SpiTrafficSection(const sim::SpiCommandCounts& used, uint64_t time_ns,
                                const std::optional<sim::SpiTraffic>& least) {
  const sim::SpiTraffic traffic{used.commands, used.bus_bytes, time_ns};
  Json value = TrafficJson(traffic);
  Json by_opcode = Json::object();
  std::string counts;
  for (size_t opcode = 0; opcode < used.by_opcode.size(); ++opcode) {
    if (used.by_opcode[opcode] == 0) continue;
    by_opcode[HexText(opcode, 2)] = used.by_opcode[opcode];
    counts += fmt::format("{}{:02X} x{}", counts.empty() ? "" : ", ", opcode, used.by_opcode[opcode]);
  }
  value["by_opcode"] = std::move(by_opcode);
  value["minimum"] = least ? TrafficJson(*least) : Json(nullptr);
  std::string text = "SPI traffic    " + TrafficText(traffic) + "\n";
  if (!counts.empty()) text += "  by opcode    " + counts + "\n";
  if (least) text += "  least needed " + TrafficText(*least) + "\n";
  return {"spi_traffic", std::move(value), std::move(text)};
}

}  // namespace lvdsdxe::tool
