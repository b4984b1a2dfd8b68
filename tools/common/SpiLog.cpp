/*
 * Folds a stream of SPI commands into log lines and renders each line as text or JSON. Take either
 * extends the open wait or closes it and emits the new command, so lines leave in the order the
 * commands came. Flush closes a wait at the end of the stream, and the renderers tell a wait from
 * a plain command by a nonzero `reads`.
 */
#include "tools/common/SpiLog.h"

#include <fmt/format.h>

#include "sim/spi/SpiOpcodes.h"
#include "tools/common/Codecs.h"
#include "tools/common/FirmwareSections.h"
#include "tools/common/Report.h"

namespace lvdsdxe::tool {
namespace {

// A status register 1 read that shows a write in progress.
bool BusyPoll(const sim::SpiCommandView& command) {
  return command.opcode == sim::spi_opcode::kReadStatus && command.sent.empty() && !command.received.empty() &&
         (command.received.front() & sim::spi_opcode::kBusy) != 0;
}

// 32 bytes are shown whole; 33 become the first 32 followed by "...".
std::string Shown(const std::vector<uint8_t>& bytes) {
  constexpr size_t kShownBytes = 32;  // a page program's data is cut, the JSON form has it whole
  const std::string hex = HexString(std::span(bytes).first(std::min(bytes.size(), kShownBytes)));
  return bytes.size() > kShownBytes ? hex + "..." : hex;
}

}  // namespace

void SpiLogFolder::Take(const sim::SpiCommandView& command) {
  if (BusyPoll(command)) {
    // The status byte must match as well, because the line shows one value for the whole run.
    // Reads of 03, 03, 03, 00 give one wait of three reads, then an ordinary command that received
    // 00.
    if (wait_.reads > 0 && wait_.path == command.path && wait_.received.front() == command.received.front()) {
      ++wait_.reads;
      wait_.last_ns = command.time_ns;
      return;
    }
    Flush();
    wait_ = {command.time_ns, command.path, command.opcode, {}, {command.received.front()}, 1, command.time_ns};
    return;
  }
  Flush();
  emit_({command.time_ns, command.path, command.opcode, {command.sent.begin(), command.sent.end()},
         {command.received.begin(), command.received.end()}});
}

// Harmless when no wait is open, so Take and the destructor call it without checking.
void SpiLogFolder::Flush() {
  if (wait_.reads == 0) return;
  // A single busy read is an ordinary command.
  if (wait_.reads == 1) wait_.reads = 0;
  emit_(wait_);
  wait_ = {};
}

std::string SpiLogText(const SpiLogLine& line, uint64_t started_ns) {
  // `started_ns` must not be later than the line's time: the difference is unsigned and would
  // wrap.
  std::string text = fmt::format("  {:>12.3f} µs  {:02X}", Microseconds(line.time_ns - started_ns), line.opcode);
  if (line.reads > 0) {
    text += fmt::format("  {} status reads, busy (0x{:02X}), {}", line.reads, line.received.front(),
                        ReadableDuration(line.last_ns - line.time_ns));
  } else {
    if (!line.sent.empty()) text += "  sent " + Shown(line.sent);
    if (!line.received.empty()) text += "  received " + Shown(line.received);
  }
  if (line.path == sim::SpiPath::kPspMailbox) text += "  (PSP mailbox)";
  if (line.path == sim::SpiPath::kFlashService) text += "  (flash service)";
  return text + "\n";
}

Json SpiLogJson(const SpiLogLine& line, uint64_t started_ns) {
  Json json = {{"time_us", Microseconds(line.time_ns - started_ns)},
               {"path", sim::SpiPathName(line.path)},
               {"opcode", HexText(line.opcode, 2)}};
  if (line.reads > 0) {
    json["status"] = HexText(line.received.front(), 2);
    json["reads"] = line.reads;
    json["busy_us"] = Microseconds(line.last_ns - line.time_ns);
  } else {
    json["sent"] = HexString(line.sent);
    json["received"] = HexString(line.received);
  }
  return json;
}

ReportSection SpiLogSection(const sim::SpiCommandLog& log, uint64_t started_ns) {
  ReportSection section{"spi_commands", Json::array(), "SPI log\n"};
  {
    // The inner block ends the folder's life before the return, so its destructor still adds a
    // trailing wait to `section`.
    SpiLogFolder folder([&](const SpiLogLine& line) {
      section.value.push_back(SpiLogJson(line, started_ns));
      section.text += SpiLogText(line, started_ns);
    });
    for (const sim::SpiCommand& c : log) folder.Take({c.time_ns, c.path, c.opcode, c.sent, c.received});
  }
  return section;
}

}  // namespace lvdsdxe::tool
