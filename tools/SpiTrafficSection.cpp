/*
 * Turns SPI traffic counts into one report section that carries both the JSON value and the text
 * line. Both forms come from the same counts, with the time converted from nanoseconds to
 * microseconds.
 */
#include "tools/SpiTrafficSection.h"

#include <fmt/format.h>

namespace lvdsdxe::tool {
namespace {

Json TrafficJson(const sim::SpiTraffic& traffic) {
  return {{"commands", traffic.commands},
          {"bus_bytes", traffic.bus_bytes},
          {"simulated_us", static_cast<double>(traffic.time_ns) / 1000.0}};
}

std::string TrafficText(const sim::SpiTraffic& traffic) {
  return fmt::format("{} commands, {} bytes on the bus, {:.3f} us", traffic.commands, traffic.bus_bytes,
                     static_cast<double>(traffic.time_ns) / 1000.0);
}

}  // namespace

ReportSection SpiTrafficSection(const sim::SpiTraffic& used, const std::optional<sim::SpiTraffic>& least) {
  Json value = TrafficJson(used);
  // The key is present even when no minimum is known, with null as its value, while the text form
  // leaves the line out.
  value["minimum"] = least ? TrafficJson(*least) : Json(nullptr);
  std::string text = "SPI traffic: " + TrafficText(used) + "\n";
  if (least) text += "  the least it needs: " + TrafficText(*least) + "\n";
  return {"spi_traffic", std::move(value), std::move(text)};
}

}  // namespace lvdsdxe::tool
