#include "sim/spi/SpiNorPart.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "sim/Machine.h"
#include "sim/spi/SpiOpcodes.h"

namespace lvdsdxe::sim {
namespace {

using namespace spi_opcode;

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
  if (datasheet.block_protection_register && !BprFits(datasheet)) {
    throw std::invalid_argument("flash part \"" + datasheet.name +
                                "\": its block protection register's blocks must fill the part exactly");
  }
  if (datasheet.dies == 0 || uint64_t{datasheet.capacity} * datasheet.dies > kMaxCapacity) {
    throw std::invalid_argument("flash part \"" + datasheet.name + "\": its dies must hold at most 256 MiB");
  }
  return datasheet;
}

// When a command is taken: a part busy with a write takes only its register reads and Clear
// Status; one in deep power-down only the release from it.
enum class Takes : uint8_t { kWhenReady, kAlsoWhenBusy, kAlsoInPowerDown };

// Where a command's opcode comes from: the same on every part (Fixed), a catalogue column that
// names it part by part (NamedBy; 0: the part has no such command), or each opcode of the
// part's erase column.
struct OpcodeSource {
  uint8_t fixed = 0;
  uint8_t (*column)(const FlashPartDatasheet&) = nullptr;
  bool erase_column = false;
};
constexpr OpcodeSource Fixed(uint8_t opcode) { return {.fixed = opcode}; }
constexpr OpcodeSource NamedBy(uint8_t (*column)(const FlashPartDatasheet&)) { return {.column = column}; }
constexpr OpcodeSource kEachEraseOpcode{.erase_column = true};

// The catalogue columns that name opcodes.
uint8_t ReadRegister2(const FlashPartDatasheet& d) { return d.read_register2; }
uint8_t ReadModeRegister(const FlashPartDatasheet& d) { return d.mode_register.opcode; }
uint8_t Enter4Byte(const FlashPartDatasheet& d) { return d.enter_4byte; }
uint8_t Exit4Byte(const FlashPartDatasheet& d) { return d.exit_4byte; }
uint8_t GlobalUnlock(const FlashPartDatasheet& d) { return d.global_unlock; }

// The catalogue columns that give a part a command.
bool Every(const FlashPartDatasheet&) { return true; }
bool HasJedecId(const FlashPartDatasheet& d) { return !d.jedec_id.empty(); }
bool HasId90(const FlashPartDatasheet& d) { return !d.id90.empty(); }
bool StatusErrorBits(const FlashPartDatasheet& d) { return d.write_error_report == WriteErrorReport::kStatusErrorBits; }
bool FlagStatus(const FlashPartDatasheet& d) { return d.write_error_report == WriteErrorReport::kFlagStatus; }
bool EnableWriteStatusOrFlagStatus(const FlashPartDatasheet& d) { return d.enable_write_status || FlagStatus(d); }
bool FourByteReadProgram(const FlashPartDatasheet& d) { return d.four_byte_read_program; }
bool FourByteRead(const FlashPartDatasheet& d) { return d.four_byte_read_program || d.four_byte_read; }
bool HasSfdp(const FlashPartDatasheet& d) { return !d.sfdp.empty(); }
bool SectorProtection(const FlashPartDatasheet& d) { return d.sector_protect_unit != 0; }
bool ExtendedAddressRegister(const FlashPartDatasheet& d) { return d.extended_address_register; }
bool StackedDies(const FlashPartDatasheet& d) { return d.dies > 1; }
bool BankRegister(const FlashPartDatasheet& d) { return d.bank_register; }
bool AnyRegister(const FlashPartDatasheet& d) { return d.any_register; }
bool HasBlockProtectionRegister(const FlashPartDatasheet& d) { return d.block_protection_register; }

// What a read of a read-locked block drives: the datasheets leave it open (uncertain), so not the
// data and not the erased value, which a host could take for a blank block.
constexpr uint8_t kReadLockedByte = 0x00;

}  // namespace

// What the part drives on the line from the first byte after the opcode, one position per byte
// clocked. The controller keeps only the bytes clocked after the sent ones, so what the part
// drives while bytes are still being sent goes nowhere; the rest lands in the received bytes,
// which read 0xFF where the part drives nothing. Those are filled in as the handler's writes pass
// them (and at the end, behind the last), so a read's bytes are written once.
class SpiNorPart::Line {
 public:
  Line(size_t while_sending, std::span<uint8_t> received) : while_sending_(while_sending), received_(received) {}

  size_t size() const { return while_sending_ + received_.size(); }
  void Put(size_t at, uint8_t value) {
    if (at < while_sending_) return;
    Reach(at - while_sending_);
    received_[at - while_sending_] = value;
    Driven(at - while_sending_ + 1);
  }
  // `value` from position `from` to the end.
  void Fill(size_t from, uint8_t value) {
    const size_t first = std::max(from, while_sending_) - while_sending_;
    if (first >= received_.size()) return;
    Reach(first);
    std::memset(received_.data() + first, value, received_.size() - first);
    undriven_ = received_.size();
  }
  // `bytes` from position `at`; the caller keeps them within size().
  void Copy(size_t at, std::span<const uint8_t> bytes) {
    const size_t skip = std::min(bytes.size(), at < while_sending_ ? while_sending_ - at : 0);
    if (skip == bytes.size()) return;
    const size_t first = at + skip - while_sending_;
    Reach(first);
    std::memcpy(received_.data() + first, bytes.data() + skip, bytes.size() - skip);
    Driven(first + bytes.size() - skip);
  }
  // The received bytes the part did not drive read 0xFF.
  void Finish() { Reach(received_.size()); }

 private:
  // Every received byte before `end` has been driven or reads 0xFF; those the writes leave out
  // before it are filled now.
  void Reach(size_t end) {
    if (end <= undriven_) return;
    std::memset(received_.data() + undriven_, 0xFF, end - undriven_);
    undriven_ = end;
  }
  // A write has just driven every byte before `end`.
  void Driven(size_t end) { undriven_ = std::max(undriven_, end); }

  size_t while_sending_;
  std::span<uint8_t> received_;
  size_t undriven_ = 0;  // the received bytes from here on are untouched
};

// One command as its handler sees it.
struct SpiNorPart::Command {
  uint8_t opcode;
  std::span<const uint8_t> sent;  // the bytes after the opcode: address, then data
  Line& line;                     // what the part drives from the first byte after the opcode
  bool after_enable_write_status;  // SST: the command right after 0x50
};

struct SpiNorPart::CommandRow {
  OpcodeSource opcode;
  bool (*has)(const FlashPartDatasheet&);
  Takes takes;
  void (SpiNorPart::*handler)(const Command&);
};

// The command decoder: one row per command, with where its opcode comes from, the catalogue
// column that gives a part the command, when the part takes it and the handler that runs it.
// Each part lays the rows into a lookup by opcode when it is made (BuildDecoder); where two rows
// give one part the same opcode the earlier row has it (a Micron part's mode register read 0x70
// is its flag status read), so an opcode a part lacks falls through to the later rows.
//
// To add a command: a catalogue column in FlashPartDatasheet that says which parts have it
// (and, when parts differ, its opcode), with its datasheet as the source; a fixed opcode in
// SpiOpcodes.h; a row here and its handler (declared with the others in SpiNorPart.h); a
// case in SpiNorPartTest's table of commands each part knows. Knows() follows from the row.
const SpiNorPart::CommandRow SpiNorPart::kCommands[] = {
    // opcode                          the part has it when           taken when               handler
    {Fixed(kWriteStatus),              Every,                         Takes::kWhenReady,       &SpiNorPart::OnWriteStatus},
    {Fixed(kReadStatus),               Every,                         Takes::kAlsoWhenBusy,    &SpiNorPart::OnReadStatus},
    {Fixed(kReadFlagStatus),           FlagStatus,                    Takes::kAlsoWhenBusy,    &SpiNorPart::OnReadFlagStatus},
    {Fixed(kReadBankRegister),         BankRegister,                  Takes::kAlsoWhenBusy,    &SpiNorPart::OnReadBankRegister},
    {Fixed(kReadAnyRegister),          AnyRegister,                   Takes::kAlsoWhenBusy,    &SpiNorPart::OnReadAnyRegister},
    {NamedBy(ReadRegister2),           Every,                         Takes::kAlsoWhenBusy,    &SpiNorPart::OnReadRegister},
    {NamedBy(ReadModeRegister),        Every,                         Takes::kAlsoWhenBusy,    &SpiNorPart::OnReadRegister},
    {Fixed(kClearStatus),              StatusErrorBits,               Takes::kAlsoWhenBusy,    &SpiNorPart::OnClearStatus},
    {Fixed(kReadJedecId),              HasJedecId,                    Takes::kWhenReady,       &SpiNorPart::OnReadJedecId},
    {Fixed(kReadManufacturerId),       HasId90,                       Takes::kWhenReady,       &SpiNorPart::OnReadManufacturerId},
    {Fixed(kReleasePowerDown),         Every,                         Takes::kAlsoInPowerDown, &SpiNorPart::OnReleasePowerDown},
    {Fixed(kDeepPowerDown),            Every,                         Takes::kWhenReady,       &SpiNorPart::OnDeepPowerDown},
    {Fixed(kWriteEnable),              Every,                         Takes::kWhenReady,       &SpiNorPart::OnWriteEnable},
    {Fixed(kWriteDisable),             Every,                         Takes::kWhenReady,       &SpiNorPart::OnWriteDisable},
    {Fixed(kEnableWriteStatus),        EnableWriteStatusOrFlagStatus, Takes::kWhenReady,       &SpiNorPart::OnEnableWriteStatusOrClearFlags},
    {Fixed(kRead),                     Every,                         Takes::kWhenReady,       &SpiNorPart::OnRead},
    {Fixed(kRead4),                    FourByteRead,                  Takes::kWhenReady,       &SpiNorPart::OnRead4},
    {Fixed(kReadSfdp),                 HasSfdp,                       Takes::kWhenReady,       &SpiNorPart::OnReadSfdp},
    {Fixed(kProgram),                  Every,                         Takes::kWhenReady,       &SpiNorPart::OnProgram},
    {Fixed(kProgram4),                 FourByteReadProgram,           Takes::kWhenReady,       &SpiNorPart::OnProgram4},
    {NamedBy(Enter4Byte),              Every,                         Takes::kWhenReady,       &SpiNorPart::OnEnter4ByteMode},
    {NamedBy(Exit4Byte),               Every,                         Takes::kWhenReady,       &SpiNorPart::OnExit4ByteMode},
    {NamedBy(GlobalUnlock),            Every,                         Takes::kWhenReady,       &SpiNorPart::OnGlobalUnlock},
    {Fixed(kReadBlockProtection),      HasBlockProtectionRegister,    Takes::kWhenReady,       &SpiNorPart::OnReadBlockProtection},
    {Fixed(kWriteBlockProtection),     HasBlockProtectionRegister,    Takes::kWhenReady,       &SpiNorPart::OnWriteBlockProtection},
    {Fixed(kLockBlockProtection),      HasBlockProtectionRegister,    Takes::kWhenReady,       &SpiNorPart::OnLockBlockProtection},
    {Fixed(kProtectSector),            SectorProtection,              Takes::kWhenReady,       &SpiNorPart::OnProtectSector},
    {Fixed(kUnprotectSector),          SectorProtection,              Takes::kWhenReady,       &SpiNorPart::OnUnprotectSector},
    {Fixed(kReadSectorProtection),     SectorProtection,              Takes::kWhenReady,       &SpiNorPart::OnReadSectorProtection},
    {Fixed(kWriteExtendedAddress),     ExtendedAddressRegister,       Takes::kWhenReady,       &SpiNorPart::OnWriteExtendedAddress},
    {Fixed(kReadExtendedAddress),      ExtendedAddressRegister,       Takes::kWhenReady,       &SpiNorPart::OnReadExtendedAddress},
    {Fixed(kDieSelect),                StackedDies,                   Takes::kWhenReady,       &SpiNorPart::OnDieSelect},
    {Fixed(kWriteBankRegister),        BankRegister,                  Takes::kWhenReady,       &SpiNorPart::OnWriteBankRegister},
    {Fixed(kWriteAnyRegister),         AnyRegister,                   Takes::kWhenReady,       &SpiNorPart::OnWriteAnyRegister},
    {kEachEraseOpcode,                 Every,                         Takes::kWhenReady,       &SpiNorPart::OnErase},
};

void SpiNorPart::BuildDecoder() {
  decoder_.fill(nullptr);
  const auto give = [this](uint8_t opcode, const CommandRow& row) {
    if (opcode != 0 && decoder_[opcode] == nullptr) decoder_[opcode] = &row;
  };
  for (const CommandRow& row : kCommands) {
    if (!row.has(datasheet_)) continue;
    if (row.opcode.erase_column) {
      for (const EraseCommand& erase : datasheet_.erase) give(erase.opcode, row);
    } else {
      give(row.opcode.column != nullptr ? row.opcode.column(datasheet_) : row.opcode.fixed, row);
    }
  }
}

SpiNorPart::SpiNorPart(FlashPartDatasheet datasheet, const Machine& machine, FlashPartFaults faults,
                           FlashPartPowerUp power_up, WriteTiming timing)
    : datasheet_(std::move(datasheet)),
      clock_(machine.clock()),
      faults_(std::move(faults)),
      storage_(Validated(datasheet_).capacity * datasheet_.dies),
      durations_(timing),
      status_(datasheet_.power_up_status),
      bpr_layout_(BprLayout(datasheet_)) {
  BuildDecoder();
  PowerCycle(power_up);
  ApplyStuckBits();
}

void SpiNorPart::SetIdentification(std::vector<uint8_t> jedec_id, std::vector<uint8_t> id90) {
  datasheet_.jedec_id = std::move(jedec_id);
  datasheet_.id90 = std::move(id90);
  BuildDecoder();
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
  status_ &= ~(kBusy | kWriteEnableLatch);
  if (datasheet_.sector_protect_unit != 0) {
    // Every sector powers up protected; a board that says its status shows none unprotected.
    const bool none = power_up.status && (*power_up.status & kAtmelSwpBits) == 0;
    sector_protected_.assign(datasheet_.capacity / datasheet_.sector_protect_unit, !none);
    status_ &= kAtmelSprl;
  }
  four_byte_mode_ = power_up.four_byte_mode;
  write_protect_pin_low_ = power_up.write_protect_pin_low;
  bpr_ = BprPowerUp(bpr_layout_);
  bpr_locked_down_ = false;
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

void SpiNorPart::RestoreStatusWord(uint16_t word) { status_ = word & ~(kBusy | kWriteEnableLatch); }

bool SpiNorPart::busy() const {
  return write_error_ != 0 || (write_pending_ && (faults_.never_ready || clock_.now_ns < busy_until_ns_));
}

uint8_t SpiNorPart::StatusRegister1() const {
  auto value = static_cast<uint8_t>(status_);
  if (datasheet_.sector_protect_unit != 0) {
    const auto protected_count = std::ranges::count(sector_protected_, true);
    const uint8_t state = protected_count == 0                              ? 0
                          : protected_count == std::ssize(sector_protected_) ? kAtmelAllProtected
                                                                            : kAtmelSomeProtected;
    value = static_cast<uint8_t>((value & kAtmelSprl) | state | (write_protect_pin_low_ ? 0 : kAtmelWpPinHigh));
  }
  return value | write_error_ | erase_program_error_;
}

uint8_t SpiNorPart::status() const {
  const bool write_enable = write_enable_ && (!write_pending_ || busy());
  return StatusRegister1() | (busy() ? kBusy : 0) | (write_enable ? kWriteEnableLatch : 0);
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
  busy_until_ns_ = clock_.now_ns + duration_ns;
  Settle();
}

// A program or erase into a protected area: nothing changes but what the part reports.
void SpiNorPart::RefuseWrite(uint8_t status_error, uint8_t flag_error) {
  switch (datasheet_.write_error_report) {
    case WriteErrorReport::kStatusErrorBits:
      write_error_ |= status_error;  // the latch stays set, as the datasheet has it
      return;
    case WriteErrorReport::kFlagStatus:
      // The latch stays set too (Linux spi-nor's Micron ready check clears the flags and sends
      // 0x04 after a failed write; uncertain, one source): a driver that takes a clear latch as
      // proof of a write's end shows.
      flag_errors_ |= flag_error | kFlagProtectionError;
      return;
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
                            SpiPath path, const SpiFixedStorage* received_storage) {
  Settle();
  const bool was_busy = busy();
  const bool after_enable_write_status = std::exchange(write_status_armed_, false);
  const CommandRow* row = decoder_[opcode];
  const bool taken = row != nullptr &&
                     std::ranges::find(faults_.ignored_opcodes, opcode) == faults_.ignored_opcodes.end() &&
                     (deep_power_down_ ? row->takes == Takes::kAlsoInPowerDown
                                       : !was_busy || row->takes == Takes::kAlsoWhenBusy);
  Line line(sent.size(), received);
  if (taken) (this->*row->handler)({opcode, sent, line, after_enable_write_status});
  line.Finish();
  const SpiCommandView command{clock_.now_ns, path, opcode, sent, received, was_busy, received_storage};
  counts_.Add(command);
  if (sink_ != nullptr) sink_->Take(command);
}

// The status write runs after write enable, or on SST parts right after 0x50.
void SpiNorPart::OnWriteStatus(const Command& command) {
  if (command.after_enable_write_status || write_enable_) WriteStatus(command.sent);
}

// Register reads repeat the register for as long as the controller clocks.
void SpiNorPart::OnReadStatus(const Command& command) { command.line.Fill(0, status()); }

void SpiNorPart::OnReadFlagStatus(const Command& command) {
  command.line.Fill(0, (busy() ? 0 : kFlagReady) | flag_errors_ | (four_byte_mode_ ? kFlagFourByte : 0));
}

// The second status register and the register that shows 4-byte addressing; where one read is
// both, it shows both.
void SpiNorPart::OnReadRegister(const Command& command) {
  const AddressModeRegister& mode = datasheet_.mode_register;
  uint8_t value = 0;
  if (command.opcode == datasheet_.read_register2) value |= static_cast<uint8_t>(status_ >> 8);
  if (command.opcode == mode.opcode) value |= (mode.other_bits & ~mode.bit) | (four_byte_mode_ ? mode.bit : 0);
  command.line.Fill(0, value);
}

void SpiNorPart::OnClearStatus(const Command&) { write_error_ = 0; }

void SpiNorPart::OnReadJedecId(const Command& command) {
  const auto& id = datasheet_.jedec_id;
  for (size_t k = 0; k < command.line.size(); ++k) command.line.Put(k, id[k % id.size()]);
}

void SpiNorPart::OnReadManufacturerId(const Command& command) { ReadId(command.sent, command.line, false); }

void SpiNorPart::OnReleasePowerDown(const Command& command) {
  deep_power_down_ = false;
  ReadId(command.sent, command.line, !datasheet_.ab_reads_id90);
}

void SpiNorPart::OnDeepPowerDown(const Command&) { deep_power_down_ = true; }

void SpiNorPart::OnWriteEnable(const Command&) { write_enable_ = true; }

void SpiNorPart::OnWriteDisable(const Command&) { write_enable_ = false; }

// 0x50 is SST's Enable Write Status, which arms the next command's status write, and Micron's
// Clear Flag Status.
void SpiNorPart::OnEnableWriteStatusOrClearFlags(const Command&) {
  if (datasheet_.enable_write_status) {
    write_status_armed_ = true;
  } else {
    flag_errors_ = 0;
  }
}

void SpiNorPart::OnRead(const Command& command) { Read(command.sent, AddressBytes(), command.line); }

void SpiNorPart::OnRead4(const Command& command) { Read(command.sent, 4, command.line); }

// The SFDP area reads as all ones past its end.
void SpiNorPart::OnReadSfdp(const Command& command) {
  constexpr size_t kAddressBytes = 3;
  constexpr size_t kDummyBytes = 1;
  if (command.sent.size() < kAddressBytes) return;
  size_t at = size_t{command.sent[0]} << 16 | size_t{command.sent[1]} << 8 | command.sent[2];
  const auto& area = datasheet_.sfdp;
  for (size_t k = kAddressBytes + kDummyBytes; k < command.line.size(); ++k, ++at) {
    command.line.Put(k, at < area.size() ? area[at] : 0xFF);
  }
}

void SpiNorPart::OnProgram(const Command& command) { Program(command.sent, AddressBytes()); }

void SpiNorPart::OnProgram4(const Command& command) { Program(command.sent, 4); }

// Micron parts switch the addressing mode only after write enable, and the switch clears it.
void SpiNorPart::OnEnter4ByteMode(const Command&) {
  if (!datasheet_.mode_switch_needs_write_enable || write_enable_) {
    four_byte_mode_ = true;
    if (datasheet_.mode_switch_needs_write_enable) write_enable_ = false;
  }
}

void SpiNorPart::OnExit4ByteMode(const Command&) {
  if (!datasheet_.mode_switch_needs_write_enable || write_enable_) {
    four_byte_mode_ = false;
    extended_address_ = datasheet_.exit_sets_extended_address ? 1 : 0;
    if (datasheet_.mode_switch_needs_write_enable) write_enable_ = false;
  }
}

// ULBPR clears every write-lock bit of the block protection register (the read-locks stay), unless
// LBPR locked the register down.
void SpiNorPart::OnGlobalUnlock(const Command&) {
  if (!write_enable_) return;
  if (!bpr_locked_down_) {
    for (const BprBlock& block : bpr_layout_) SetBprBit(bpr_, block.write_lock, false);
  }
  write_enable_ = false;
}

// The register, highest byte first; past its end the part drives nothing (uncertain).
void SpiNorPart::OnReadBlockProtection(const Command& command) {
  command.line.Copy(0, std::span(bpr_).first(std::min(bpr_.size(), command.line.size())));
}

// The whole register, highest byte first, after write enable and unless locked down; a write of
// another length is not run (uncertain: the datasheets give only the whole register's). Either
// way the latch clears. The register is volatile: the write takes no write-in-progress time.
void SpiNorPart::OnWriteBlockProtection(const Command& command) {
  if (write_enable_ && !bpr_locked_down_ && command.sent.size() == bpr_.size()) {
    std::ranges::copy(command.sent, bpr_.begin());
  }
  write_enable_ = false;
}

// LBPR after write enable (uncertain: the instruction table's column is not in the sources).
void SpiNorPart::OnLockBlockProtection(const Command&) {
  if (write_enable_) bpr_locked_down_ = true;
  write_enable_ = false;
}

// Atmel: protect and unprotect one sector, after write enable and while SPRL is clear; either
// way the latch clears.
void SpiNorPart::OnProtectSector(const Command& command) {
  uint32_t address = 0;
  if (write_enable_ && (status_ & kAtmelSprl) == 0 && command.sent.size() == 3 && TakeAddress(command.sent, 3, address)) {
    sector_protected_[address / datasheet_.sector_protect_unit] = true;
  }
  write_enable_ = false;
}

void SpiNorPart::OnUnprotectSector(const Command& command) {
  uint32_t address = 0;
  if (write_enable_ && (status_ & kAtmelSprl) == 0 && command.sent.size() == 3 && TakeAddress(command.sent, 3, address)) {
    sector_protected_[address / datasheet_.sector_protect_unit] = false;
  }
  write_enable_ = false;
}

void SpiNorPart::OnReadSectorProtection(const Command& command) {
  uint32_t address = 0;
  if (!TakeAddress(command.sent, 3, address)) return;
  const bool protected_sector = sector_protected_[address / datasheet_.sector_protect_unit];
  command.line.Fill(3, protected_sector ? kAtmelSectorProtected : kAtmelSectorUnprotected);
}

void SpiNorPart::OnWriteExtendedAddress(const Command& command) {
  if (write_enable_ && command.sent.size() == 1) {
    extended_address_ = command.sent[0];
    write_enable_ = false;
  }
}

void SpiNorPart::OnReadExtendedAddress(const Command& command) { command.line.Fill(0, extended_address_); }

void SpiNorPart::OnDieSelect(const Command& command) {
  if (command.sent.size() == 1 && command.sent[0] < datasheet_.dies) die_ = command.sent[0];
}

void SpiNorPart::OnReadBankRegister(const Command& command) {
  command.line.Fill(0, (four_byte_mode_ ? kBankExtendedAddressing : 0) | extended_address_);
}

// Linux writes the bank register without a write enable (its Spansion 4-byte set-up), and so
// does the model: the datasheet's rule is not in the sources (uncertain).
void SpiNorPart::OnWriteBankRegister(const Command& command) {
  if (command.sent.size() != 1) return;
  four_byte_mode_ = (command.sent[0] & kBankExtendedAddressing) != 0;
  extended_address_ = command.sent[0] & kBankAddressBits;
}

// The register's address, in the current mode's bytes, then its value; only SR1V and CR2V are
// modelled (CR2V's other bits read 0: not modelled), other addresses drive nothing. Whether the
// read takes dummy cycles is not in the sources: none are modelled (uncertain).
void SpiNorPart::OnReadAnyRegister(const Command& command) {
  const unsigned bytes = AddressBytes();
  if (command.sent.size() < bytes) return;
  uint32_t address = 0;
  for (unsigned i = 0; i < bytes; ++i) address = (address << 8) | command.sent[i];
  uint8_t value = 0;
  if (address == kStatusRegister1Volatile) {
    value = status();
  } else if (address == kConfigRegister2Volatile) {
    value = four_byte_mode_ ? kConfig2AddressLength : 0;
  } else {
    return;
  }
  command.line.Fill(bytes, value);
}

void SpiNorPart::OnWriteAnyRegister(const Command& command) {
  const unsigned bytes = AddressBytes();
  if (!write_enable_ || command.sent.size() != bytes + 1) return;
  uint32_t address = 0;
  for (unsigned i = 0; i < bytes; ++i) address = (address << 8) | command.sent[i];
  if (address == kConfigRegister2Volatile) four_byte_mode_ = (command.sent[bytes] & kConfig2AddressLength) != 0;
  write_enable_ = false;
}

// 0x90 (and 0xAB) clock in an address first, while the part drives nothing; then the part
// answers manufacturer and device in turn, device first when address bit 0 is set, or (0xAB
// on most parts) the device byte alone. Address bytes the controller did not send are the
// zeros it clocks out while receiving.
void SpiNorPart::ReadId(std::span<const uint8_t> sent, Line& out, bool device_only) const {
  const auto& id = datasheet_.id90;
  if (id.empty()) return;
  const unsigned address_bytes = device_only || datasheet_.ab_reads_id90 ? 3 : datasheet_.id90_address_bytes;
  const bool device_first = sent.size() >= address_bytes && address_bytes > 0 && (sent[address_bytes - 1] & 1) != 0;
  for (size_t k = address_bytes; k < out.size(); ++k) {
    const size_t n = k - address_bytes;
    out.Put(k, device_only ? id.back() : id[(n + (device_first ? 1 : 0)) % id.size()]);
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

void SpiNorPart::Read(std::span<const uint8_t> sent, unsigned address_bytes, Line& out) const {
  uint32_t address = 0;
  if (!TakeAddress(sent, address_bytes, address)) return;
  const auto memory = storage_.bytes().subspan(DieBase(), datasheet_.capacity);
  // Reads run on through the whole array and wrap to 0 after its end: copied a run at a time.
  if (memory.empty()) return;
  size_t at = address & (datasheet_.capacity - 1);
  for (size_t k = address_bytes; k < out.size();) {
    const size_t run = std::min(out.size() - k, memory.size() - at);
    out.Copy(k, memory.subspan(at, run));
    k += run;
    at = 0;
  }
  if (std::ranges::none_of(bpr_layout_, [this](const BprBlock& b) { return b.read_lock && BprBit(bpr_, *b.read_lock); })) {
    return;
  }
  for (size_t k = address_bytes; k < out.size(); ++k) {
    const BprBlock& block = BprBlockAt(bpr_layout_, static_cast<uint32_t>((address + k - address_bytes) & (datasheet_.capacity - 1)));
    if (block.read_lock && BprBit(bpr_, *block.read_lock)) out.Put(k, kReadLockedByte);
  }
}

void SpiNorPart::Program(std::span<const uint8_t> sent, unsigned address_bytes) {
  uint32_t address = 0;
  // Without data bytes the command is incomplete and the part does not run it.
  if (!write_enable_ || sent.size() <= address_bytes || !TakeAddress(sent, address_bytes, address)) return;
  auto data = sent.subspan(address_bytes);
  const uint32_t page = datasheet_.page_size;
  const uint32_t page_base = address & ~(page - 1);
  if (RangeProtected(page_base, page)) {
    RefuseWrite(kSpansionProgramError, kFlagProgramError);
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
// erase among the edge blocks of the bottom or the top of the part (or of the one end that has
// them), that edge block.
void SpiNorPart::EraseExtent(const EraseCommand& command, uint32_t address, uint32_t& first,
                               uint32_t& length) const {
  length = std::min(command.size, datasheet_.capacity);
  first = address & ~(length - 1);
  const auto& edges = datasheet_.edge_blocks;
  if (edges.empty() || command.size <= std::ranges::min(edges)) return;
  const bool at_bottom = datasheet_.edge_blocks_at != EdgeBlocksAt::kTop;
  const bool at_top = datasheet_.edge_blocks_at != EdgeBlocksAt::kBottom;
  uint32_t bottom = 0;
  for (uint32_t size : edges) {
    const uint32_t top = datasheet_.capacity - bottom - size;
    if (at_bottom && address >= bottom && address < bottom + size) {
      first = bottom;
      length = size;
    } else if (at_top && address >= top && address < top + size) {
      first = top;
      length = size;
    }
    bottom += size;
  }
}

void SpiNorPart::OnErase(const Command& command) {
  const EraseCommand& erase = *std::ranges::find(datasheet_.erase, command.opcode, &EraseCommand::opcode);
  const std::span<const uint8_t> sent = command.sent;
  if (!write_enable_) return;
  uint32_t first = 0;
  uint32_t length = datasheet_.capacity;
  // An erase runs only when chip select rises right after its last address byte.
  if (erase.addressing == EraseAddressing::kNone) {
    if (!sent.empty()) return;
  } else {
    const unsigned bytes = erase.addressing == EraseAddressing::kFourByte ? 4 : AddressBytes();
    uint32_t address = 0;
    if (sent.size() != bytes || !TakeAddress(sent, bytes, address)) return;
    if (erase.reach != 0 && address >= erase.reach) return;
    EraseExtent(erase, address, first, length);
  }
  if (RangeProtected(first, length)) {
    RefuseWrite(kSpansionEraseError, kFlagEraseError);
    return;
  }
  std::memset(storage_.bytes().data() + DieBase() + first, 0xFF, length);
  EndEraseOrProgram(ApplyStuckBits(DieBase() + first, length));
  StartWrite(durations_.Next(erase.time_ns, erase.max_ns));
}

// The status write takes one byte per status register, register 1 first; a longer write is
// not run, and neither is any while SRWD/SRP0 is set and WP# is low.
void SpiNorPart::WriteStatus(std::span<const uint8_t> sent) {
  if (sent.empty() || sent.size() > datasheet_.status_registers) return;
  const uint8_t srwd = datasheet_.status_protect_bit;
  if (srwd != 0 && (status_ & srwd) != 0 && write_protect_pin_low_) return;
  if (datasheet_.sector_protect_unit != 0 && (status_ & kAtmelSprl) == 0) {
    // Global protect and unprotect: only bits 5-2 all 0 or all 1 change the sectors.
    const uint8_t global = sent[0] & kAtmelGlobalProtectBits;
    if (global == 0 || global == kAtmelGlobalProtectBits) {
      std::fill(sector_protected_.begin(), sector_protected_.end(), global != 0);
    }
  }
  uint16_t word = sent[0];
  uint16_t mask = datasheet_.status_writable & 0x00FF;
  if (sent.size() > 1) {
    word |= static_cast<uint16_t>(sent[1] << 8);
    mask = datasheet_.status_writable;
  }
  status_ = static_cast<uint16_t>(((status_ & ~mask) | (word & mask)) & ~(kBusy | kWriteEnableLatch));
  StartWrite(durations_.Next(datasheet_.status_write_ns, datasheet_.status_write_max_ns));
}

// The protected area of the status bits is one run at the top or the bottom of the part, so a
// range overlaps it exactly when one of its ends lies in it; per-sector protection and the
// block protection register are looked up block by block (a chip erase: every block).
bool SpiNorPart::RangeProtected(uint32_t first, uint32_t length) const {
  if (const uint32_t unit = datasheet_.sector_protect_unit; unit != 0) {
    for (uint32_t sector = first / unit; sector <= (first + length - 1) / unit; ++sector) {
      if (sector_protected_[sector]) return true;
    }
    return false;
  }
  if (!bpr_layout_.empty()) {
    const uint64_t end = uint64_t{first} + length;
    for (const BprBlock* block = &BprBlockAt(bpr_layout_, first); block != bpr_layout_.data() + bpr_layout_.size() && block->first < end;
         ++block) {
      if (BprBit(bpr_, block->write_lock)) return true;
    }
    return false;
  }
  return IsProtected(first) || IsProtected(first + length - 1);
}

bool SpiNorPart::IsProtected(uint32_t offset) const {
  if (datasheet_.sector_protect_unit != 0) return sector_protected_[offset / datasheet_.sector_protect_unit];
  if (!bpr_layout_.empty()) return BprBit(bpr_, BprBlockAt(bpr_layout_, offset).write_lock);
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
