#include "sim/spi/SpiNorPart.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "sim/Machine.h"
#include "sim/spi/SpiOpcodes.h"

namespace lvdsdxe::sim {
namespace {

using namespace spi_opcode;

constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kEnableWriteStatus = 0x50;  // SST; on Micron parts Clear Flag Status
constexpr uint8_t kReadFlagStatus = 0x70;     // Micron
constexpr uint8_t kReadJedecId = 0x9F;
constexpr uint8_t kReadManufacturerId = 0x90;
constexpr uint8_t kReleasePowerDown = 0xAB;
constexpr uint8_t kDeepPowerDown = 0xB9;
constexpr uint8_t kProtectSector = 0x36;        // Atmel
constexpr uint8_t kUnprotectSector = 0x39;      // Atmel
constexpr uint8_t kReadSectorProtection = 0x3C; // Atmel
constexpr uint8_t kWriteExtendedAddress = 0xC5;
constexpr uint8_t kReadExtendedAddress = 0xC8;
constexpr uint16_t kBusyAndWriteEnable = 0x0003;
// Atmel status register 1: SPRL (bit 7), write-protect pin (bit 4, 1 while WP# is high) and
// the software protection state of the sectors (bits 3-2: none, some or all protected).
constexpr uint8_t kAtmelSprl = 0x80;
constexpr uint8_t kAtmelPinHigh = 0x10;
constexpr uint8_t kAtmelGlobalBits = 0x3C;  // a status write of these all 0 or all 1
// Micron flag status register.
constexpr uint8_t kFlagReady = 0x80;
constexpr uint8_t kFlagEraseError = 0x20;
constexpr uint8_t kFlagProgramError = 0x10;
constexpr uint8_t kFlagProtectionError = 0x02;
constexpr uint8_t kFlagFourByte = 0x01;
constexpr uint32_t kMaxCapacity = 256 << 20;

const FlashPartDatasheet& Validated(const FlashPartDatasheet& datasheet) {
  if (!std::has_single_bit(datasheet.capacity) || datasheet.capacity < 4096 ||
      datasheet.capacity > kMaxCapacity) {
    throw std::invalid_argument("flash part \"" + datasheet.name +
                                "\": capacity must be a power of two from 4 KiB to 256 MiB");
  }
  if (!std::has_single_bit(datasheet.page_size) || datasheet.page_size > datasheet.capacity) {
    throw std::invalid_argument("flash part \"" + datasheet.name +
                                "\": page size must be a power of two within the part");
  }
  if (datasheet.dies == 0 || uint64_t{datasheet.capacity} * datasheet.dies > kMaxCapacity) {
    throw std::invalid_argument("flash part \"" + datasheet.name + "\": its dies must hold at most 256 MiB");
  }
  return datasheet;
}

}  // namespace


SpiNorPart::SpiNorPart(FlashPartDatasheet datasheet, const Machine& clock, FlashPartFaults faults,
                           FlashPartPowerUp power_up, WriteTiming timing)
    : datasheet_(std::move(datasheet)),
      clock_(clock),
      faults_(std::move(faults)),
      storage_(Validated(datasheet_).capacity * datasheet_.dies),
      durations_(timing),
      status_(datasheet_.power_up_status) {
  PowerCycle(power_up);
  ApplyStuckBits();
}

void SpiNorPart::SetIdentification(std::vector<uint8_t> jedec_id, std::vector<uint8_t> id90) {
  datasheet_.jedec_id = std::move(jedec_id);
  datasheet_.id90 = std::move(id90);
}

void SpiNorPart::SetFaults(FlashPartFaults faults) {
  faults_ = std::move(faults);
  ApplyStuckBits();
}

void SpiNorPart::PowerCycle(FlashPartPowerUp power_up) {
  if (power_up.status) {
    status_ = static_cast<uint16_t>((status_ & 0xFF00) | *power_up.status);
  } else if (datasheet_.status_volatile) {
    status_ = datasheet_.power_up_status;
  }
  status_ &= ~kBusyAndWriteEnable;
  if (datasheet_.sector_protect_unit != 0) {
    // Every sector powers up protected; a board that says its status shows none unprotected.
    const bool none = power_up.status && (*power_up.status & 0x0C) == 0;
    sector_protected_.assign(datasheet_.capacity / datasheet_.sector_protect_unit, !none);
    status_ &= kAtmelSprl;
  }
  four_byte_mode_ = power_up.four_byte_mode;
  write_protect_pin_low_ = power_up.write_protect_pin_low;
  locked_ = datasheet_.global_unlock != 0;
  write_enable_ = false;
  write_status_armed_ = false;
  write_pending_ = false;
  deep_power_down_ = false;
  write_error_ = 0;
  flag_errors_ = 0;
  erase_program_error_ = 0;
  extended_address_ = 0;
  die_ = 0;
  busy_until_ns_ = 0;
}

void SpiNorPart::RestoreStatusWord(uint16_t word) { status_ = word & ~kBusyAndWriteEnable; }

bool SpiNorPart::busy() const {
  return write_error_ != 0 || (write_pending_ && (faults_.never_ready || clock_.now_ns() < busy_until_ns_));
}

uint8_t SpiNorPart::StatusRegister1() const {
  auto value = static_cast<uint8_t>(status_);
  if (datasheet_.sector_protect_unit != 0) {
    const auto protected_count = std::ranges::count(sector_protected_, true);
    const uint8_t state = protected_count == 0 ? 0x00
                          : protected_count == std::ssize(sector_protected_) ? 0x0C
                                                                            : 0x04;
    value = static_cast<uint8_t>((value & kAtmelSprl) | state | (write_protect_pin_low_ ? 0 : kAtmelPinHigh));
  }
  return value | write_error_ | erase_program_error_;
}

uint8_t SpiNorPart::status() const {
  const bool write_enable = write_enable_ && (!write_pending_ || busy());
  return StatusRegister1() | (busy() ? kStatusBusy : 0) | (write_enable ? kStatusWriteEnable : 0);
}

// A finished write clears the write-enable latch, as every datasheet has it.
void SpiNorPart::Settle() {
  if (write_pending_ && !busy()) {
    write_pending_ = false;
    write_enable_ = false;
  }
}

void SpiNorPart::StartWrite(uint64_t duration_ns) {
  write_pending_ = true;
  busy_until_ns_ = clock_.now_ns() + duration_ns;
  Settle();
}

// A program or erase into a protected area: nothing changes but what the part reports.
void SpiNorPart::RefuseWrite(uint8_t status_error, uint8_t flag_error) {
  switch (datasheet_.write_error_report) {
    case WriteErrorReport::kStatusErrorBits:
      write_error_ |= status_error;  // the latch stays set, as the datasheet has it
      return;
    case WriteErrorReport::kFlagStatus:
      flag_errors_ |= flag_error | kFlagProtectionError;
      break;
    case WriteErrorReport::kNone:
      break;
  }
  write_enable_ = false;
}

std::vector<uint8_t> SpiNorPart::Transfer(uint8_t opcode, std::span<const uint8_t> sent,
                                            size_t receive_count, SpiPath path) {
  std::vector<uint8_t> received(receive_count);
  Transfer(opcode, sent, received, path);
  return received;
}

void SpiNorPart::Transfer(uint8_t opcode, std::span<const uint8_t> sent, std::span<uint8_t> received,
                            SpiPath path) {
  if (!received.empty()) std::memset(received.data(), 0xFF, received.size());
  Settle();
  const bool was_busy = busy();
  const bool write_status_armed = write_status_armed_;
  write_status_armed_ = false;
  const bool ignored = std::ranges::find(faults_.ignored_opcodes, opcode) != faults_.ignored_opcodes.end() ||
                       (deep_power_down_ && opcode != kReleasePowerDown);
  if (!ignored) {
    // The part drives its answer from the first byte after the opcode; the controller keeps
    // only the bytes clocked after the sent ones. The scratch line is the part's own, reused
    // command after command.
    const size_t length = sent.size() + received.size();
    if (line_.size() < length) line_.resize(length);
    const std::span<uint8_t> out = std::span(line_).first(length);
    if (!out.empty()) std::memset(out.data(), 0xFF, out.size());
    if (opcode == kWriteStatus) {
      if (!busy() && (write_status_armed || write_enable_)) WriteStatus(sent);
    } else {
      Execute(opcode, sent, out);
    }
    if (!received.empty()) std::memcpy(received.data(), out.data() + sent.size(), received.size());
  }
  const SpiCommandView command{clock_.now_ns(), path, opcode, sent, received, was_busy};
  counts_.Add(command);
  if (sink_ != nullptr) sink_->Take(command);
}

void SpiNorPart::Execute(uint8_t opcode, std::span<const uint8_t> sent, std::span<uint8_t> out) {
  // Register reads repeat the register for as long as the controller clocks; with Clear
  // Status they are the only commands a busy part takes.
  const bool flag_read = opcode == kReadFlagStatus && datasheet_.write_error_report == WriteErrorReport::kFlagStatus;
  const bool register2_read = datasheet_.read_register2 != 0 && opcode == datasheet_.read_register2;
  const bool mode_read = datasheet_.mode_register.opcode != 0 && opcode == datasheet_.mode_register.opcode;
  if (opcode == kReadStatus || flag_read || register2_read || mode_read) {
    uint8_t value = 0;
    if (opcode == kReadStatus) {
      value = status();
    } else if (flag_read) {
      value = (busy() ? 0 : kFlagReady) | flag_errors_ | (four_byte_mode_ ? kFlagFourByte : 0);
    } else {
      const AddressModeRegister& mode = datasheet_.mode_register;
      value = static_cast<uint8_t>((register2_read ? status_ >> 8 : 0) |
                                   (mode_read ? (mode.other_bits & ~mode.bit) | (four_byte_mode_ ? mode.bit : 0) : 0));
    }
    std::ranges::fill(out, value);
    return;
  }
  if (opcode == kClearStatus && datasheet_.write_error_report == WriteErrorReport::kStatusErrorBits) {
    write_error_ = 0;
    return;
  }
  if (opcode == kReleasePowerDown) deep_power_down_ = false;
  if (busy()) return;

  if (opcode == kReadJedecId && !datasheet_.jedec_id.empty()) {
    for (size_t k = 0; k < out.size(); ++k) out[k] = datasheet_.jedec_id[k % datasheet_.jedec_id.size()];
  } else if (opcode == kReadManufacturerId) {
    ReadId(sent, out, false);
  } else if (opcode == kReleasePowerDown) {
    ReadId(sent, out, !datasheet_.ab_reads_id90);
  } else if (opcode == kDeepPowerDown) {
    deep_power_down_ = true;
  } else if (opcode == kWriteEnable) {
    write_enable_ = true;
  } else if (opcode == kWriteDisable) {
    write_enable_ = false;
  } else if (opcode == kEnableWriteStatus && datasheet_.enable_write_status) {
    write_status_armed_ = true;
  } else if (opcode == kEnableWriteStatus && datasheet_.write_error_report == WriteErrorReport::kFlagStatus) {
    flag_errors_ = 0;
  } else if (opcode == kRead) {
    Read(sent, AddressBytes(), out);
  } else if (opcode == kRead4 && datasheet_.four_byte_read_program) {
    Read(sent, 4, out);
  } else if (opcode == kProgram) {
    Program(sent, AddressBytes());
  } else if (opcode == kProgram4 && datasheet_.four_byte_read_program) {
    Program(sent, 4);
  } else if (datasheet_.enter_4byte != 0 && opcode == datasheet_.enter_4byte) {
    if (!datasheet_.mode_switch_needs_write_enable || write_enable_) {
      four_byte_mode_ = true;
      if (datasheet_.mode_switch_needs_write_enable) write_enable_ = false;
    }
  } else if (datasheet_.exit_4byte != 0 && opcode == datasheet_.exit_4byte) {
    if (!datasheet_.mode_switch_needs_write_enable || write_enable_) {
      four_byte_mode_ = false;
      extended_address_ = 0;
      if (datasheet_.mode_switch_needs_write_enable) write_enable_ = false;
    }
  } else if (datasheet_.global_unlock != 0 && opcode == datasheet_.global_unlock) {
    if (write_enable_) {
      locked_ = false;
      write_enable_ = false;
    }
  } else if (!ExecuteFamilyCommand(opcode, sent, out)) {
    if (auto erase = std::ranges::find(datasheet_.erase, opcode, &EraseCommand::opcode);
        erase != datasheet_.erase.end()) {
      Erase(*erase, sent);
    }
  }
}

// Commands that only some families know: Atmel's per-sector protection, the extended address
// register, die select. Returns whether the opcode was one of them.
// The commands Execute acts on, for a witness that asks whether the part has a command; kept
// beside Execute so that both change together.
bool SpiNorPart::Knows(uint8_t opcode) const {
  const auto& d = datasheet_;
  switch (opcode) {
    case kReadStatus: case kWriteStatus: case kWriteEnable: case kWriteDisable: case kRead: case kProgram:
    case kReleasePowerDown: case kDeepPowerDown:
      return true;
    case kReadJedecId: return !d.jedec_id.empty();
    case kReadManufacturerId: return !d.id90.empty();
    case kEnableWriteStatus: return d.enable_write_status || d.write_error_report == WriteErrorReport::kFlagStatus;
    case kClearStatus: return d.write_error_report == WriteErrorReport::kStatusErrorBits;
    case kReadFlagStatus:
      if (d.write_error_report == WriteErrorReport::kFlagStatus) return true;
      break;
    case kRead4: case kProgram4: return d.four_byte_read_program;
    case kProtectSector: case kUnprotectSector: case kReadSectorProtection: return d.sector_protect_unit != 0;
    case kWriteExtendedAddress: case kReadExtendedAddress:
      if (d.extended_address_register) return true;
      break;
    case kDieSelect:
      if (d.dies > 1) return true;
      break;
    default:
      break;
  }
  const auto is = [opcode](uint8_t known) { return known != 0 && known == opcode; };
  return is(d.read_register2) || is(d.mode_register.opcode) || is(d.enter_4byte) || is(d.exit_4byte) ||
         is(d.global_unlock) || std::ranges::find(d.erase, opcode, &EraseCommand::opcode) != d.erase.end();
}

bool SpiNorPart::ExecuteFamilyCommand(uint8_t opcode, std::span<const uint8_t> sent, std::span<uint8_t> out) {
  const uint32_t sector_unit = datasheet_.sector_protect_unit;
  if (sector_unit != 0 && (opcode == kProtectSector || opcode == kUnprotectSector)) {
    uint32_t address = 0;
    if (write_enable_ && (status_ & kAtmelSprl) == 0 && sent.size() == 3 && TakeAddress(sent, 3, address)) {
      sector_protected_[address / sector_unit] = opcode == kProtectSector;
    }
    write_enable_ = false;
    return true;
  }
  if (sector_unit != 0 && opcode == kReadSectorProtection) {
    uint32_t address = 0;
    if (!TakeAddress(sent, 3, address)) return true;
    std::fill(out.begin() + 3, out.end(), sector_protected_[address / sector_unit] ? 0xFF : 0x00);
    return true;
  }
  if (datasheet_.extended_address_register && opcode == kWriteExtendedAddress) {
    if (write_enable_ && sent.size() == 1) {
      extended_address_ = sent[0];
      write_enable_ = false;
    }
    return true;
  }
  if (datasheet_.extended_address_register && opcode == kReadExtendedAddress) {
    std::ranges::fill(out, extended_address_);
    return true;
  }
  if (datasheet_.dies > 1 && opcode == kDieSelect) {
    if (sent.size() == 1 && sent[0] < datasheet_.dies) die_ = sent[0];
    return true;
  }
  return false;
}

// 0x90 (and 0xAB) clock in an address first, while the part drives nothing; then the part
// answers manufacturer and device in turn, device first when address bit 0 is set, or (0xAB
// on most parts) the device byte alone. Address bytes the controller did not send are the
// zeros it clocks out while receiving.
void SpiNorPart::ReadId(std::span<const uint8_t> sent, std::span<uint8_t> out, bool device_only) const {
  const auto& id = datasheet_.id90;
  if (id.empty()) return;
  const unsigned address_bytes = device_only || datasheet_.ab_reads_id90 ? 3 : datasheet_.id90_address_bytes;
  const bool device_first = sent.size() >= address_bytes && address_bytes > 0 && (sent[address_bytes - 1] & 1) != 0;
  for (size_t k = address_bytes; k < out.size(); ++k) {
    const size_t n = k - address_bytes;
    out[k] = device_only ? id.back() : id[(n + (device_first ? 1 : 0)) % id.size()];
  }
}


// Address bytes, most significant first. With 3 bytes a part above 16 MiB reaches its first
// 16 MiB, or the 16 MiB segment its extended address register names; address bits above the
// part's size are ignored, as the part has no such lines.
bool SpiNorPart::TakeAddress(std::span<const uint8_t> sent, unsigned bytes,
                               uint32_t& address) const {
  if (sent.size() < bytes) return false;
  address = 0;
  for (unsigned i = 0; i < bytes; ++i) address = (address << 8) | sent[i];
  if (bytes == 3) address |= uint32_t{extended_address_} << 24;
  address &= datasheet_.capacity - 1;
  return true;
}

void SpiNorPart::Read(std::span<const uint8_t> sent, unsigned address_bytes,
                        std::span<uint8_t> out) const {
  uint32_t address = 0;
  if (!TakeAddress(sent, address_bytes, address)) return;
  const auto memory = storage_.bytes().subspan(DieBase(), datasheet_.capacity);
  // Reads run on through the whole array and wrap to 0 after its end: copied a run at a time.
  if (memory.empty()) return;
  size_t at = address & (datasheet_.capacity - 1);
  for (size_t k = address_bytes; k < out.size();) {
    const size_t run = std::min(out.size() - k, memory.size() - at);
    std::memcpy(out.data() + k, memory.data() + at, run);
    k += run;
    at = 0;
  }
}

void SpiNorPart::Program(std::span<const uint8_t> sent, unsigned address_bytes) {
  uint32_t address = 0;
  // Without data bytes the command is incomplete and the part does not run it.
  if (!write_enable_ || sent.size() <= address_bytes || !TakeAddress(sent, address_bytes, address)) return;
  auto data = sent.subspan(address_bytes);
  const uint32_t page = datasheet_.page_size;
  const uint32_t page_base = address & ~(page - 1);
  if (locked_ || RangeProtected(page_base, page)) {
    RefuseWrite(kStatusProgramError, kFlagProgramError);
    return;
  }
  // Data past the page end wraps to the page start; of more than a page, the last page counts.
  // A byte-program part takes only the first byte.
  size_t first = 0;
  if (page == 1) {
    data = data.first(1);
  } else if (data.size() > page) {
    first = data.size() - page;
  }
  auto memory = storage_.bytes().subspan(DieBase(), datasheet_.capacity);
  for (size_t i = first; i < data.size(); ++i) {
    memory[page_base + ((address - page_base + i) & (page - 1))] &= data[i];
  }
  EndEraseOrProgram(ApplyStuckBits(DieBase() + page_base, page));
  StartWrite(durations_.Next(datasheet_.program_ns, datasheet_.program_max_ns));
}

// The block an erase at `address` covers: aligned down to the command's size, or, for a block
// erase among the edge blocks of the bottom or the top of the part, that edge block.
void SpiNorPart::EraseExtent(const EraseCommand& command, uint32_t address, uint32_t& first,
                               uint32_t& length) const {
  length = std::min(command.size, datasheet_.capacity);
  first = address & ~(length - 1);
  const auto& edges = datasheet_.edge_blocks;
  if (edges.empty() || command.size <= std::ranges::min(edges)) return;
  uint32_t bottom = 0;
  for (uint32_t size : edges) {
    const uint32_t top = datasheet_.capacity - bottom - size;
    if (address >= bottom && address < bottom + size) {
      first = bottom;
      length = size;
    } else if (address >= top && address < top + size) {
      first = top;
      length = size;
    }
    bottom += size;
  }
}

void SpiNorPart::Erase(const EraseCommand& command, std::span<const uint8_t> sent) {
  if (!write_enable_) return;
  uint32_t first = 0;
  uint32_t length = datasheet_.capacity;
  // An erase runs only when chip select rises right after its last address byte.
  if (command.addressing == EraseAddressing::kNone) {
    if (!sent.empty()) return;
  } else {
    const unsigned bytes = command.addressing == EraseAddressing::kFourByte ? 4 : AddressBytes();
    uint32_t address = 0;
    if (sent.size() != bytes || !TakeAddress(sent, bytes, address)) return;
    EraseExtent(command, address, first, length);
  }
  if (locked_ || RangeProtected(first, length)) {
    RefuseWrite(kStatusEraseError, kFlagEraseError);
    return;
  }
  std::memset(storage_.bytes().data() + DieBase() + first, 0xFF, length);
  EndEraseOrProgram(ApplyStuckBits(DieBase() + first, length));
  StartWrite(durations_.Next(command.time_ns, command.max_ns));
}

// The status write takes one byte per status register, register 1 first; a longer write is
// not run, and neither is any while SRWD/SRP0 is set and WP# is low.
void SpiNorPart::WriteStatus(std::span<const uint8_t> sent) {
  if (sent.empty() || sent.size() > datasheet_.status_registers) return;
  const uint8_t srwd = datasheet_.status_protect_bit;
  if (srwd != 0 && (status_ & srwd) != 0 && write_protect_pin_low_) return;
  if (datasheet_.sector_protect_unit != 0 && (status_ & kAtmelSprl) == 0) {
    // Global protect and unprotect: only bits 5-2 all 0 or all 1 change the sectors.
    const uint8_t global = sent[0] & kAtmelGlobalBits;
    if (global == 0 || global == kAtmelGlobalBits) {
      std::fill(sector_protected_.begin(), sector_protected_.end(), global != 0);
    }
  }
  uint16_t word = sent[0];
  uint16_t mask = datasheet_.status_writable & 0x00FF;
  if (sent.size() > 1) {
    word |= static_cast<uint16_t>(sent[1] << 8);
    mask = datasheet_.status_writable;
  }
  status_ = static_cast<uint16_t>(((status_ & ~mask) | (word & mask)) & ~kBusyAndWriteEnable);
  StartWrite(durations_.Next(datasheet_.status_write_ns, datasheet_.status_write_max_ns));
}

// The protected area of the status bits is one run at the top or the bottom of the part, so a
// range overlaps it exactly when one of its ends lies in it; per-sector protection is looked
// up sector by sector.
bool SpiNorPart::RangeProtected(uint32_t first, uint32_t length) const {
  if (const uint32_t unit = datasheet_.sector_protect_unit; unit != 0) {
    for (uint32_t sector = first / unit; sector <= (first + length - 1) / unit; ++sector) {
      if (sector_protected_[sector]) return true;
    }
    return locked_;
  }
  return IsProtected(first) || IsProtected(first + length - 1);
}

bool SpiNorPart::IsProtected(uint32_t offset) const {
  if (locked_) return true;
  if (datasheet_.sector_protect_unit != 0) return sector_protected_[offset / datasheet_.sector_protect_unit];
  return BlockProtected(offset);
}

bool SpiNorPart::BlockProtected(uint32_t offset) const {
  const BlockProtect& protect = datasheet_.protect;
  uint32_t value = 0;
  unsigned shift = 0;
  for (unsigned bit = 0; bit < 16; ++bit) {
    if (protect.bits & (1u << bit)) {
      value |= ((status_ >> bit) & 1u) << shift++;
    }
  }
  const uint64_t capacity = datasheet_.capacity;
  uint64_t size = 0;
  if (value == 0) {
    size = 0;
  } else if (protect.sector_bit != 0 && (status_ & protect.sector_bit) != 0) {
    constexpr uint64_t kSector = 4096;
    size = value == (1u << shift) - 1 ? capacity : std::min<uint64_t>(kSector << (value - 1), 8 * kSector);
  } else {
    size = protect.unit == 0 || value > 32 ? capacity
                                           : std::min<uint64_t>(capacity, uint64_t{protect.unit} << (value - 1));
  }
  const bool bottom = protect.bottom_bit != 0 && (status_ & protect.bottom_bit) != 0;
  const bool inside = bottom ? offset < size : offset >= capacity - size;
  const bool complement = protect.complement_bit != 0 && (status_ & protect.complement_bit) != 0;
  return inside != complement;
}

bool SpiNorPart::ApplyStuckBits(uint64_t first, uint64_t length) {
  auto memory = storage_.bytes();
  bool changed = false;
  for (const StuckBits& stuck : faults_.stuck_bits) {
    if (stuck.offset >= memory.size()) continue;
    uint8_t& byte = memory[stuck.offset];
    const auto stuck_byte = static_cast<uint8_t>((byte & ~stuck.mask) | (stuck.value & stuck.mask));
    changed |= stuck_byte != byte && stuck.offset >= first && stuck.offset - first < length;
    byte = stuck_byte;
  }
  return changed;
}

// An erase or program that ran (a refused one leaves EPE as it was).
void SpiNorPart::EndEraseOrProgram(bool failed) {
  erase_program_error_ = failed ? datasheet_.erase_program_error_bit : 0;
}

}  // namespace lvdsdxe::sim
