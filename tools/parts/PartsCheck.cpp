#include "tools/parts/PartsCheck.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "sim/Board.h"
#include "sim/FirmwareImage.h"
#include "sim/MachineFault.h"
#include "sim/spi/SpiOpcodes.h"
#include "sim/uefi/CallLog.h"
#include "tools/flash/FlashClient.h"

namespace lvdsdxe::tool {
namespace {

constexpr uint32_t KiB = 1024;
constexpr uint32_t MiB = 1024 * KiB;
// The part's commands reach 16 MiB with 3 address bytes; above it the addressing matters.
constexpr uint32_t kThreeByteReach = 16 * MiB;
constexpr uint32_t kProgramLength = 256;  // programmed and read back in each place: one page
// Long enough for any write of any datasheet to have ended.
constexpr uint64_t kLongestWriteNs = 1'000'000'000'000;

// What differs from the main board. The main board uses the controller path with typical
// times on the part as it powers up; a failure there fails the part, a failure elsewhere is a
// limit.
// Each checks data only where that can differ from the main board: the unprotect is proved
// over the whole part by the part itself, so one place shows that writes then succeed; the
// command path and the addressing matter across 16 MiB; how long a write takes does not depend
// on where it is.
struct Condition {
  const char* name;
  bool psp = false;
  bool rom3 = false;
  bool fully_protected = false;
  bool maximum_times = false;  // every write takes its datasheet maximum
  bool across_16mib = true;    // data checked across 16 MiB (on larger parts)
  bool at_end = true;          // and at the part's end
};

constexpr Condition kMainBoard{""};
constexpr Condition kOtherConditions[] = {
    {.name = "fully protected", .fully_protected = true, .across_16mib = false, .at_end = false},
    {.name = "PSP mailbox", .psp = true, .at_end = false},
    {.name = "maximum times", .maximum_times = true, .across_16mib = false, .at_end = false},
    {.name = "ROM3 window", .rom3 = true},
};

struct Finding {
  std::string reason;
  std::string detail;
  bool lost_data = false;
};

std::string Hex(uint64_t value) { return fmt::format("0x{:X}", value); }
std::string Range(uint64_t first, uint64_t length) { return fmt::format("0x{:X}-0x{:X}", first, first + length - 1); }
std::string Size(uint64_t bytes) {
  return bytes >= MiB && bytes % MiB == 0 ? fmt::format("{} MiB", bytes / MiB) : fmt::format("{} KiB", bytes / KiB);
}

// Bytes that are not 0xFF, different for erasing and for programming, and varying with the offset.
uint8_t Before(uint64_t offset) { return static_cast<uint8_t>((offset ^ offset >> 8 ^ 0x5A) & 0x7F); }
uint8_t Programmed(uint64_t offset) { return static_cast<uint8_t>(0x80 | ((offset * 7 + (offset >> 9)) & 0x7E)); }

// The board of the checks: the default board with the part and a PSP mailbox record, which the
// library uses only when a client hands it over; with the ROM3 window when asked for.
sim::BoardConfig BoardFor(const sim::FlashPartDatasheet& part, bool rom3) {
  sim::BoardConfig config = sim::DefaultBoardConfig();
  config.spi.custom_part = part;
  config.spi.psp = sim::PspMailboxConfig{};
  if (rom3) config.spi.controller.registers[0x50] = 1;
  return config;
}

// The part as a condition powers it up: as it leaves the factory, or with every block-protect
// bit set.
sim::FlashPartPowerUp PowerUpFor(const sim::FlashPartDatasheet& part, const Condition& condition) {
  const uint16_t status = condition.fully_protected ? part.protect.bits | part.protect.bottom_bit : part.power_up_status;
  return {.status = static_cast<uint8_t>(status)};
}

// What the part saw of one operation, kept small: enough to tell why it went wrong.
class CommandWatch final : public sim::SpiCommandSink {
 public:
  struct Seen {
    uint64_t time_ns;
    uint8_t opcode;
    bool busy;
    std::optional<uint8_t> received;  // the first byte clocked back
  };
  void Take(const sim::SpiCommandView& c) override {
    seen_.push_back({c.time_ns, c.opcode, c.busy, c.received.empty() ? std::nullopt : std::optional<uint8_t>(c.received[0])});
  }
  const std::vector<Seen>& seen() const { return seen_; }
  void Clear() { seen_.clear(); }

 private:
  std::vector<Seen> seen_;
};

// One condition's board, with the checks run on it in order.
class ConditionRun {
 public:
  // Powers the board's part up as the condition has it; Start loads a fresh image.
  ConditionRun(sim::Board& board, const sim::FlashPartDatasheet& part, const Condition& condition, PartCheck& check)
      : condition_(condition), check_(check), board_(board), part_(board.spi().part()) {
    part_.PowerCycle(PowerUpFor(part, condition));
    part_.SetWriteTiming({.times = condition.maximum_times ? sim::WriteTimes::kMaximum : sim::WriteTimes::kTypical});
    part_.SetCommandSink(&watch_);
  }
  ~ConditionRun() { part_.SetCommandSink(nullptr); }
  ConditionRun(const ConditionRun&) = delete;
  ConditionRun& operator=(const ConditionRun&) = delete;

  uint64_t now_ns() { return board_.machine().now_ns(); }

  // The library's start-up; false when no part was identified.
  bool Start() {
    try {
      client_ = std::make_unique<FlashClient>(board_);
    } catch (const std::runtime_error&) {
      return false;
    }
    // A client on a board that routes SPI commands through the PSP hands the library its
    // mailbox record; the start-up itself cleared the pointer.
    if (condition_.psp) *static_cast<void**>(board_.image().Lookup("gPspSpiMailbox")) = board_.spi().psp()->record();
    KeepContents();
    return true;
  }

  const FlashPartDescriptor& descriptor() { return *IMAGE_SYMBOL(board_.image(), gFlashPartDescriptor); }
  uint32_t sector_size() const { return client_->part().SectorSize; }
  uint64_t driver_capacity() const { return client_->capacity(); }

  // Records one step; false when it failed. The first failed step of the main board fails the
  // part, that of another condition is a limit; a step that lost data is a loss wherever it is.
  bool Record(std::string operation, std::optional<Finding> finding) {
    CheckStep step{condition_.name, std::move(operation), finding ? finding->reason : "", finding ? finding->detail : "",
                   finding && finding->lost_data};
    check_.steps.push_back(step);
    if (!finding) return true;
    if (step.lost_data) check_.losses.push_back(step);
    if (!failed_) {
      failed_ = true;
      if (condition_.name[0] == '\0') {
        check_.failure = step;
      } else if (!check_.failure) {
        check_.limits.push_back(step);
      }
    }
    // Later operations answer only for what they change themselves.
    KeepContents();
    return false;
  }

  bool CheckAddressing() {
    const unsigned part_mode = part_.four_byte_mode() ? 4 : 3;
    watch_.Clear();
    // The mode the data operations use (the firmware's ActiveAddressMode).
    const auto active_mode = reinterpret_cast<uint8_t (*)()>(board_.image().Lookup("ActiveAddressMode"));
    const unsigned driver_mode = active_mode();
    std::optional<Finding> finding;
    if (part_mode != driver_mode) {
      std::string why;
      for (const auto& seen : watch_.seen()) {
        if (!part_.Knows(seen.opcode)) {
          why = fmt::format("; its mode read {:02X} is not a command of this part, whose bus then reads {}",
                            seen.opcode, seen.received ? fmt::format("{:02X}", *seen.received) : "nothing");
          break;
        }
      }
      finding = Finding{"mode mismatch", fmt::format("the start-up leaves the part in {}-byte addressing, the operations "
                                                  "then send {}-byte addresses{}",
                                                  part_mode, driver_mode, why)};
    }
    return Record(fmt::format("addressing ({}-byte)", part_mode), finding);
  }

  bool CheckUnprotect() {
    watch_.Clear();
    client_->part().Operations.Unprotect();
    std::optional<Finding> finding = ProtectedRange(0, part_.datasheet().capacity);
    if (!finding) finding = CommandTrouble();
    // The unprotect has no range: no byte of the part may change.
    if (const auto changed = FirstDifference(0, expected_.size())) {
      const std::string bytes = fmt::format("{} changed to {:02X} where {:02X} was", Hex(*changed), part_.contents()[*changed],
                                            expected_[*changed]);
      finding = finding ? Finding{finding->reason, finding->detail + "; " + bytes} : Finding{"data difference", bytes};
      finding->lost_data = true;
    }
    return Record(condition_.fully_protected ? "unprotect" : "unprotect from power-up", finding);
  }

  // Erase, program and read back one place: `length` bytes at `first` are erased; kProgramLength
  // bytes at `program_at` inside them are programmed and read back. A place that runs past the
  // part's end (where the driver records a larger part) must fail, and change nothing.
  bool CheckData(uint64_t first, uint64_t length, uint64_t program_at) {
    const uint32_t capacity = part_.datasheet().capacity;
    uint32_t reach = sector_size();
    for (const auto& erase : part_.datasheet().erase) {
      if (erase.addressing != sim::EraseAddressing::kNone) reach = std::max(reach, erase.size);
    }
    // The neighbourhood that an erase larger than asked for would reach, filled with data first;
    // past the part's end, around where the part's address wraps to.
    const uint64_t at = first % capacity;
    const uint64_t guard_first = at >= reach ? at - reach : 0;
    const uint64_t guard_end = std::min<uint64_t>(capacity, at + length + reach);
    auto contents = part_.contents();
    for (uint64_t o = guard_first; o < guard_end; ++o) expected_[o] = contents[o] = Before(o);

    watch_.Clear();
    const EraseOutcome erased = client_->Erase(first, static_cast<uint32_t>(length), false, NoProgress);
    Expect(first, std::vector<uint8_t>(length, 0xFF));
    const std::string said = EFI_ERROR(erased.status) ? fmt::format("PartEraseRange returned {}", sim::StatusName(erased.status)) : "";
    if (!Record(fmt::format("erase {}", Range(first, length)), Judge(said, first, length))) return false;

    std::vector<uint8_t> data(kProgramLength);
    for (uint32_t i = 0; i < kProgramLength; ++i) data[i] = Programmed(program_at + i);
    watch_.Clear();  // a failed program answers for its own commands, not the erase's before it
    const ProgramOutcome programmed = client_->Program(program_at, data, false, NoProgress);
    Expect(program_at, data);
    const std::string refused =
        programmed.ok ? "" : fmt::format("PartProgram returned FALSE at {}", Hex(program_at + programmed.programmed));
    if (!Record(fmt::format("program {}", Range(program_at, kProgramLength)), Judge(refused, program_at, kProgramLength))) {
      return false;
    }

    watch_.Clear();
    const ReadOutcome read = client_->Read(program_at, kProgramLength, false, NoProgress);
    std::optional<Finding> finding;
    const auto differs = std::ranges::mismatch(read.data, data);
    if (read.unread != 0) {
      finding = Finding{"read-back difference", fmt::format("PartRead left {} bytes unread", read.unread)};
    } else if (differs.in1 != read.data.end()) {
      // A read that reports every byte read hands its caller bytes the part does not hold.
      const uint64_t where = program_at + static_cast<uint64_t>(differs.in1 - read.data.begin());
      finding = CommandTrouble();
      const std::string returned = fmt::format("PartRead returned {:02X} at {}, where the part holds {:02X}", *differs.in1,
                                               Hex(where), *differs.in2);
      finding = finding ? Finding{finding->reason, finding->detail + "; " + returned} : Finding{"read-back difference", returned};
      finding->lost_data = true;
    }
    return Record(fmt::format("read back {}", Range(program_at, kProgramLength)), finding);
  }

 private:
  // The part's contents (every die) as they are now: what later operations must keep outside
  // their ranges.
  void KeepContents() {
    const auto contents = part_.contents();
    expected_.assign(contents.begin(), contents.end());
  }

  // What an operation on `bytes` at `first` asks the part to hold, as far as the part reaches.
  void Expect(uint64_t first, std::span<const uint8_t> bytes) {
    const uint64_t capacity = part_.datasheet().capacity;
    for (uint64_t i = 0; i < bytes.size() && first + i < capacity; ++i) expected_[first + i] = bytes[i];
  }

  // The first byte of [first, end) that differs from what is expected there.
  std::optional<uint64_t> FirstDifference(uint64_t first, uint64_t end) const {
    const auto contents = part_.contents();
    const auto from = contents.begin() + static_cast<ptrdiff_t>(first);
    const auto to = contents.begin() + static_cast<ptrdiff_t>(end);
    const auto differs = std::mismatch(from, to, expected_.begin() + static_cast<ptrdiff_t>(first));
    if (differs.first == to) return std::nullopt;
    return static_cast<uint64_t>(differs.first - contents.begin());
  }

  // Protected bytes of the range as the part's status register (SST 26VF: its block protection
  // register) has them now.
  std::optional<Finding> ProtectedRange(uint64_t first, uint64_t length) const {
    std::optional<uint64_t> start, end;
    // Both ends of every 4 KiB: protection comes in whole sectors of at least that size.
    for (uint64_t o = first; o < first + length; o += 4 * KiB) {
      for (uint64_t probe : {o, std::min<uint64_t>(o + 4 * KiB, first + length) - 1}) {
        if (!part_.IsProtected(static_cast<uint32_t>(probe))) continue;
        if (!start) start = probe;
        end = probe;
      }
    }
    if (!start) return std::nullopt;
    const std::string where = *start == *end ? Hex(*start) : fmt::format("{}-{}", Hex(*start), Hex(*end));
    if (!part_.block_protection().empty()) {
      return Finding{"protected range", fmt::format("block protection register {:02X} write-locks {} of {}",
                                                    fmt::join(part_.block_protection(), ""), where, Range(first, length))};
    }
    return Finding{"protected range",
                   fmt::format("status register {:02X} protects {} of {}", part_.status(), where, Range(first, length))};
  }

  // What went wrong on the bus during the operation: a command the part took while still busy
  // (the driver's wait for the part ended too early), or one that the part does not have.
  std::optional<Finding> CommandTrouble() {
    const auto& log = watch_.seen();
    const auto is_poll = [&](const CommandWatch::Seen& c) {
      return c.opcode == sim::spi_opcode::kReadStatus || c.opcode == part_.datasheet().mode_register.opcode;
    };
    for (size_t i = 0; i < log.size(); ++i) {
      if (!log[i].busy || is_poll(log[i])) continue;
      size_t write = i;  // the command whose write was still running
      while (write > 0 && (is_poll(log[write - 1]) || log[write - 1].busy)) --write;
      const std::string after =
          write > 0 ? fmt::format(" {:.0f} ms after command {:02X}", static_cast<double>(log[i].time_ns - log[write - 1].time_ns) / 1e6,
                                  log[write - 1].opcode)
                    : "";
      return Finding{"wait ran out", fmt::format("the driver's wait for the part ended{} while the part was still "
                                                 "busy: it ignored the next command, {:02X}",
                                                 after, log[i].opcode)};
    }
    for (const auto& seen : log) {
      if (!part_.Knows(seen.opcode)) return Finding{"unknown opcode", fmt::format("the part has no command {:02X}", seen.opcode)};
    }
    if (part_.busy()) {
      board_.machine().Advance(kLongestWriteNs);
      if (part_.busy()) {
        return Finding{"status register", fmt::format("status register {:02X}: write in progress never clears", part_.status())};
      }
      return Finding{"wait ran out", "the operation returned while the part was still busy"};
    }
    return std::nullopt;
  }

  // Judges an operation on [first, first + length) by the whole part (every die): the range
  // must hold what was asked for, and nothing outside it may have changed. An operation that
  // reports success while the range does not hold it, or that changes bytes outside the range,
  // lost data; a range past the part's end cannot hold anything.
  std::optional<Finding> Judge(const std::string& driver_said, uint64_t first, uint64_t length) {
    const auto contents = part_.contents();
    const uint64_t capacity = part_.datasheet().capacity;
    const uint64_t begin = std::min(first, capacity);
    const uint64_t end = std::min(first + length, capacity);
    const std::optional<uint64_t> inside = FirstDifference(begin, end);
    std::optional<uint64_t> outside = FirstDifference(0, begin);
    if (!outside) outside = FirstDifference(end, contents.size());
    const bool success = driver_said.empty();
    const bool past_end = end < first + length;
    if (success && !past_end && !inside && !outside) return std::nullopt;

    std::string found_bytes;  // what the part holds, where that differs from what was asked for
    if (past_end) found_bytes = fmt::format("the range runs past the part's end at {}", Hex(capacity));
    for (const auto& [at, how] : {std::pair{inside, "holds"}, std::pair{outside, "outside the range changed to"}}) {
      if (!at) continue;
      found_bytes += fmt::format("{}{} {} {:02X} where {:02X} was expected", found_bytes.empty() ? "" : "; ", Hex(*at), how,
                                 contents[*at], expected_[*at]);
    }
    const std::string said = success ? "reported success" : driver_said;
    std::optional<Finding> found = end > begin ? ProtectedRange(begin, end - begin) : std::nullopt;
    if (!found) found = CommandTrouble();
    if (!found && past_end) found = Finding{"past the part's end", ""};
    if (!found) found = Finding{"data difference", ""};
    found->detail = said + (found->detail.empty() ? "" : "; " + found->detail) + (found_bytes.empty() ? "" : "; " + found_bytes);
    found->lost_data = outside.has_value() || (success && (inside || past_end));
    return found;
  }

  const Condition& condition_;
  PartCheck& check_;
  sim::Board& board_;
  sim::SpiNorPart& part_;
  CommandWatch watch_;
  std::unique_ptr<FlashClient> client_;
  std::vector<uint8_t> expected_;  // every byte of the part as the operations so far ask for
  bool failed_ = false;            // a step of this condition failed
};

// Every check of one condition in order. The main board also checks identification. A failed
// check does not end the condition: a wrong capacity, mode or protection goes on to the data
// checks, so that what it does to data shows; a failed step ends only its own place.
void RunChecks(ConditionRun& run, const sim::FlashPartDatasheet& part, const Condition& condition, PartCheck& check) {
  if (!run.Start()) {
    run.Record("identification", Finding{"not identified", "no identifier of the driver knows this part"});
    return;
  }
  if (condition.name[0] == '\0') {
    const FlashPartDescriptor& descriptor = run.descriptor();
    const uint32_t driver_capacity = descriptor.Capacity;  // a packed member
    check.driver_name = descriptor.Part.Name != nullptr ? descriptor.Part.Name : "";
    check.driver_capacity = driver_capacity;
    std::optional<Finding> mismatch;
    if (driver_capacity != part.capacity) {
      mismatch = Finding{"capacity mismatch", fmt::format("the driver records {}, the part has {}: erases and programs past "
                                                       "the real end wrap to its start",
                                                       Size(driver_capacity), Size(part.capacity))};
    }
    run.Record(fmt::format("identification \"{}\", {}", *check.driver_name, Size(driver_capacity)), mismatch);
  }
  run.CheckAddressing();
  run.CheckUnprotect();

  const uint64_t unit = std::max<uint64_t>(run.sector_size(), 4 * KiB);
  const uint64_t capacity = part.capacity;
  run.CheckData(0, unit, 0);
  if (condition.across_16mib && capacity > kThreeByteReach) {
    run.CheckData(kThreeByteReach - unit, 2 * unit, kThreeByteReach - kProgramLength / 2);
  }
  // The end as the driver has it: past the part's, where the driver records a larger part.
  const uint64_t end = std::max(capacity, run.driver_capacity());
  if (condition.at_end) run.CheckData(end - unit, unit, end - kProgramLength);
}

// Whether the board of the checks cannot be built with the part because its main NVRAM store,
// which holds the board's setup record, lies outside the part.
bool TooSmallForTheStore(const sim::FlashPartDatasheet& part) {
  sim::BoardConfig config = BoardFor(part, false);
  config.nvram.record.reset();
  config.nvram.patches.clear();
  sim::Board board(config);
  return board.Store(sim::NvramStore::kMain).empty();
}

void RunCondition(sim::Board& board, const sim::FlashPartDatasheet& part, const Condition& condition, PartCheck& check) {
  ConditionRun run(board, part, condition, check);
  const uint64_t started_ns = run.now_ns();
  try {
    RunChecks(run, part, condition, check);
  } catch (const sim::MachineFault& fault) {
    run.Record("the simulated board", Finding{"machine fault", fault.what()});
  }
  check.simulated_ns += run.now_ns() - started_ns;
}

Json StepJson(const CheckStep& step) {
  return {{"condition", step.condition.empty() ? Json(nullptr) : Json(step.condition)},
          {"operation", step.operation},
          {"reason", step.reason.empty() ? Json(nullptr) : Json(step.reason)},
          {"detail", step.detail},
          {"lost_data", step.lost_data}};
}

CheckStep StepFromJson(const Json& json) {
  const auto text = [&](const char* key) { return json[key].is_null() ? std::string() : json[key].get<std::string>(); };
  return {text("condition"), text("operation"), text("reason"), text("detail"), json["lost_data"].get<bool>()};
}

// One worker: checks every `jobs`-th part from `first` and writes their JSON, one per line.
void CheckShare(std::span<const sim::FlashPartDatasheet> parts, size_t first, size_t jobs, std::FILE* out) {
  for (size_t i = first; i < parts.size(); i += jobs) {
    const std::string line = PartCheckJson(CheckPart(parts[i])).dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  std::fflush(out);
}

}  // namespace

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kWorks: return "works";
    case Verdict::kWorksWithLimits: return "works with limits";
    case Verdict::kTooSmall: return "too small for the store";
    case Verdict::kFails: return "fails";
    case Verdict::kLosesData: return "loses data";
  }
  return "";
}

std::string StepText(const CheckStep& step) {
  return fmt::format("{}{}: {}: {}", step.condition.empty() ? "" : step.condition + ", ", step.operation, step.reason,
                     step.detail);
}

PartCheck CheckPart(const sim::FlashPartDatasheet& part) {
  PartCheck check;
  check.part = part.name;
  check.jedec_id = fmt::format("{:02X}", fmt::join(part.jedec_id, ""));
  check.capacity = part.capacity;
  {
    // One board serves every condition but the ROM3 window: each powers the part up afresh and
    // loads a fresh image. (Only one image is loaded at a time, so the board goes first.)
    std::unique_ptr<sim::Board> board;
    try {
      board = std::make_unique<sim::Board>(BoardFor(part, false));
    } catch (const std::invalid_argument&) {
      if (!TooSmallForTheStore(part)) throw;
      check.failure = CheckStep{"", "the board's NVRAM store", "part too small",
                                fmt::format("the main store ({} at {}) does not fit in a part of {}", Size(sim::kNvramStoreSize),
                                            Hex(sim::StoreAddress(sim::NvramStore::kMain)), Size(part.capacity))};
      check.steps.push_back(*check.failure);
      check.verdict = Verdict::kTooSmall;
      return check;
    }
    RunCondition(*board, part, kMainBoard, check);
    // Every condition runs, also for a part that fails: a lie may show under any of them.
    for (const Condition& condition : kOtherConditions) {
      if (!condition.rom3 && check.driver_name) RunCondition(*board, part, condition, check);
    }
  }
  // The ROM3 window changes the addressing of parts above 16 MiB only.
  if (part.capacity > kThreeByteReach && check.driver_name) {
    sim::Board board(BoardFor(part, true));
    for (const Condition& condition : kOtherConditions) {
      if (condition.rom3) RunCondition(board, part, condition, check);
    }
  }
  check.verdict = !check.losses.empty() ? Verdict::kLosesData
                  : check.failure       ? Verdict::kFails
                  : check.limits.empty() ? Verdict::kWorks
                                         : Verdict::kWorksWithLimits;
  return check;
}

Json PartCheckJson(const PartCheck& check) {
  Json limits = Json::array();
  for (const auto& step : check.limits) limits.push_back(StepJson(step));
  Json losses = Json::array();
  for (const auto& step : check.losses) losses.push_back(StepJson(step));
  Json steps = Json::array();
  for (const auto& step : check.steps) steps.push_back(StepJson(step));
  return {{"part", check.part},
          {"jedec_id", check.jedec_id},
          {"capacity", check.capacity},
          {"driver_name", check.driver_name ? Json(*check.driver_name) : Json(nullptr)},
          {"driver_capacity", check.driver_capacity},
          {"verdict", VerdictName(check.verdict)},
          {"failure", check.failure ? StepJson(*check.failure) : Json(nullptr)},
          {"limits", limits},
          {"losses", losses},
          {"steps", steps},
          {"simulated_us", static_cast<double>(check.simulated_ns) / 1000.0}};
}

PartCheck PartCheckFromJson(const Json& json) {
  PartCheck check;
  check.part = json["part"];
  check.jedec_id = json["jedec_id"];
  check.capacity = json["capacity"];
  if (!json["driver_name"].is_null()) check.driver_name = json["driver_name"].get<std::string>();
  check.driver_capacity = json["driver_capacity"];
  for (Verdict verdict : kVerdicts) {
    if (json["verdict"] == VerdictName(verdict)) check.verdict = verdict;
  }
  if (!json["failure"].is_null()) check.failure = StepFromJson(json["failure"]);
  for (const auto& step : json["limits"]) check.limits.push_back(StepFromJson(step));
  for (const auto& step : json["losses"]) check.losses.push_back(StepFromJson(step));
  for (const auto& step : json["steps"]) check.steps.push_back(StepFromJson(step));
  check.simulated_ns = static_cast<uint64_t>(json["simulated_us"].get<double>() * 1000.0 + 0.5);
  return check;
}

std::vector<PartCheck> CheckParts(std::span<const sim::FlashPartDatasheet> parts, unsigned jobs) {
  const size_t workers = std::clamp<size_t>(jobs, 1, std::max<size_t>(parts.size(), 1));
  std::vector<std::FILE*> outputs;
  std::vector<pid_t> pids;
  for (size_t k = 0; k < workers; ++k) {
    std::FILE* out = std::tmpfile();
    if (out == nullptr) throw std::runtime_error("the parts check could not make a temporary file for a worker");
    outputs.push_back(out);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("the parts check could not start a worker process");
    if (pid == 0) {
      int status = 0;
      try {
        CheckShare(parts, k, workers, out);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "lvdsdxe: parts check worker: %s\n", e.what());
        status = 1;
      }
      _exit(status);
    }
    pids.push_back(pid);
  }
  std::string trouble;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      trouble = WIFSIGNALED(status) ? fmt::format("a worker of the parts check ended by signal {}", WTERMSIG(status))
                                    : "a worker of the parts check failed";
    }
  }
  std::vector<PartCheck> checks(parts.size());
  for (size_t k = 0; k < workers; ++k) {
    std::rewind(outputs[k]);
    std::string text;
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, outputs[k])) > 0;) text.append(buffer, n);
    std::fclose(outputs[k]);
    size_t index = k;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, index += workers) {
      checks[index] = PartCheckFromJson(Json::parse(text.substr(start, end - start)));
    }
  }
  if (!trouble.empty()) throw std::runtime_error(trouble);
  return checks;
}

}  // namespace lvdsdxe::tool
