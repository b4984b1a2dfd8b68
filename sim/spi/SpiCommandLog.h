// The commands that reached the flash part, whichever path carried them: counted always, and
// passed one by one to a sink when one listens, so nothing grows with the length of a run
// unless a listener keeps it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Storage that read commands fill and that nothing writes again while anyone else holds it: a
// log keeps views of such bytes rather than copies (see FixedBuffers).
using SpiFixedStorage = std::shared_ptr<const uint8_t[]>;

// One command as the part takes it; the bytes live only during the call, unless
// `received_storage` holds the received ones.
struct SpiCommandView {
  uint64_t time_ns;  // virtual time at which the part took the command
  SpiPath path;
  uint8_t opcode;
  std::span<const uint8_t> sent;      // the bytes after the opcode: address, then data
  std::span<const uint8_t> received;  // the bytes clocked in after the sent ones
  bool busy = false;                  // the part was still busy with a write when it took it
  const SpiFixedStorage* received_storage = nullptr;  // holds `received` as it is now, or none
};

// Bytes of a logged command: a view of the storage its log holds, valid as long as the log or
// a copy of it lives.
class SpiBytes {
 public:
  using value_type = uint8_t;
  using const_iterator = const uint8_t*;
  using iterator = const_iterator;

  SpiBytes() = default;
  SpiBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  uint8_t operator[](size_t i) const { return data_[i]; }
  uint8_t front() const { return data_[0]; }
  uint8_t back() const { return data_[size_ - 1]; }
  operator std::span<const uint8_t>() const { return {data_, size_}; }

  friend bool operator==(const SpiBytes& a, const SpiBytes& b) { return std::ranges::equal(a, b); }
  friend bool operator==(const SpiBytes& a, std::span<const uint8_t> b) { return std::ranges::equal(a, b); }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

struct SpiCommand {
  uint64_t time_ns;
  SpiPath path;
  uint8_t opcode;
  SpiBytes sent;
  SpiBytes received;
};

// Commands in the order the part took them, with the storage of their bytes: a few blocks that
// the log (and every copy of it) shares, rather than two vectors per command. A log taken from
// a recorder never changes; copies share its entries.
class SpiCommandLog {
 public:
  using value_type = SpiCommand;
  using const_iterator = std::vector<SpiCommand>::const_iterator;
  using iterator = const_iterator;

  const_iterator begin() const { return commands().begin(); }
  const_iterator end() const { return commands().end(); }
  size_t size() const { return commands().size(); }
  bool empty() const { return commands().empty(); }
  const SpiCommand& operator[](size_t i) const { return commands()[i]; }
  const SpiCommand& front() const { return commands().front(); }
  const SpiCommand& back() const { return commands().back(); }

 private:
  friend class SpiCommandRecorder;
  struct Entries {
    std::vector<SpiCommand> commands;
    std::vector<std::shared_ptr<const uint8_t[]>> blocks;
  };
  const std::vector<SpiCommand>& commands() const {
    static const std::vector<SpiCommand> kNone;
    return entries_ != nullptr ? entries_->commands : kNone;
  }
  std::shared_ptr<Entries> entries_;
};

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

// A sink that keeps every command, for runs short enough to hold whole. The bytes go into
// blocks of storage filled one after another; bytes once kept are never written again, so a log
// taken or cleared leaves the logs handed out before as they were. Received bytes in fixed
// storage are not copied: the log holds the storage and a view of them. The entries of a log
// handed out are filled again, their capacity kept, once no copy of that log is left.
class SpiCommandRecorder final : public SpiCommandSink {
 public:
  SpiCommandRecorder() { log_.entries_ = std::make_shared<SpiCommandLog::Entries>(); }

  void Take(const SpiCommandView& c) override {
    // Filled in place: a command built aside and copied in costs more than the rest of the call.
    SpiCommand& command = log_.entries_->commands.emplace_back();
    command.time_ns = c.time_ns;
    command.path = c.path;
    command.opcode = c.opcode;
    command.sent = Keep(c.sent);
    command.received = c.received_storage != nullptr ? Hold(c.received, *c.received_storage) : Keep(c.received);
  }
  // The commands so far; a copy of it is not fixed until the recorder moves on (TakeLog, Clear).
  const SpiCommandLog& log() const { return log_; }
  SpiCommandLog TakeLog() {
    SpiCommandLog taken = log_;
    log_.entries_ = std::exchange(taken_, taken.entries_);
    Restart();
    return taken;
  }
  void Clear() {
    // The log handed out last lets go of its bytes (and the buffers they are views of) as soon
    // as no one else holds it.
    if (taken_.use_count() == 1) Empty(*taken_);
    Restart();
  }

 private:
  static constexpr size_t kBlockSize = 64 << 10;

  // Empties the log being filled: its own entries again when no one else holds them.
  void Restart() {
    if (log_.entries_.use_count() != 1) log_.entries_ = std::make_shared<SpiCommandLog::Entries>();
    Empty(*log_.entries_);
    // The block still being filled is held by every log that has bytes in it.
    if (block_ != nullptr) log_.entries_->blocks.push_back(block_);
  }
  static void Empty(SpiCommandLog::Entries& entries) {
    entries.commands.clear();
    entries.blocks.clear();
  }

  SpiBytes Keep(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {};
    if (block_size_ - block_used_ < bytes.size()) {
      block_size_ = std::max(kBlockSize, bytes.size());
      block_ = std::make_shared_for_overwrite<uint8_t[]>(block_size_);
      block_used_ = 0;
      log_.entries_->blocks.push_back(block_);
    }
    uint8_t* at = block_.get() + block_used_;
    std::memcpy(at, bytes.data(), bytes.size());
    block_used_ += bytes.size();
    return {at, bytes.size()};
  }

  SpiBytes Hold(std::span<const uint8_t> bytes, const SpiFixedStorage& storage) {
    auto& blocks = log_.entries_->blocks;
    if (blocks.empty() || blocks.back() != storage) blocks.push_back(storage);
    return {bytes.data(), bytes.size()};
  }

  SpiCommandLog log_;
  std::shared_ptr<SpiCommandLog::Entries> taken_;  // the entries of the log taken last
  std::shared_ptr<uint8_t[]> block_;
  size_t block_size_ = 0;
  size_t block_used_ = 0;
};

}  // namespace lvdsdxe::sim
