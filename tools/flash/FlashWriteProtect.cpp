// lvdsdxe flash wp status | disable | enable | list, flash status read | write: the part's write
// protection as a programmer clipped onto the chip sets it, through the status register(s) and
// what the part's datasheet adds to them: SRWD/SRP0 with the WP# pin, Atmel's per-sector
// protection (global protect and unprotect, the sector protection registers), SST 26VF's block
// protection register (write-locks per block, global unlock). Every change is read back; a part
// that kept another value fails the command.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "sim/spi/BlockProtectionRegister.h"
#include "sim/spi/SpiOpcodes.h"
#include "tools/common/Codecs.h"
#include "tools/common/InputError.h"
#include "tools/flash/FlashOperations.h"
#include "tools/flash/FlashProgrammer.h"
#include "tools/parts/PartDescription.h"

namespace lvdsdxe::tool {
namespace {

using sim::FlashPartDatasheet;
using sim::RangeText;
using sim::RunsText;
using sim::SpiNorRange;
using sim::SpiNorStatusWord;
namespace op = sim::spi_opcode;

// Atmel status register 1 bits 5-2 written all 0 or all 1: every sector unprotected or protected;
// mixed, the sectors stay as they are.
constexpr uint8_t kAtmelKeepSectors = op::kAtmelSomeProtected;

bool SectorProtection(const FlashPartDatasheet& part) { return part.sector_protect_unit != 0; }
bool BlockRegister(const FlashPartDatasheet& part) { return part.block_protection_register; }

// The status-word bits a status write changes.
uint16_t Writable(const FlashPartDatasheet& part) {
  return part.status_registers >= 2 ? part.status_writable : part.status_writable & 0x00FF;
}

// The protection bits of the part's layout by name, lowest block-protect bit BP0.
std::vector<std::pair<std::string, uint16_t>> BitNames(const FlashPartDatasheet& part) {
  std::vector<std::pair<std::string, uint16_t>> names;
  const sim::BlockProtect& p = part.protect;
  if (!SectorProtection(part)) {
    unsigned index = 0;
    for (unsigned bit = 0; bit < 16; ++bit) {
      if ((p.bits >> bit & 1) != 0) names.emplace_back(fmt::format("BP{}", index++), uint16_t(1u << bit));
    }
    if (p.bottom_bit != 0) names.emplace_back("TB", p.bottom_bit);
    if (p.sector_bit != 0) names.emplace_back("SEC", p.sector_bit);
    if (p.complement_bit != 0) names.emplace_back("CMP", p.complement_bit);
  }
  if (part.status_protect_bit != 0) names.emplace_back(SectorProtection(part) ? "SPRL" : "SRWD", part.status_protect_bit);
  return names;
}

// The protected runs: the block protection's one run, or the sectors read one by one.
std::vector<SpiNorRange> ProtectedRuns(sim::SpiNorHost& host, const SpiNorStatusWord& status) {
  const FlashPartDatasheet& part = host.datasheet();
  if (!SectorProtection(part)) {
    const SpiNorRange range = sim::DecodeProtection(part, status).range;
    return range.empty() ? std::vector<SpiNorRange>{} : std::vector{range};
  }
  std::vector<SpiNorRange> runs;
  for (uint64_t at = 0; at < host.capacity(); at += part.sector_protect_unit) {
    if (!host.SectorProtected(at)) continue;
    if (!runs.empty() && runs.back().first + runs.back().length == at) {
      runs.back().length += part.sector_protect_unit;
    } else {
      runs.push_back({at, part.sector_protect_unit});
    }
  }
  return runs;
}

Json RunsJson(const std::vector<SpiNorRange>& runs) {
  Json list = Json::array();
  for (const SpiNorRange& run : runs) list.push_back({{"offset", HexText(run.first, 1)}, {"length", run.length}});
  return list;
}

// The block protection register as RBPR sends it, highest byte first: "0x5555FFFF...".
std::string BlockRegisterText(const std::vector<uint8_t>& bpr) { return fmt::format("0x{:02X}", fmt::join(bpr, "")); }

std::string RegistersText(const FlashPartDatasheet& part, const SpiNorStatusWord& status) {
  std::string text = fmt::format("SR1 0x{:02X}", status.status1);
  if (status.register2) text += fmt::format(", register 2 (0x{:02X}) 0x{:02X}", part.read_register2, *status.register2);
  return text;
}

Json RegistersJson(const SpiNorStatusWord& status) {
  return {{"status1", HexText(status.status1, 2)},
          {"register2", status.register2 ? Json(HexText(*status.register2, 2)) : Json(nullptr)}};
}

// What the board's wiring and the part's datasheet make of the protection.
struct Wiring {
  bool pin_low;  // the board holds WP# low
  std::string power_up;  // what a power-up gives a part whose protection is volatile
};

Wiring WiringOf(sim::Board& board) {
  const auto& power_up = board.config().spi.power_up;
  const FlashPartDatasheet& part = board.spi().part().datasheet();
  const auto status = power_up.status.value_or(static_cast<uint8_t>(part.power_up_status));
  // Atmel sectors power up protected, unless the board's power-up status shows none.
  const bool sectors = part.sector_protect_unit != 0 && !(power_up.status && (*power_up.status & op::kAtmelSwpBits) == 0);
  return {power_up.write_protect_pin_low,
          sectors ? fmt::format("status 0x{:02X} with every sector protected", status & op::kAtmelSprl)
                  : fmt::format("status 0x{:02X}", status)};
}

// SRWD/SRP0 (Atmel: SPRL) set with WP# low: the part ignores status writes.
bool StatusLocked(const FlashPartDatasheet& part, const SpiNorStatusWord& status, const Wiring& wiring) {
  return (status.status1 & part.status_protect_bit) != 0 && wiring.pin_low;
}

std::string LockText(const FlashPartDatasheet& part, const SpiNorStatusWord& status, const Wiring& wiring) {
  const char* bit = SectorProtection(part) ? "SPRL" : "SRWD/SRP0";
  if (part.status_protect_bit == 0) return "the part has no status-register protect bit";
  if ((status.status1 & part.status_protect_bit) == 0) {
    return fmt::format("{} 0: the status register is writable (WP# {} on this board)", bit, wiring.pin_low ? "low" : "high");
  }
  return wiring.pin_low ? fmt::format("{} 1 and the board holds WP# low: the status register is locked", bit)
                        : fmt::format("{} 1, but WP# is high on this board: the status register is writable", bit);
}

// The tail of a change's line on a part whose status does not outlive a power cycle.
std::string VolatileNote(const FlashPartDatasheet& part, const Wiring& wiring) {
  if (BlockRegister(part)) {
    return "; the register is volatile: the next power-up (the next command) write-locks every block again";
  }
  if (!part.status_volatile) return "";
  return fmt::format("; the part's protection is volatile: the next power-up (the next command) gives back {}",
                     wiring.power_up);
}

// A status write and its read-back: every bit the write changes must read as written.
SpiNorStatusWord WriteAndCheck(sim::SpiNorHost& host, const SpiNorStatusWord& wanted, const Wiring& wiring) {
  const FlashPartDatasheet& part = host.datasheet();
  const SpiNorStatusWord before = host.ReadStatusWord();
  const sim::SpiNorOutcome outcome = host.WriteStatus(wanted);
  if (outcome.error == sim::SpiNorError::kWriteEnableRefused) {
    throw FlashOperationError(fmt::format("the write-enable latch stays 0 after write enable (status 0x{:02X})", outcome.status));
  }
  if (!outcome.ok()) throw FlashOperationError(fmt::format("the status write did not end (status 0x{:02X})", outcome.status));
  const SpiNorStatusWord after = host.ReadStatusWord();
  const uint16_t mask = wanted.register2 ? Writable(part) : Writable(part) & 0x00FF;
  if (((after.word() ^ wanted.word()) & mask) != 0) {
    const std::string why = StatusLocked(part, before, wiring)
                                ? " (" + LockText(part, before, wiring) + "; the board's flash.write_protect_pin_low)"
                                : "";
    throw FlashOperationError(fmt::format("the status write of {} was ignored: the part reads {}{}",
                                          RegistersText(part, wanted), RegistersText(part, after), why));
  }
  return after;
}

uint8_t ParseByte(const std::string& text, const char* what) {
  const uint64_t value = ParseNumber(text, what);
  if (value > 0xFF) throw InputError(fmt::format("{}: a register holds one byte, got {}", what, text));
  return static_cast<uint8_t>(value);
}

struct Outcome {
  Json value;
  std::string text;
};

Outcome Status(sim::SpiNorHost& host, const Wiring& wiring) {
  const FlashPartDatasheet& part = host.datasheet();
  const SpiNorStatusWord status = host.ReadStatusWord();
  Json bits = Json::object();
  std::string bits_text;
  for (const auto& [name, mask] : BitNames(part)) {
    const bool set = (status.word() & mask) != 0;
    bits[name] = set;
    bits_text += fmt::format("{}{}={}", bits_text.empty() ? "" : " ", name, set ? 1 : 0);
  }
  Json value = RegistersJson(status);
  value["name"] = "wp-status";
  value["bits"] = bits;
  value["wp_pin_low"] = wiring.pin_low;
  value["status_locked"] = StatusLocked(part, status, wiring);
  // flashrom's protection mode: SRWD/SRP0 set is its "hardware" mode, where WP# low locks.
  value["mode"] = (status.status1 & part.status_protect_bit) != 0 ? "hardware" : "disabled";
  value["volatile"] = part.status_volatile || BlockRegister(part);
  std::string text = fmt::format("status         {}\n", RegistersText(part, status));
  text += fmt::format("protect bits   {}\n", bits_text.empty() ? "none" : bits_text);
  if (BlockRegister(part)) {
    const sim::SpiNorProtection& blocks = host.Protection(0);
    value["block_protection"] = BlockRegisterText(blocks.block_protection);
    value["protected"] = RunsJson(blocks.write_locked);
    value["read_locked"] = RunsJson(blocks.read_locked);
    text += fmt::format("block register {} (0x{:02X})\n", BlockRegisterText(blocks.block_protection),
                        op::kReadBlockProtection);
    text += fmt::format("protected      {} (write-locked blocks)\n", RunsText(blocks.write_locked));
    text += fmt::format("read-locked    {}\n", RunsText(blocks.read_locked));
  } else {
    const std::vector<SpiNorRange> runs = ProtectedRuns(host, status);
    value["protected"] = RunsJson(runs);
    text += fmt::format("protected      {}{}\n", RunsText(runs), SectorProtection(part) ? " (sector protection registers)" : "");
  }
  text += fmt::format("write protect  {}\n", LockText(part, status, wiring));
  if (part.status_volatile) text += fmt::format("volatile       every power-up gives back {}\n", wiring.power_up);
  if (BlockRegister(part)) {
    text += fmt::format("volatile       every power-up (every command) write-locks every block; the programmer sends "
                        "the global unlock (0x{:02X}) before it writes\n",
                        part.global_unlock);
  }
  return {std::move(value), std::move(text)};
}

Outcome Disable(sim::SpiNorHost& host, const Wiring& wiring) {
  const FlashPartDatasheet& part = host.datasheet();
  if (BlockRegister(part)) {
    host.Unlock();
    const sim::SpiNorProtection& blocks = host.Protection(0);
    if (!blocks.write_locked.empty()) {
      throw FlashOperationError(fmt::format("after the global unlock (0x{:02X}) the block protection register reads {}, "
                                            "which still write-locks {}",
                                            part.global_unlock, BlockRegisterText(blocks.block_protection),
                                            RunsText(blocks.write_locked)));
    }
    return {{{"name", "wp-disable"}, {"block_protection", BlockRegisterText(blocks.block_protection)}, {"protected", Json::array()}},
            fmt::format("wp disable     global unlock (0x{:02X}): the block protection register reads {}, nothing "
                        "write-locked{}\n",
                        part.global_unlock, BlockRegisterText(blocks.block_protection), VolatileNote(part, wiring))};
  }
  SpiNorStatusWord status = host.ReadStatusWord();
  SpiNorStatusWord wanted = status;
  if (SectorProtection(part)) {
    // SPRL first: a status write changes the sectors only while SPRL reads 0.
    if ((status.status1 & part.status_protect_bit) != 0) WriteAndCheck(host, {0, std::nullopt}, wiring);
    wanted = {0, std::nullopt};  // bits 5-2 all 0: global unprotect
  } else {
    const uint16_t clear = sim::WritableProtectionBits(part) | (part.status_protect_bit & Writable(part));
    const uint16_t word = status.word() & ~clear;
    wanted.status1 = static_cast<uint8_t>(word);
    if (wanted.register2) wanted.register2 = static_cast<uint8_t>(word >> 8);
  }
  status = WriteAndCheck(host, wanted, wiring);
  const std::vector<SpiNorRange> runs = ProtectedRuns(host, status);
  if (!runs.empty()) {
    throw FlashOperationError(fmt::format("after the status write of {}, {} is still protected: the part's layout "
                                          "has bits the status write cannot clear",
                                          RegistersText(part, status), RunsText(runs)));
  }
  Json value = RegistersJson(status);
  value["name"] = "wp-disable";
  value["protected"] = Json::array();
  return {std::move(value), fmt::format("wp disable     {}: nothing protected, {} 0{}\n", RegistersText(part, status),
                                        SectorProtection(part) ? "SPRL" : "SRWD", VolatileNote(part, wiring))};
}

// SST 26VF: write-locks exactly the blocks the range meets (read-locks stay), and reads back.
Outcome EnableBlocks(sim::SpiNorHost& host, const SpiNorRange& wanted, const Wiring& wiring) {
  const FlashPartDatasheet& part = host.datasheet();
  const sim::SpiNorBlockProtectionChoice choice =
      sim::CoveringBlockProtection(part, host.Protection(0).block_protection, wanted);
  const sim::SpiNorOutcome outcome = host.WriteBlockProtection(choice.bpr);
  if (outcome.error == sim::SpiNorError::kWriteEnableRefused) {
    throw FlashOperationError(fmt::format("the write-enable latch stays 0 after write enable (status 0x{:02X})", outcome.status));
  }
  if (!outcome.ok()) throw FlashOperationError(fmt::format("the register write did not end (status 0x{:02X})", outcome.status));
  const sim::SpiNorProtection& blocks = host.Protection(0);
  if (blocks.block_protection != choice.bpr) {
    throw FlashOperationError(fmt::format("the block protection register write of {} was ignored: the part reads {}",
                                          BlockRegisterText(choice.bpr), BlockRegisterText(blocks.block_protection)));
  }
  Json value = {{"name", "wp-enable"}, {"block_protection", BlockRegisterText(blocks.block_protection)}};
  value["asked"] = RunsJson({wanted});
  value["protected"] = RunsJson(blocks.write_locked);
  std::string text = fmt::format("wp enable      block protection register {}: write-locked {}",
                                 BlockRegisterText(blocks.block_protection), RunsText(blocks.write_locked));
  if (choice.range != wanted) {
    text += fmt::format(" (asked {}; the blocks that cover it)", RangeText(wanted.first, wanted.length));
  }
  text += VolatileNote(part, wiring) + "\n";
  return {std::move(value), std::move(text)};
}

Outcome Enable(sim::SpiNorHost& host, const FlashOptions& options, const Wiring& wiring) {
  const FlashPartDatasheet& part = host.datasheet();
  const FlashRange asked = ParseRange(options, part.capacity, " (wp disable protects nothing)");
  const SpiNorRange wanted{asked.offset, asked.length};
  if (BlockRegister(part)) return EnableBlocks(host, wanted, wiring);
  SpiNorStatusWord status = host.ReadStatusWord();
  const uint8_t srwd = part.status_protect_bit & static_cast<uint8_t>(Writable(part));
  SpiNorRange given;
  if (SectorProtection(part)) {
    const uint32_t unit = part.sector_protect_unit;
    given = {wanted.first / unit * unit, (wanted.first + wanted.length + unit - 1) / unit * unit - wanted.first / unit * unit};
    if ((status.status1 & part.status_protect_bit) != 0) status = WriteAndCheck(host, {kAtmelKeepSectors, std::nullopt}, wiring);
    const bool all = given.length == part.capacity;
    // Global protect or unprotect, then the sectors of the range one by one.
    WriteAndCheck(host, {static_cast<uint8_t>(all ? op::kAtmelGlobalProtectBits : 0), std::nullopt}, wiring);
    for (uint64_t at = given.first; !all && at < given.first + given.length; at += unit) host.SetSectorProtection(at, true);
    status = WriteAndCheck(host, {static_cast<uint8_t>(srwd | kAtmelKeepSectors), std::nullopt}, wiring);
  } else {
    const auto choice = sim::CoveringProtection(part, status.word(), wanted);
    if (!choice) {
      std::string ranges;
      for (const auto& c : sim::ProtectionChoices(part, status.word())) {
        if (!c.range.empty()) ranges += (ranges.empty() ? "" : ", ") + RangeText(c.range.first, c.range.length);
      }
      throw InputError(fmt::format("--range: \"{}\" cannot protect {}: its protection bits express {}", part.name,
                                   RangeText(wanted.first, wanted.length), ranges.empty() ? "no range at all" : ranges));
    }
    given = choice->range;
    const auto word = static_cast<uint16_t>(choice->word | srwd);
    SpiNorStatusWord target = status;
    target.status1 = static_cast<uint8_t>(word);
    if (target.register2) target.register2 = static_cast<uint8_t>(word >> 8);
    status = WriteAndCheck(host, target, wiring);
  }
  const std::vector<SpiNorRange> runs = ProtectedRuns(host, status);
  if (runs.size() != 1 || runs[0] != given) {
    throw FlashOperationError(fmt::format("after the status write of {}, the part protects {}, not {}",
                                          RegistersText(part, status), RunsText(runs), RangeText(given.first, given.length)));
  }
  Json value = RegistersJson(status);
  value["name"] = "wp-enable";
  value["asked"] = RunsJson({wanted});
  value["protected"] = RunsJson(runs);
  std::string text = fmt::format("wp enable      {}: protected {}", RegistersText(part, status), RangeText(given.first, given.length));
  if (given != wanted) {
    text += fmt::format(" (asked {}; the nearest range the part's protection expresses that covers it)",
                        RangeText(wanted.first, wanted.length));
  }
  if (srwd != 0) text += fmt::format(", {} 1 ({})", SectorProtection(part) ? "SPRL" : "SRWD", wiring.pin_low ? "WP# low: now locked" : "locked once WP# is low");
  text += VolatileNote(part, wiring) + "\n";
  return {std::move(value), std::move(text)};
}

// The ranges `wp enable` can give, as flashrom's --wp-list lists them.
Outcome List(sim::SpiNorHost& host) {
  const FlashPartDatasheet& part = host.datasheet();
  Json value = {{"name", "wp-list"}};
  std::string text;
  if (SectorProtection(part)) {
    value["sector"] = part.sector_protect_unit;
    value["ranges"] = Json::array();
    text = fmt::format("wp list        any run of whole {} sectors (sector protection registers)\n",
                       SizeText(part.sector_protect_unit));
  } else if (BlockRegister(part)) {
    std::vector<SpiNorRange> blocks;
    for (const sim::BprBlock& block : sim::BprLayout(part)) blocks.push_back({block.first, block.length});
    value["blocks"] = RunsJson(blocks);
    value["ranges"] = Json::array();
    text = fmt::format("wp list        any run of whole blocks of the block protection register ({} blocks: the edge "
                       "blocks at each end, 64 KiB blocks between)\n",
                       blocks.size());
  } else {
    std::vector<SpiNorRange> ranges;
    for (const auto& choice : sim::ProtectionChoices(part, host.ReadStatusWord().word())) ranges.push_back(choice.range);
    value["ranges"] = RunsJson(ranges);
    // Every layout can protect nothing; a part without protection bits can do no more.
    if (std::ranges::all_of(ranges, [](const SpiNorRange& r) { return r.empty(); })) {
      text = "wp list        no range: the part's status register has no protection bits to set\n";
    } else {
      text = fmt::format("wp list        {} ranges\n", ranges.size());
      for (const SpiNorRange& r : ranges) {
        text += r.empty() ? "  nothing\n" : fmt::format("  {} ({})\n", RangeText(r.first, r.length), SizeText(r.length));
      }
    }
  }
  return {std::move(value), std::move(text)};
}

Outcome StatusRead(sim::SpiNorHost& host) {
  const SpiNorStatusWord status = host.ReadStatusWord();
  Json value = RegistersJson(status);
  value["name"] = "status-read";
  return {std::move(value), fmt::format("status read    {}\n", RegistersText(host.datasheet(), status))};
}

Outcome StatusWrite(sim::SpiNorHost& host, const FlashOptions& options, const Wiring& wiring) {
  const FlashPartDatasheet& part = host.datasheet();
  SpiNorStatusWord wanted{ParseByte(options.status[0], "SR1"), std::nullopt};
  if (options.status.size() > 1) {
    if (part.status_registers < 2) {
      throw InputError(fmt::format("SR2: \"{}\" takes one status byte; its status write has no second register", part.name));
    }
    wanted.register2 = ParseByte(options.status[1], "SR2");
  }
  const SpiNorStatusWord status = WriteAndCheck(host, wanted, wiring);
  Json value = RegistersJson(status);
  value["name"] = "status-write";
  return {std::move(value), fmt::format("status write   {} written, reads {}{}\n", RegistersText(part, wanted),
                                        RegistersText(part, status), VolatileNote(part, wiring))};
}

}  // namespace

OperationReport RunProtectionOperation(sim::Board& board, const FlashOptions& options, const std::function<void()>& listen) {
  sim::SpiNorPart& part = board.spi().part();
  FlashProgrammer programmer(part, board.machine(), board.spi().controller().config());
  sim::SpiNorHost& host = programmer.host();
  const Wiring wiring = WiringOf(board);
  OperationReport report;
  report.started_ns = board.machine().now_ns();
  report.counts_before = part.counts();
  listen();
  const char* name = KindOf(options.operation).name;
  Outcome outcome;
  try {
    switch (options.operation) {
      case FlashOperation::kWpStatus: outcome = Status(host, wiring); break;
      case FlashOperation::kWpDisable: outcome = Disable(host, wiring); break;
      case FlashOperation::kWpEnable: outcome = Enable(host, options, wiring); break;
      case FlashOperation::kWpList: outcome = List(host); break;
      case FlashOperation::kStatusRead: outcome = StatusRead(host); break;
      default: outcome = StatusWrite(host, options, wiring); break;
    }
  } catch (const FlashOperationError& error) {
    outcome = {{{"name", name}, {"error", error.what()}}, fmt::format("{:<15}failed: {}\n", name, error.what())};
    report.exit_code = kExitFirmwareError;
  }
  report.operation = {"operation", std::move(outcome.value), std::move(outcome.text)};
  report.sections.push_back(PartSection(part.datasheet()));
  return report;
}

}  // namespace lvdsdxe::tool
