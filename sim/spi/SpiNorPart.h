// The generic SPI NOR flash part: one state machine driven by a catalogue row. It behaves as
// datasheets describe: identification, status register with write-enable latch and
// write-in-progress in virtual time, reads, page program that only clears bits, erases to 0xFF,
// block protection, 3- and 4-byte addressing. Commands arrive whole (the opcode, the bytes sent,
// the number of bytes to clock back), as a controller transaction delivers them, and are decoded
// by one table of commands (SpiNorPart.cpp); the opcodes and register bits are SpiOpcodes.h's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/spi/BlockProtectionRegister.h"
#include "sim/spi/FlashPartDatasheet.h"
#include "sim/spi/FlashStorage.h"
#include "sim/spi/SpiCommandLog.h"
#include "sim/spi/WriteTiming.h"

namespace lvdsdxe {
struct VirtualClock;
}  // namespace lvdsdxe

namespace lvdsdxe::sim {

class Machine;

// Bits of one byte that read as a fixed value whatever is programmed or erased.
struct StuckBits {
  uint32_t offset;
  uint8_t mask;   // the stuck bits
  uint8_t value;  // what they read as
};

struct FlashPartFaults {
  std::vector<StuckBits> stuck_bits{};
  std::vector<uint8_t> ignored_opcodes{};  // taken as unknown: no effect, the bus reads 0xFF
  bool never_ready = false;              // write-in-progress never clears after a write
};

// The part's state at power-up; unset members take the catalogue row's values.
struct FlashPartPowerUp {
  // Status register 1: what a non-volatile part holds (else its factory value), what power-up
  // sets on a volatile one.
  std::optional<uint8_t> status{};
  bool four_byte_mode = false;
  bool write_protect_pin_low = false;  // WP# held low: SRWD/SRP0 then locks the status register
};

class SpiNorPart {
 public:
  // The clock is the machine's virtual time; the part only reads it.
  SpiNorPart(FlashPartDatasheet datasheet, const Machine& machine, FlashPartFaults faults = {},
               FlashPartPowerUp power_up = {}, WriteTiming timing = {});

  // One transaction: the part takes the opcode and the sent bytes, and returns the
  // `receive_count` bytes it drives after them (0xFF where it drives nothing).
  std::vector<uint8_t> Transfer(uint8_t opcode, std::span<const uint8_t> sent,
                                size_t receive_count, SpiPath path = SpiPath::kController);
  // The same, into `received`, which must not overlap `sent`; `received_storage`, when given,
  // holds `received` and keeps it as the part leaves it (the command's sink may keep a view).
  void Transfer(uint8_t opcode, std::span<const uint8_t> sent, std::span<uint8_t> received, SpiPath path,
                const SpiFixedStorage* received_storage = nullptr);

  const FlashPartDatasheet& datasheet() const { return datasheet_; }
  // Whether the part has a command with this opcode: its row of the command table gives it one
  // (a command it does not have is ignored).
  bool Knows(uint8_t opcode) const { return decoder_[opcode] != nullptr; }

  // Another chip of the same shape in the socket: from now on the part answers 0x9F and 0x90
  // with these bytes (empty: it does not know the command). The contents stay.
  void SetIdentification(std::vector<uint8_t> jedec_id, std::vector<uint8_t> id90);
  // Another chip of the same part with these faults in the socket, the contents kept; stuck
  // bits take their value at once.
  void SetFaults(FlashPartFaults faults);
  // Power off and on: write enable, lock, errors and addressing mode as a power-up leaves
  // them; the contents and the non-volatile status bits stay.
  void PowerCycle(FlashPartPowerUp power_up = {});
  // From now on writes take the times `timing` chooses.
  void SetWriteTiming(WriteTiming timing) { durations_ = WriteDurations(timing); }
  // The status word (register 1 in bits 0-7, the second register in bits 8-15) without the
  // write-in-progress and write-enable bits: what a board keeps across power cycles.
  uint16_t status_word() const { return status_; }
  void RestoreStatusWord(uint16_t word);
  // The array itself, for services that read and write flash contents directly.
  std::span<uint8_t> contents() { return storage_.bytes(); }
  std::span<const uint8_t> contents() const { return storage_.bytes(); }
  const FlashStorage& storage() const { return storage_; }

  uint8_t status() const;  // status register 1 as a status read would show it now
  bool busy() const;
  bool four_byte_mode() const { return four_byte_mode_; }
  // Whether the byte at `offset` (of the selected die) is under protection now.
  bool IsProtected(uint32_t offset) const;
  // SST 26VF: the block protection register as RBPR sends it (empty on other parts).
  std::span<const uint8_t> block_protection() const { return bpr_; }
  uint8_t selected_die() const { return die_; }

  const SpiCommandCounts& counts() const { return counts_; }
  // From now on every command also goes to `sink` (nullptr: none); the part does not own it.
  void SetCommandSink(SpiCommandSink* sink) { sink_ = sink; }
  SpiCommandSink* command_sink() const { return sink_; }

 private:
  class Line;
  struct Command;
  struct CommandRow;
  // The command table, one row per command (SpiNorPart.cpp).
  static const CommandRow kCommands[];

  void BuildDecoder();
  void Settle();
  bool TakeAddress(std::span<const uint8_t> sent, unsigned bytes, uint32_t& address) const;
  unsigned AddressBytes() const { return four_byte_mode_ ? 4 : 3; }
  uint32_t DieBase() const { return die_ * datasheet_.capacity; }
  void StartWrite(uint64_t duration_ns);
  void RefuseWrite(uint8_t status_error, uint8_t flag_error);
  void ReadId(std::span<const uint8_t> sent, Line& out, bool device_only) const;
  void Read(std::span<const uint8_t> sent, unsigned address_bytes, Line& out) const;
  void Program(std::span<const uint8_t> sent, unsigned address_bytes);
  void EraseExtent(const EraseCommand& command, uint32_t address, uint32_t& first, uint32_t& length) const;
  void WriteStatus(std::span<const uint8_t> sent);
  uint8_t StatusRegister1() const;
  bool RangeProtected(uint32_t first, uint32_t length) const;
  bool BlockProtected(uint32_t offset) const;
  // Whether a stuck bit changed a byte of storage bytes [first, first + length): a write just
  // made there did not take everywhere.
  bool ApplyStuckBits(uint64_t first = 0, uint64_t length = 0);
  void EndEraseOrProgram(bool failed);

  // The handlers of the command table's rows.
  void OnWriteStatus(const Command& command);
  void OnReadStatus(const Command& command);
  void OnReadFlagStatus(const Command& command);
  void OnReadRegister(const Command& command);
  void OnClearStatus(const Command& command);
  void OnReadJedecId(const Command& command);
  void OnReadManufacturerId(const Command& command);
  void OnReleasePowerDown(const Command& command);
  void OnDeepPowerDown(const Command& command);
  void OnWriteEnable(const Command& command);
  void OnWriteDisable(const Command& command);
  void OnEnableWriteStatusOrClearFlags(const Command& command);
  void OnRead(const Command& command);
  void OnRead4(const Command& command);
  void OnReadSfdp(const Command& command);
  void OnProgram(const Command& command);
  void OnProgram4(const Command& command);
  void OnEnter4ByteMode(const Command& command);
  void OnExit4ByteMode(const Command& command);
  void OnGlobalUnlock(const Command& command);
  void OnReadBlockProtection(const Command& command);
  void OnWriteBlockProtection(const Command& command);
  void OnLockBlockProtection(const Command& command);
  void OnProtectSector(const Command& command);
  void OnUnprotectSector(const Command& command);
  void OnReadSectorProtection(const Command& command);
  void OnWriteExtendedAddress(const Command& command);
  void OnReadExtendedAddress(const Command& command);
  void OnDieSelect(const Command& command);
  void OnReadBankRegister(const Command& command);
  void OnWriteBankRegister(const Command& command);
  void OnReadAnyRegister(const Command& command);
  void OnWriteAnyRegister(const Command& command);
  void OnErase(const Command& command);

  FlashPartDatasheet datasheet_;
  const VirtualClock& clock_;  // the machine's
  FlashPartFaults faults_;
  FlashStorage storage_;
  SpiCommandCounts counts_;
  SpiCommandSink* sink_ = nullptr;
  WriteDurations durations_;
  uint16_t status_ = 0;  // the status word's stored bits; WIP and WEL are kept apart
  bool write_enable_ = false;
  bool write_status_armed_ = false;  // SST: 0x50 just sent
  bool four_byte_mode_ = false;
  bool write_protect_pin_low_ = false;
  bool deep_power_down_ = false;
  uint8_t write_error_ = 0;   // Spansion P_ERR/E_ERR: write in progress until Clear Status
  uint8_t flag_errors_ = 0;   // Micron flag status error bits
  uint8_t erase_program_error_ = 0;  // Atmel EPE
  uint8_t extended_address_ = 0;
  uint8_t die_ = 0;
  std::vector<bool> sector_protected_{};  // Atmel per-sector protection
  std::vector<BprBlock> bpr_layout_{};    // SST 26VF: the blocks of the block protection register
  std::vector<uint8_t> bpr_{};            // and the register, highest byte first
  bool bpr_locked_down_ = false;          // LBPR sent since power-up
  uint64_t busy_until_ns_ = 0;
  bool write_pending_ = false;  // a write is running; its end clears the write-enable latch
  // By opcode, the command table's row that gives this part the command, or nullptr.
  std::array<const CommandRow*, 256> decoder_{};
};

}  // namespace lvdsdxe::sim
