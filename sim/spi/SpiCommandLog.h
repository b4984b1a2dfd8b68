// The commands that reached the flash part, whichever path carried them: counted always, and
// passed one by one to a sink when one listens, so nothing grows with the length of a run
// unless a listener keeps it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace lvdsdxe::sim {

// Who carried the command: the firmware through the FCH SPI controller or the PSP mailbox, or the
// platform's flash service driver.
enum class SpiPath : uint8_t { kController, kPspMailbox, kFlashService };

// "controller", "psp", "flash service".
inline const char* SpiPathName(SpiPath path) {
  return path == SpiPath::kController ? "controller" : path == SpiPath::kPspMailbox ? "psp" : "flash service";
}

// One command as the part takes it; the bytes are the part's and live only during the call.
struct SpiCommandView {
  uint64_t time_ns;  // virtual time at which the part took the command
  SpiPath path;
  uint8_t opcode;
  std::span<const uint8_t> sent;      // the bytes after the opcode: address, then data
  std::span<const uint8_t> received;  // the bytes clocked in after the sent ones
  bool busy = false;                  // the part was still busy with a write when it took it
};

struct SpiCommand {
  uint64_t time_ns;
  SpiPath path;
  uint8_t opcode;
  std::vector<uint8_t> sent;
  std::vector<uint8_t> received;
};

using SpiCommandLog = std::vector<SpiCommand>;

// Every command since the part was made.
struct SpiCommandCounts {
  uint64_t commands = 0;
  uint64_t bus_bytes = 0;  // opcodes, address and data bytes sent, and bytes clocked back
  std::array<uint64_t, 256> by_opcode{};

  void Add(const SpiCommandView& command) {
    ++commands;
    bus_bytes += 1 + command.sent.size() + command.received.size();
    ++by_opcode[command.opcode];
  }
  // What was counted since `earlier`, a copy of these counts.
  SpiCommandCounts Since(const SpiCommandCounts& earlier) const {
    SpiCommandCounts diff{commands - earlier.commands, bus_bytes - earlier.bus_bytes};
    for (size_t i = 0; i < by_opcode.size(); ++i) diff.by_opcode[i] = by_opcode[i] - earlier.by_opcode[i];
    return diff;
  }
};

class SpiCommandSink {
 public:
  virtual ~SpiCommandSink() = default;
  virtual void Take(const SpiCommandView& command) = 0;
};

// A sink that keeps every command, for runs short enough to hold whole.
class SpiCommandRecorder final : public SpiCommandSink {
 public:
  void Take(const SpiCommandView& c) override {
    log_.push_back({c.time_ns, c.path, c.opcode, {c.sent.begin(), c.sent.end()}, {c.received.begin(), c.received.end()}});
  }
  const SpiCommandLog& log() const { return log_; }
  SpiCommandLog TakeLog() { return std::exchange(log_, {}); }
  void Clear() { log_.clear(); }

 private:
  SpiCommandLog log_;
};

}  // namespace lvdsdxe::sim
