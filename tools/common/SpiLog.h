// The SPI log of `--log spi`: every command the part takes, in order, with the part's busy
// polls folded, so a whole-chip operation gives one line per wait instead of one per poll. The
// folder is a command sink, so a long operation streams its log instead of keeping it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/spi/SpiCommandLog.h"
#include "tools/common/Report.h"

namespace lvdsdxe::tool {

// One line of the log: a command, or a wait, which is a run of status reads that all found the
// part busy (`reads` of them, the last at `last_ns`).
struct SpiLogLine {
  uint64_t time_ns;
  sim::SpiPath path;
  uint8_t opcode;
  std::vector<uint8_t> sent;
  std::vector<uint8_t> received;
  uint64_t reads = 0;  // 0: a single command, not a wait
  uint64_t last_ns = 0;
};

class SpiLogFolder final : public sim::SpiCommandSink {
 public:
  using Emit = std::function<void(const SpiLogLine&)>;
  explicit SpiLogFolder(Emit emit) : emit_(std::move(emit)) {}
  ~SpiLogFolder() override { Flush(); }

  void Take(const sim::SpiCommandView& command) override;
  // Emits the wait still open; the log is complete after it.
  void Flush();

 private:
  Emit emit_;
  SpiLogLine wait_{};  // the open wait, when wait_.reads > 0
};

// Times are shown from `started_ns`.
std::string SpiLogText(const SpiLogLine& line, uint64_t started_ns);
Json SpiLogJson(const SpiLogLine& line, uint64_t started_ns);

// `spi_commands`: a kept log, folded: an array of SpiLogJson, and the lines.
ReportSection SpiLogSection(const sim::SpiCommandLog& log, uint64_t started_ns);

}  // namespace lvdsdxe::tool
