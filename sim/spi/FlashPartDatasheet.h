// A SPI NOR flash part as data: one catalogue row per real part, its quirks as columns. The
// generic part model (SpiFlashPart) behaves as the row says; nothing about a part is code.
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
};

// Status-register block protection. The block-protect value is made of the `bits` of status
// register 1, lowest bit first. Value 0 protects nothing; value v protects `unit` << (v - 1)
// bytes at the top of the part (at the bottom when `bottom_bit` is set), and the whole part once
// that reaches the capacity. A `unit` of 0 means any non-zero value protects the whole part.
struct BlockProtect {
  uint8_t bits = 0x1C;
  uint8_t bottom_bit = 0;
  uint32_t unit = 0x10000;
};

// The register read that shows 4-byte addressing: opcode (0x15, 0x16, 0x35, 0x70) and the bit
// that is set in 4-byte mode. Opcode 0: no such read (any other register read answers 0xFF, as
// an opcode the part does not know).
struct AddressModeRegister {
  uint8_t opcode = 0;
  uint8_t bit = 0;
};

struct FlashPartDatasheet {
  std::string name{};               // catalogue key, e.g. "Winbond W25Q128JV"
  std::vector<uint8_t> jedec_id{};  // answer to 0x9F; empty: the part does not know 0x9F
  std::vector<uint8_t> id90{};      // answer to 0x90 (manufacturer, device); empty: no 0x90
  uint32_t capacity = 0;          // bytes, a power of two of at least 4 KiB
  uint32_t page_size = 256;       // program wraps inside a page; 1: one byte per program command
  std::vector<EraseCommand> erase{};
  BlockProtect protect{};
  uint8_t status_writable = 0xFC;  // status bits that the status write (0x01) changes
  uint8_t power_up_status = 0;     // status register 1 at power-up (BP bits of parts sold locked)
  AddressModeRegister mode_register{};
  uint8_t enter_4byte = 0;  // 0xB7, or 0 when the part has none
  uint8_t exit_4byte = 0;   // 0xE9, 0x29, 0xB8, or 0 when the part has none
  bool mode_switch_needs_write_enable = false;  // Micron: 0xB7/0xE9 only after 0x06
  bool four_byte_read_program = false;          // knows 0x13 and 0x12
  bool enable_write_status = false;             // SST: 0x50 arms the status write
  uint8_t global_unlock = 0;  // SST 26VF: powers up all locked until this opcode (0x98)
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
