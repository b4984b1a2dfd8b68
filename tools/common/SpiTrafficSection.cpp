/*
 * Turns SPI traffic counts into a report section and works out the least traffic an erase or
 * program could need. The two Least functions first map the address to a flash offset that must
 * fit the part, then hand the board's datasheet and controller configuration to the simulator's
 * minimum calculation. SpiTrafficSection prints such a minimum beside the traffic used.
 */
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
  return fmt::format("{} command{}, {} bytes on the bus, over {} of simulated time", traffic.commands,
                     traffic.commands == 1 ? "" : "s", traffic.bus_bytes, ReadableDuration(traffic.time_ns));
}

// The flash offset of `size` bytes at `address`, if the part holds them all.
std::optional<uint32_t> PartOffset(sim::Board& board, uint64_t address, uint64_t size, bool translate) {
  // Without translation the address already is the flash offset.
  const std::optional<uint64_t> offset = translate ? board.FlashOffsetOf(address) : std::optional(address);
  // The end may equal the part's size: on a 16 MiB part, offset 0xFFF000 with size 0x1000 fits,
  // and with size 0x1001 it does not.
  if (!offset || *offset + size > board.spi().part().contents().size()) return std::nullopt;
  return static_cast<uint32_t>(*offset);
}

}  // namespace

std::optional<sim::SpiTraffic> LeastEraseTraffic(sim::Board& board, uint64_t address, uint64_t size, bool translate) {
  const auto at = PartOffset(board, address, size, translate);
  if (!at) return std::nullopt;
  // The present contents enter the calculation, so ask before the erase changes them.
  return sim::MinimumEraseTraffic(board.spi().part().datasheet(), board.spi().controller().config(),
                                  board.spi().part().contents(), *at, static_cast<uint32_t>(size));
}

std::optional<sim::SpiTraffic> LeastProgramTraffic(sim::Board& board, uint64_t address, bool translate,
                                                   std::span<const uint8_t> data) {
  const auto at = PartOffset(board, address, data.size(), translate);
  if (!at) return std::nullopt;
  // Unlike for an erase, only the data and its offset are passed, not what the part holds.
  return sim::MinimumProgramTraffic(board.spi().part().datasheet(), board.spi().controller().config(), data, *at);
}

ReportSection SpiTrafficSection(const sim::SpiCommandCounts& used, uint64_t time_ns,
                                const std::optional<sim::SpiTraffic>& least) {
  const sim::SpiTraffic traffic{used.commands, used.bus_bytes, time_ns};
  Json value = TrafficJson(traffic);
  Json by_opcode = Json::object();
  std::string counts;
  for (size_t opcode = 0; opcode < used.by_opcode.size(); ++opcode) {
    // Opcodes that were not used are left out of both forms; the text reads like "05 x12, 9F x1".
    if (used.by_opcode[opcode] == 0) continue;
    by_opcode[HexText(opcode, 2)] = used.by_opcode[opcode];
    counts += fmt::format("{}{:02X} x{}", counts.empty() ? "" : ", ", opcode, used.by_opcode[opcode]);
  }
  value["by_opcode"] = std::move(by_opcode);
  // The JSON keeps the key with null when no minimum is known, while the text drops its line.
  value["minimum"] = least ? TrafficJson(*least) : Json(nullptr);
  std::string text = "SPI traffic    " + TrafficText(traffic) + "\n";
  if (!counts.empty()) text += "  by opcode    " + counts + "\n";
  if (least) text += "  least needed " + TrafficText(*least) + "\n";
  return {"spi_traffic", std::move(value), std::move(text)};
}

}  // namespace lvdsdxe::tool
