/*
 * Draws a boot as SVG text in two stages. Lanes turns the logs of the result into lanes of spans
 * and marks in absolute simulated time, and Panel maps those lanes to pixels for one window of
 * time, leaving out or cutting what lies outside. BootTimelineSvg builds the lanes once and draws
 * them twice, for the whole boot and for the part up to the first store read. It also computes the
 * height of a panel, which has to agree with the offsets Panel uses.
 */
#include "tools/boot/Timeline.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "tools/common/Report.h"

namespace lvdsdxe::tool {
namespace {

// Times are absolute, on the same clock as result.started_ns; Panel subtracts the start of its
// window. Start and end may be equal, and Panel still draws such a span one pixel wide.
struct Span {
  std::string label;
  uint64_t start_ns;
  uint64_t end_ns;
};

struct Mark {
  uint64_t time_ns;
  std::string title;  // shown when pointing at it
};

// The colour is not owned, so it has to point at text that outlives the lane, as the literals in
// Lanes do. Marks are drawn after the spans and so lie on top of them.
struct Lane {
  std::string name;
  const char* colour;
  std::vector<Span> spans;
  std::vector<Mark> marks;
};

// Sizes are in pixels. The plotted width is 1200 - 170 - 20 = 1010; the right margin of 20 is
// written out in Panel at the scale, the lane background and the unit label, which have to change
// together.
constexpr int kWidth = 1200;
constexpr int kLabelWidth = 170;
constexpr int kLaneHeight = 26;
constexpr int kPanelGap = 60;
constexpr int kTop = 10;

// Makes text fit for element content and double-quoted attributes. Each input character is looked
// at once and the output is built apart, so the ampersands added here are not escaped again.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The second test takes in calls that only name the protocol's GUID in their arguments, so looking
// the protocol up counts as part of the snapshot.
bool IsPcdCall(const sim::ServiceCall& call) {
  return call.member.starts_with("PCD_PROTOCOL") || call.arguments.find("PcdProtocolGuid") != std::string::npos;
}

// The start-up steps as the log shows them: the PCD snapshot's calls, the boot-script buffers'
// allocations, the SPI flash library's commands, then the driver's own entry up to the return.
std::vector<Span> StartupSteps(const sim::BootResult& result) {
  std::vector<Span> steps;
  // Adds one span from the start of the first matching call to the end of the last, whatever other
  // calls lie between, or nothing when no call matches. The end is overwritten at each match,
  // which relies on the log being in time order.
  const auto span_of = [&](const char* label, auto matches) {
    std::optional<Span> span;
    for (const auto& call : result.service_calls) {
      if (!matches(call)) continue;
      if (!span) span = Span{label, call.time_ns, call.time_ns};
      // The log's own cost per call is added to the duration. Matching calls at 1000 and 5000 ns,
      // the last taking 200 ns, give a span from 1000 to 5200 ns plus kCallCostNs.
      span->end_ns = call.time_ns + call.duration_ns + sim::CallLog::kCallCostNs;
    }
    if (span) steps.push_back(*span);
  };
  span_of("PCD snapshot", IsPcdCall);
  span_of("boot-script buffers", [](const sim::ServiceCall& call) {
    return call.member == "AllocatePool" && call.arguments.starts_with("EfiRuntimeServicesData");
  });
  // The SPI step starts where the last step found above ends, or at the start of the boot when
  // neither was found.
  const uint64_t after = steps.empty() ? result.started_ns : steps.back().end_ns;
  // The library's own commands: the flash service's come later, from the store update.
  uint64_t spi_end = after;
  bool library_commands = false;
  for (const auto& command : result.spi_commands) {
    if (command.path == sim::SpiPath::kFlashService) continue;
    // Starting from `after` and taking the maximum keeps the end from falling before the start,
    // even if a command was logged earlier.
    spi_end = std::max(spi_end, command.time_ns);
    library_commands = true;
  }
  // With no library command the step is left out, spi_end still equals `after`, and the driver
  // entry follows straight on.
  if (library_commands) steps.push_back({"SPI flash start-up", after, spi_end});
  steps.push_back({"driver entry", spi_end, result.finished_ns});
  return steps;
}

// The order of the returned lanes is their order from top to bottom in both panels.
std::vector<Lane> Lanes(const sim::BootResult& result) {
  Lane steps{"start-up steps", "#4e79a7", StartupSteps(result), {}};
  Lane spi{"SPI commands", "#e15759", {}, {}};
  for (const auto& command : result.spi_commands) {
    spi.marks.push_back({command.time_ns, fmt::format("SPI {:02X}, {} bytes sent{}", command.opcode, command.sent.size(),
                                                      command.path == sim::SpiPath::kFlashService ? " by the flash service" : "")});
  }
  Lane cmos{"CMOS writes", "#59a14f", {}, {}};
  for (const auto& access : result.cmos_accesses) {
    // Reads are left out, so this lane shows only what changed the CMOS.
    if (access.write) cmos.marks.push_back({access.time_ns, fmt::format("CMOS [0x{:02X}] := 0x{:02X}", access.index, access.value)});
  }
  Lane store{"NVRAM store", "#f28e2b", {}, {}};
  Lane calls{"service calls", "#76b7b2", {}, {}};
  for (const auto& call : result.service_calls) {
    // Store calls appear twice: as a span here, where their duration shows, and as a mark among
    // all service calls. The result is not looked at, so a failed write-back gets a span too, and
    // only the mark's title tells the outcome.
    if (call.member == "FLASH_SERVICE_PROTOCOL.Read") {
      store.spans.push_back({"store read", call.time_ns, call.time_ns + call.duration_ns});
    } else if (call.member == "FLASH_SERVICE_PROTOCOL.WriteBack") {
      store.spans.push_back({"store write-back", call.time_ns, call.time_ns + call.duration_ns});
    }
    calls.marks.push_back({call.time_ns, fmt::format("{}({}) -> {}", call.member, call.arguments, call.result)});
  }
  return {steps, spi, cmos, store, calls};
}

// The axis step: 1, 2 or 5 times a power of ten of milliseconds, the smallest that gives at most
// ten steps over the span, so every tick falls on a round value.
struct TickStep {
  // Equals mantissa times 10^(exponent + 6): a step of 0.05 ms is 50000 ns, with mantissa 5 and
  // exponent -2.
  uint64_t ns;
  uint64_t mantissa;  // 1, 2 or 5
  int exponent;       // of ten, in milliseconds

  // Tick i's value in milliseconds, with as many decimals as the step has.
  std::string Label(uint64_t i) const {
    const uint64_t units = i * mantissa;  // in 10^exponent ms
    if (exponent >= 0) {
      uint64_t value = units;
      for (int e = 0; e < exponent; ++e) value *= 10;
      return fmt::format("{}", value);
    }
    // Whole-number arithmetic keeps the labels exact. With a step of 0.05 ms, tick 3 has 15 units
    // and a scale of 100, giving "0.15"; tick 1 has 5 units, padded with zeros to "0.05".
    uint64_t scale = 1;
    for (int e = 0; e < -exponent; ++e) scale *= 10;
    return fmt::format("{}.{:0{}}", units / scale, units % scale, -exponent);
  }
};

// Tries 1, 2 and 5 at each power of ten, from 1 ns upward, and takes the first step of which ten
// cover the span. For 34 ms, ten steps of 2 ms reach only 20 ms, while ten of 5 ms reach 50 ms, so
// the step is 5 ms. A span of zero gives 1 ns.
TickStep RoundTickStep(uint64_t span_ns) {
  uint64_t power_ns = 1;  // 10^(exponent + 6) ns
  int exponent = -6;
  for (;;) {
    for (uint64_t mantissa : {1, 2, 5}) {
      if (mantissa * power_ns * 10 >= span_ns) return {mantissa * power_ns, mantissa, exponent};
    }
    power_ns *= 10;
    ++exponent;
  }
}

// One panel: the lanes over [from, to] of simulated time, at vertical offset `top`.
std::string Panel(const std::vector<Lane>& lanes, const std::string& title, uint64_t from, uint64_t to, int top) {
  // The minimum of 1 ns avoids a division by zero for an empty window. The subtraction is
  // unsigned, so `to` must not lie before `from`.
  const double scale = static_cast<double>(kWidth - kLabelWidth - 20) / static_cast<double>(std::max<uint64_t>(to - from, 1));
  // Clamping cuts a span that runs past the window at its edge. In a window of 10 ms, one
  // millisecond is 101 pixels, so 5 ms after `from` lies at 170 + 505 = 675.
  const auto x = [&](uint64_t ns) {
    return kLabelWidth + (static_cast<double>(std::clamp(ns, from, to) - from)) * scale;
  };
  std::string svg = fmt::format("<text x=\"10\" y=\"{}\" font-weight=\"bold\">{}</text>\n", top + 14, Escape(title));
  int y = top + 24;
  for (const auto& lane : lanes) {
    svg += fmt::format("<text x=\"10\" y=\"{}\">{}</text>\n", y + 17, Escape(lane.name));
    svg += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"#f4f4f4\"/>\n", kLabelWidth, y + 2,
                       kWidth - kLabelWidth - 20, kLaneHeight - 4);
    for (const auto& span : lane.spans) {
      if (span.end_ns < from || span.start_ns > to) continue;
      const double left = x(span.start_ns);
      // A step far shorter than a pixel's worth of time still shows as one pixel.
      const double width = std::max(1.0, x(span.end_ns) - left);
      // The title gives the span's own times, not the cut ones, relative to `from`; the unsigned
      // differences need spans that start no earlier than `from`.
      svg += fmt::format(
          "<rect x=\"{:.1f}\" y=\"{}\" width=\"{:.1f}\" height=\"{}\" fill=\"{}\" opacity=\"0.8\"><title>{}: {} to {}</title></rect>\n",
          left, y + 4, width, kLaneHeight - 8, lane.colour, Escape(span.label), ReadableDuration(span.start_ns - from),
          ReadableDuration(span.end_ns - from));
      // About 8 pixels per character are allowed, so "store read" is written only on a bar wider
      // than 80 pixels; a shorter bar keeps its title alone.
      if (width > 8.0 * static_cast<double>(span.label.size())) {
        svg += fmt::format("<text x=\"{:.1f}\" y=\"{}\" fill=\"white\" font-size=\"11\">{}</text>\n", left + 3, y + 17,
                           Escape(span.label));
      }
    }
    for (const auto& mark : lane.marks) {
      // Marks outside the window are dropped rather than clamped, or they would pile up on its
      // edge.
      if (mark.time_ns < from || mark.time_ns > to) continue;
      svg += fmt::format(
          "<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1}\" y2=\"{2}\" stroke=\"{3}\"><title>{4}: {5}</title></line>\n",
          x(mark.time_ns), y + 4, y + kLaneHeight - 4, lane.colour, ReadableDuration(mark.time_ns - from), Escape(mark.title));
    }
    y += kLaneHeight;
  }
  const TickStep step = RoundTickStep(to - from);
  // RoundTickStep allows at most ten steps, so there are at most eleven ticks, counting the one at
  // zero.
  for (uint64_t i = 0; i * step.ns <= to - from; ++i) {
    const uint64_t ns = from + i * step.ns;
    svg += fmt::format("<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1}\" y2=\"{2}\" stroke=\"#999\"/>\n", x(ns), y, y + 5);
    svg += fmt::format("<text x=\"{:.1f}\" y=\"{}\" font-size=\"10\" text-anchor=\"middle\">{}</text>\n", x(ns), y + 16,
                       step.Label(i));
  }
  svg += fmt::format("<text x=\"{}\" y=\"{}\" font-size=\"10\" text-anchor=\"end\">simulated ms</text>\n", kWidth - 20,
                     y + 30);
  return svg;
}

}  // namespace

std::string BootTimelineSvg(const sim::BootResult& result) {
  const auto lanes = Lanes(result);
  // Title, lanes, tick labels and the unit label below them, with room for their descent.
  const int panel_height = 24 + static_cast<int>(lanes.size()) * kLaneHeight + 36;
  // Stays at the end of the boot when the store was never read, and the second panel then shows
  // the whole boot again.
  uint64_t zoom_end = result.finished_ns;
  for (const auto& call : result.service_calls) {
    if (call.member == "FLASH_SERVICE_PROTOCOL.Read") {
      // Goes a twentieth past the start of the first read, so that the beginning of its bar is
      // visible: a read 2 ms into the boot ends the window at 2.1 ms.
      zoom_end = call.time_ns + (call.time_ns - result.started_ns) / 20;
      break;
    }
  }
  std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" font-family=\"sans-serif\" "
      "font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n",
      kWidth, kTop + 2 * panel_height + kPanelGap);
  svg += Panel(lanes, "LvdsDxe boot: " + ReadableDuration(result.finished_ns - result.started_ns) + " of simulated time",
               result.started_ns, result.finished_ns, kTop);
  svg += Panel(lanes, "Up to the store read: the first " + ReadableDuration(zoom_end - result.started_ns),
               result.started_ns, zoom_end, kTop + panel_height + kPanelGap);
  svg += "</svg>\n";
  return svg;
}

}  // namespace lvdsdxe::tool
