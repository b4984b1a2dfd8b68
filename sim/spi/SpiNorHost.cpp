/*
 * Drives a SPI NOR part of one or more dies the way a host controller does, spending simulated
 * time for each command and each wait. Offsets run across the whole part; Reach turns one into a
 * die selection plus an address the part can take. Program and Erase go through the same steps:
 * Reach, WriteEnable, the command itself, then EndWrite to poll for the end. state_ mirrors the
 * part's addressing state so that switches are sent only when needed, and Finish returns the part
 * to the state it started in. protection_ caches the decoded protection of each die until a
 * command sent here may change it.
 */
#include "sim/spi/SpiNorHost.h"

#include <algorithm>
#include <cstring>

#include "sim/Machine.h"
#include "sim/spi/BlockProtectionRegister.h"
#include "sim/spi/SpiNorPart.h"
#include "sim/spi/SpiOpcodes.h"

namespace lvdsdxe::sim {

using namespace spi_opcode;

// The start state must match the part's real one: Reach relies on it without asking the part, and
// Finish restores it. Protection is read from a die only when first needed.
SpiNorHost::SpiNorHost(SpiNorPart& part, Machine& machine, const SpiNorBus& bus, SpiNorReadyWait& wait,
                       SpiNorAddressState start)
    : part_(part),
      machine_(machine),
      bus_(bus),
      wait_(wait),
      erases_(part.datasheet()),
      start_(start),
      state_(start),
      protection_(part.datasheet().dies) {}

SpiNorHost::~SpiNorHost() { Finish(); }

const FlashPartDatasheet& SpiNorHost::datasheet() const { return part_.datasheet(); }
uint64_t SpiNorHost::capacity() const { return uint64_t{datasheet().capacity} * datasheet().dies; }
uint32_t SpiNorHost::die_capacity() const { return datasheet().capacity; }
uint32_t SpiNorHost::page_size() const { return std::max<uint32_t>(datasheet().page_size, 1); }

// Time advances before the transfer, so the part sees the command at the moment its last byte is
// clocked. The opcode counts as a byte: a read of 256 bytes with a 3-byte address costs command_ns
// plus 260 byte times.
void SpiNorHost::Command(uint8_t opcode, std::span<const uint8_t> sent, std::span<uint8_t> received,
                         const SpiFixedStorage& received_storage) {
  machine_.Advance(bus_.command_ns + (1 + sent.size() + received.size()) * bus_.byte_ns);
  part_.Transfer(opcode, sent, received, bus_.path, received_storage != nullptr ? &received_storage : nullptr);
}

// Each call overwrites line_, so data must not point into it.
void SpiNorHost::Addressed(uint8_t opcode, const Address& address, std::span<const uint8_t> data,
                           std::span<uint8_t> received, const SpiFixedStorage& received_storage) {
  line_.assign(address.bytes, address.bytes + address.length);
  line_.insert(line_.end(), data.begin(), data.end());
  Command(opcode, line_, received, received_storage);
}

uint8_t SpiNorHost::ReadStatus() {
  uint8_t status = 0;
  Command(kReadStatus, {}, {&status, 1});
  // Kept so that a refused write enable can be reported with the status that showed it.
  part_status_ = status;
  return status;
}

void SpiNorHost::SendWriteEnable() { Command(kWriteEnable, {}); }

// Reading the latch back catches a part that does not accept write enable before any program or
// erase is sent.
bool SpiNorHost::WriteEnable() {
  SendWriteEnable();
  return (ReadStatus() & kWriteEnableLatch) != 0;
}

// The setters for die, mode and extended address record what was sent and do not read it back, so
// the part's addressing state must be changed only through them.
void SpiNorHost::SelectDie(uint8_t die) {
  Command(kDieSelect, {&die, 1});
  state_.die = die;
}

void SpiNorHost::SetFourByteMode(bool on) {
  const uint8_t opcode = on ? datasheet().enter_4byte : datasheet().exit_4byte;
  // A part without the opcode stays in its mode, and state_ is left alone to match.
  if (opcode == 0) return;
  if (datasheet().mode_switch_needs_write_enable) SendWriteEnable();
  Command(opcode, {});
  state_.four_byte_mode = on;
  // W25Q256FV: leaving 4-byte mode sets the extended address register to 1.
  if (!on && datasheet().exit_sets_extended_address) state_.extended_address = 1;
}

void SpiNorHost::SetExtendedAddress(uint8_t segment) {
  SendWriteEnable();
  Command(kWriteExtendedAddress, {&segment, 1});
  state_.extended_address = segment;
}

// Stored as one word: bytes stored one at a time and then copied whole make the copy wait.
SpiNorHost::Address SpiNorHost::Address::Of(uint8_t opcode, uint32_t value, uint8_t length) {
  Address address{opcode, {}, length};
  const uint32_t most_significant_first = __builtin_bswap32(value << (8 * (4 - length)));
  std::memcpy(address.bytes, &most_significant_first, sizeof most_significant_first);
  return address;
}

// Picks the cheapest way to address the offset and returns the opcode to use with it, or nothing
// if the part has no way. It may send commands of its own, including a write enable, so callers
// must call it before their own WriteEnable.
std::optional<SpiNorHost::Address> SpiNorHost::Reach(uint64_t offset, uint8_t opcode, uint8_t opcode4) {
  const auto die = static_cast<uint8_t>(offset / die_capacity());
  if (die != state_.die) SelectDie(die);
  const auto in_die = static_cast<uint32_t>(offset % die_capacity());
  // The segment is the 16 MiB block within the die. With 64 MiB dies, offset 0x5000000 is die 1,
  // in-die address 0x1000000, segment 1.
  const auto segment = static_cast<uint8_t>(in_die >> 24);
  const auto four = [&](uint8_t op) { return Address::Of(op, in_die, 4); };
  const auto three = [&] { return Address::Of(opcode, in_die, 3); };
  if (opcode == 0) return opcode4 != 0 ? std::optional(four(opcode4)) : std::nullopt;
  // In 4-byte mode the ordinary opcode takes four address bytes, so the register plays no part.
  if (state_.four_byte_mode) return four(opcode);
  // Three bytes are enough while the register already names this segment, which is the usual case
  // for parts up to 16 MiB.
  if (segment == state_.extended_address) return three();
  if (opcode4 != 0) return four(opcode4);
  // The part stays in 4-byte mode afterwards, so later calls need no switch; Finish undoes it.
  if (datasheet().enter_4byte != 0) {
    SetFourByteMode(true);
    return four(opcode);
  }
  if (datasheet().extended_address_register) {
    SetExtendedAddress(segment);
    return three();
  }
  return std::nullopt;
}

// Polls the status until the part is ready, reports an error or the wait policy gives up. Begin
// supplies the first pause and Next each further one; an empty Next ends the wait with kBusy and
// the last status.
SpiNorOutcome SpiNorHost::WaitReady(uint64_t typical_ns, uint64_t max_ns) {
  machine_.Advance(wait_.Begin(typical_ns, max_ns));
  const bool spansion = datasheet().write_error_report == WriteErrorReport::kStatusErrorBits;
  for (;;) {
    const uint8_t status = ReadStatus();
    if ((status & kBusy) == 0) return {SpiNorError::kNone, status};
    if (spansion && (status & kSpansionErrors) != 0) {
      Command(kClearStatus, {});  // the part holds busy with P_ERR/E_ERR until this
      return {SpiNorError::kWriteError, status};
    }
    const std::optional<uint64_t> pause = wait_.Next();
    if (!pause) return {SpiNorError::kBusy, status};
    machine_.Advance(*pause);
  }
}

// The wait after a program or erase; a Micron part tells a failed one in its flag status.
SpiNorOutcome SpiNorHost::EndWrite(uint64_t typical_ns, uint64_t max_ns) {
  const SpiNorOutcome ready = WaitReady(typical_ns, max_ns);
  // The flag status is read only after a successful wait, as its error bits are judged once the
  // part is ready.
  if (!ready.ok() || datasheet().write_error_report != WriteErrorReport::kFlagStatus) return ready;
  uint8_t flags = 0;
  Command(kReadFlagStatus, {}, {&flags, 1});
  if ((flags & kFlagErrors) == 0) return ready;
  // The flags are cleared so that this failure is not reported again by the next write.
  Command(kClearFlagStatus, {});
  return {SpiNorError::kWriteError, flags};
}

// Splits the read into bursts and reaches each one separately. On failure the outcome holds the
// number of bytes already read into out.
SpiNorOutcome SpiNorHost::Read(uint64_t offset, std::span<uint8_t> out, const SpiFixedStorage& storage) {
  const FlashPartDatasheet& sheet = datasheet();
  const uint8_t read4 = sheet.four_byte_read_program ? kRead4 : 0;
  size_t done = 0;
  while (done < out.size()) {
    const uint64_t at = offset + done;
    const uint64_t line = std::min<uint64_t>(kThreeByteReach, die_capacity());
    // A burst must not cross a 16 MiB segment or a die, since one address setup covers only that
    // much. With 32 MiB dies, a read of 1024 bytes at 0xFFFF00 takes at most 256 bytes first, then
    // continues at 0x1000000 with a new Reach. read_burst must be above 0 or the loop would not
    // advance.
    const uint64_t count = std::min<uint64_t>({bus_.read_burst, out.size() - done, line - at % line});
    const auto address = Reach(at, kRead, read4);
    if (!address) return {SpiNorError::kUnreachable, 0, done};
    Addressed(address->opcode, *address, {}, out.subspan(done, count), storage);
    done += count;
  }
  return {.bytes_read = done};
}

// Sends all of data in one command without splitting it, so the caller must keep it within one
// page; a NOR part wraps to the start of the page otherwise.
SpiNorOutcome SpiNorHost::Program(uint64_t offset, std::span<const uint8_t> data) {
  const FlashPartDatasheet& sheet = datasheet();
  const auto address = Reach(offset, kProgram, sheet.four_byte_read_program ? kProgram4 : 0);
  if (!address) return {SpiNorError::kUnreachable};
  if (!WriteEnable()) return {SpiNorError::kWriteEnableRefused, part_status_};
  Addressed(address->opcode, *address, data);
  return EndWrite(sheet.program_ns, sheet.program_max_ns);
}

SpiNorOutcome SpiNorHost::Erase(const SpiNorEraseSize& erase, uint64_t offset) {
  if (erase.whole_die) {
    // A whole-die erase carries no address, so Reach is not used and the die has to be selected
    // here.
    const auto die = static_cast<uint8_t>(offset / die_capacity());
    if (die != state_.die) SelectDie(die);
    if (!WriteEnable()) return {SpiNorError::kWriteEnableRefused, part_status_};
    Command(erase.opcode, {});
  } else {
    const auto address = Reach(offset, erase.opcode, erase.opcode4);
    if (!address) return {SpiNorError::kUnreachable};
    if (!WriteEnable()) return {SpiNorError::kWriteEnableRefused, part_status_};
    Addressed(address->opcode, *address);
  }
  return EndWrite(erase.typical_ns, erase.max_ns);
}

void SpiNorHost::Unlock() {
  // Sent at most once per host, and not at all to parts without a global unlock.
  if (datasheet().global_unlock == 0 || unlocked_) return;
  SendWriteEnable();
  Command(datasheet().global_unlock, {});
  unlocked_ = true;
  // Cached protection no longer holds after the unlock and is read again on demand.
  std::ranges::fill(protection_, std::nullopt);
}

std::vector<uint8_t> SpiNorHost::ReadBlockProtection() {
  std::vector<uint8_t> bpr(BprBytes(BprLayout(datasheet())));
  Command(kReadBlockProtection, {}, bpr);
  return bpr;
}

SpiNorOutcome SpiNorHost::WriteBlockProtection(std::span<const uint8_t> bpr) {
  if (!WriteEnable()) return {SpiNorError::kWriteEnableRefused, part_status_};
  Command(kWriteBlockProtection, bpr);
  // Dropped before the wait, so a timeout cannot leave old protection in the cache.
  std::ranges::fill(protection_, std::nullopt);
  return WaitReady();
}

// The result refers into the cache and its ranges are relative to the die. Any call that resets
// protection_ ends its use, so callers that go on to change protection must copy it first.
const SpiNorProtection& SpiNorHost::Protection(uint64_t offset) {
  const auto die = static_cast<uint8_t>(offset / die_capacity());
  std::optional<SpiNorProtection>& known = protection_[die];
  if (known) return *known;
  if (die != state_.die) SelectDie(die);
  SpiNorStatusWord status;
  status.status1 = ReadStatus();
  if (ProtectionUsesRegister2(datasheet())) {
    uint8_t value = 0;
    Command(datasheet().read_register2, {}, {&value, 1});
    status.register2 = value;
  }
  known = DecodeProtection(datasheet(), status);
  // The block protection register adds its locks to what the status registers already gave.
  if (datasheet().block_protection_register) DecodeBlockProtection(datasheet(), ReadBlockProtection(), *known);
  return *known;
}

// Reads the selected die only; it does not select one. register2 stays empty on parts without an
// opcode to read it.
SpiNorStatusWord SpiNorHost::ReadStatusWord() {
  SpiNorStatusWord status;
  status.status1 = ReadStatus();
  if (datasheet().read_register2 != 0) {
    uint8_t value = 0;
    Command(datasheet().read_register2, {}, {&value, 1});
    status.register2 = value;
  }
  return status;
}

SpiNorOutcome SpiNorHost::WriteStatus(const SpiNorStatusWord& status) {
  const FlashPartDatasheet& sheet = datasheet();
  if (sheet.enable_write_status) {
    // This replaces write enable on such parts and arms just the next command, so no status read
    // may come between it and the status write.
    Command(kEnableWriteStatus, {});
  } else if (!WriteEnable()) {
    return {SpiNorError::kWriteEnableRefused, part_status_};
  }
  const uint8_t bytes[] = {status.status1, status.register2.value_or(0)};
  // The second byte goes out only if the caller supplied it and the part has a second register.
  const size_t length = status.register2 && sheet.status_registers >= 2 ? 2 : 1;
  Command(kWriteStatus, std::span(bytes, length));
  std::ranges::fill(protection_, std::nullopt);
  return WaitReady(sheet.status_write_ns, sheet.status_write_max_ns);
}

SpiNorHost::Address SpiNorHost::SectorAddress(uint64_t offset) {
  const auto die = static_cast<uint8_t>(offset / die_capacity());
  if (die != state_.die) SelectDie(die);
  // Opcode 0 is unused here, as the callers give Addressed the opcode themselves.
  return Address::Of(0, static_cast<uint32_t>(offset % die_capacity()), 3);
}

bool SpiNorHost::SectorProtected(uint64_t offset) {
  uint8_t value = 0;
  Addressed(kReadSectorProtection, SectorAddress(offset), {}, {&value, 1});
  return value == kAtmelSectorProtected;
}

void SpiNorHost::SetSectorProtection(uint64_t offset, bool protect) {
  // Taken before write enable because it may send a die select.
  const Address address = SectorAddress(offset);
  SendWriteEnable();
  Addressed(protect ? kProtectSector : kUnprotectSector, address);
  std::ranges::fill(protection_, std::nullopt);
}

// Goes through the range die by die and stops at the first protected piece. With 64 MiB dies,
// 0x2000 bytes at 0x3FFF000 are checked as 0x1000 bytes at the end of die 0 and 0x1000 at the
// start of die 1. A length of 0 passes.
SpiNorOutcome SpiNorHost::CheckWritable(uint64_t offset, uint64_t length, SpiNorProtection* protection) {
  const uint32_t die = die_capacity();
  for (uint64_t at = offset; at < offset + length;) {
    const uint64_t base = at / die * die;
    const uint64_t end = std::min(offset + length, base + die);
    // A copy, because range is narrowed below to the run that refuses, and the cached entry must
    // stay as decoded.
    SpiNorProtection found = Protection(at);
    bool refused = found.range.Overlaps(at - base, end - at);
    for (const SpiNorRange& run : found.write_locked) {
      if (refused) break;
      refused = run.Overlaps(at - base, end - at);
      if (refused) found.range = run;
    }
    if (found.some_sectors) {
      // Which sectors: each one's protection register, 0xFF while it is protected.
      const uint32_t unit = datasheet().sector_protect_unit;
      for (uint64_t sector = (at - base) / unit * unit; sector < end - base && !refused; sector += unit) {
        const Address address = Address::Of(0, static_cast<uint32_t>(sector), 3);
        uint8_t value = 0;
        Addressed(kReadSectorProtection, address, {}, {&value, 1});
        refused = value == kAtmelSectorProtected;
        if (refused) found.range = {sector, unit};
      }
    }
    if (refused) {
      // Ranges are relative to the die until here; the caller gets an offset into the whole part.
      found.range.first += base;
      if (protection != nullptr) *protection = found;
      return {SpiNorError::kProtected, found.status.status1};
    }
    at = end;
  }
  return {};
}

SpiNorOutcome SpiNorHost::CheckReadable(uint64_t offset, uint64_t length, SpiNorProtection* protection) {
  // Read locks come only from the block protection register, so other parts pass without any bus
  // traffic.
  if (!datasheet().block_protection_register) return {};
  const uint32_t die = die_capacity();
  for (uint64_t at = offset; at < offset + length;) {
    const uint64_t base = at / die * die;
    const uint64_t end = std::min(offset + length, base + die);
    const SpiNorProtection& found = Protection(at);
    for (const SpiNorRange& run : found.read_locked) {
      if (!run.Overlaps(at - base, end - at)) continue;
      if (protection != nullptr) {
        *protection = found;
        protection->range = {base + run.first, run.length};
      }
      return {SpiNorError::kProtected, found.status.status1};
    }
    at = end;
  }
  return {};
}

// Also run by the destructor. A repeated call sends nothing once the state matches the start.
void SpiNorHost::Finish() {
  // The mode first: leaving it may change the extended address register.
  if (state_.four_byte_mode != start_.four_byte_mode) SetFourByteMode(start_.four_byte_mode);
  // If the session began with register 0 and leaving 4-byte mode set it to 1, this writes 0 back;
  // in the other order the 1 would remain.
  if (state_.extended_address != start_.extended_address) SetExtendedAddress(start_.extended_address);
  if (state_.die != start_.die) SelectDie(start_.die);
}

}  // namespace lvdsdxe::sim
