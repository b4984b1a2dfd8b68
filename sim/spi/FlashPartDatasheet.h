// A SPI NOR flash part as data: one catalogue row per real part, its quirks as columns. The
// generic part model (SpiNorPart) behaves as the row says; nothing about a part is code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lvdsdxe::sim {

// How an erase command takes its address.
enum class EraseAddressing : uint8_t {
  kCurrentMode,  // 3 or 4 bytes, as the part's addressing mode is
  kFourByte,     // always 4 bytes (0x21, 0xDC)
  kNone,         // no address: the whole part (0x60, 0xC7)
};

struct EraseCommand {
  uint8_t opcode;
  uint32_t size;  // bytes erased, aligned down to this size; ignored for kNone (whole part)
  EraseAddressing addressing;
  uint64_t time_ns;      // typical duration of the write-in-progress
  uint64_t max_ns = 0;  // the datasheet's maximum; 0: the typical time
  // Not 0: the erase reaches only the parameter sectors in the part's lowest `reach` bytes and
  // is ignored elsewhere (S25FL127S's 4 KiB erase).
  uint32_t reach = 0;
};

// Where the edge blocks are: at both ends (SST 26VF) or at one end only (a boot-block part).
enum class EdgeBlocksAt : uint8_t { kBothEnds, kBottom, kTop };

// Status-register block protection, over the status word: status register 1 in bits 0-7 and
// the part's second register (status register 2, or the configuration register on Spansion
// and Macronix parts) in bits 8-15. The block-protect value is made of the `bits`, lowest bit
// first. Value 0 protects nothing; value v protects `unit` << (v - 1) bytes at the top of the
// part (at the bottom when `bottom_bit` is set), and the whole part once that reaches the
// capacity. A `unit` of 0 means any non-zero value protects the whole part. With `sector_bit`
// set (SEC), value v protects 4 KiB << (v - 1), at most 32 KiB, and the largest value still the
// whole part; with `complement_bit` set (CMP), the protected area is the complement.
struct BlockProtect {
  uint16_t bits = 0x1C;
  uint16_t bottom_bit = 0;
  uint32_t unit = 0x10000;
  uint16_t sector_bit = 0;
  uint16_t complement_bit = 0;
};

// How a part shows a program or erase that it refused because the area is protected.
enum class WriteErrorReport : uint8_t {
  kNone,             // it only clears the write-enable latch
  kStatusErrorBits,  // Spansion S25FL-S/FS-S: P_ERR/E_ERR (status bits 6/5) set and write in
                     // progress held until Clear Status (0x30)
  kFlagStatus,       // Micron N25Q/MT25Q: the flag status register (0x70) shows the protection
                     // error (bit 1) with the program or erase error (bit 4/5); 0x50 clears it
};

// The register read that shows 4-byte addressing: opcode (0x15, 0x16, 0x35, 0x70) and the bit
// that is set in 4-byte mode. Opcode 0: no such read (any other register read answers 0xFF, as
// an opcode the part does not know).
struct AddressModeRegister {
  uint8_t opcode = 0;
  uint8_t bit = 0;
  uint8_t other_bits = 0;  // what the register's other bits read
};

struct FlashPartDatasheet {
  std::string name{};               // catalogue key, e.g. "Winbond W25Q128JV"
  std::vector<uint8_t> jedec_id{};  // answer to 0x9F; empty: the part does not know 0x9F
  std::vector<uint8_t> id90{};      // answer to 0x90 (manufacturer, device); empty: no 0x90
  uint32_t capacity = 0;          // bytes, a power of two of at least 4 KiB
  uint32_t page_size = 256;       // program wraps inside a page; 1: one byte per program command
  std::vector<EraseCommand> erase{};
  BlockProtect protect{};
  uint16_t status_writable = 0xFC;  // status-word bits that the status write (0x01) changes
  uint16_t power_up_status = 0;     // the status word as the part leaves the factory
  uint8_t status_registers = 1;     // bytes the status write takes; a longer one is ignored
  uint8_t read_register2 = 0;       // opcode reading bits 8-15 of the status word (0x35, 0x15)
  bool status_volatile = false;     // the status word returns to power_up_status at power-up
  uint8_t status_protect_bit = 0x80;  // SRWD/SRP0: set, with WP# low, status writes are ignored
  AddressModeRegister mode_register{};
  uint8_t enter_4byte = 0;  // 0xB7, or 0 when the part has none
  uint8_t exit_4byte = 0;   // 0xE9, 0x29, 0xB8, or 0 when the part has none
  bool mode_switch_needs_write_enable = false;  // Micron: 0xB7/0xE9 only after 0x06, which they clear
  bool four_byte_read_program = false;          // knows 0x13 and 0x12
  bool four_byte_read = false;  // knows 0x13 without the other 4-byte opcodes (W25Q256FV)
  bool extended_address_register = false;  // 0xC5 writes (after 0x06), 0xC8 reads the byte that
                                           // gives 3-byte addresses their bits 24-31
  bool exit_sets_extended_address = false;  // W25Q256FV: leaving 4-byte mode sets that byte to 1
  std::vector<uint8_t> sfdp{};  // the SFDP area that 0x5A reads; empty: the part has no 0x5A
  bool bank_register = false;   // S25FL-S: 0x16 reads, 0x17 writes the bank register: bit 7
                                // (EXTADD) is 4-byte mode, bits 0-1 give 3-byte addresses
                                // their bits 24-25
  bool any_register = false;    // S25FS-S: 0x65 reads, 0x71 (after 0x06) writes a register by
                                // its address; CR2V (0x800003) bit 7 is 4-byte mode
  bool enable_write_status = false;             // SST: 0x50 arms the status write
  uint8_t id90_address_bytes = 3;  // 0x90 takes this address first (0xFF out meanwhile); bit 0
                                   // of the address set: device before manufacturer
  bool ab_reads_id90 = false;      // SST: 0xAB with its address answers as 0x90; elsewhere it
                                   // answers the device byte (the release from power-down's id)
  WriteErrorReport write_error_report = WriteErrorReport::kNone;
  uint32_t sector_protect_unit = 0;  // Atmel AT25DF/AT26DF: sectors of this size protected one
                                     // by one (0x36, 0x39, 0x3C), all at power-up
  uint8_t erase_program_error_bit = 0;  // Atmel EPE: set by an erase or program that left a byte
                                        // otherwise than commanded, cleared by one that did not
  std::vector<uint32_t> edge_blocks{};  // SST 26VF: block sizes from address 0 up, mirrored at
                                        // the top; a block erase there erases the block
  EdgeBlocksAt edge_blocks_at = EdgeBlocksAt::kBothEnds;
  uint8_t dies = 1;  // stacked dies of `capacity` each, chosen by die select (0xC2)
  // SST 26VF: the block protection register (BlockProtectionRegister.h) over the edge blocks:
  // RBPR 0x72, WBPR 0x42, LBPR 0x8D; every block write-locked at power-up.
  bool block_protection_register = false;
  uint8_t global_unlock = 0;  // SST 26VF ULBPR (0x98, after write enable): clears every write-lock bit
  uint64_t program_ns = 700'000;  // typical page (or byte) program time
  uint64_t program_max_ns = 0;    // the datasheet's maximum; 0: the typical time
  uint64_t status_write_ns = 10'000'000;
  uint64_t status_write_max_ns = 0;
};

// Every modelled part, one row each.
const std::vector<FlashPartDatasheet>& FlashCatalog();

// The row of that name, or nullptr.
const FlashPartDatasheet* FindFlashPart(std::string_view name);

// The first row that answers 0x9F with these three bytes; for any other id a generic part with
// the capacity that the id's third byte implies, shaped like the rows of the same id word (or
// manufacturer), so an unknown id still answers as that id.
FlashPartDatasheet FlashPartForJedecId(std::span<const uint8_t, 3> id);

// The capacity a JEDEC capacity code stands for: 2^c for 0x10-0x1F, 64 MiB to 256 MiB for
// 0x20-0x22, 2^(c-0x20) for 0x30-0x3F (the low-voltage series); 16 MiB for any other code.
uint32_t CapacityFromJedecCode(uint8_t code);

}  // namespace lvdsdxe::sim
