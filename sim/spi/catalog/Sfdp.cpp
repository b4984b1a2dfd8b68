#include "sim/spi/catalog/Sfdp.h"

#include <algorithm>
#include <bit>

namespace lvdsdxe::sim::catalog {
namespace {

void PutWord(std::vector<uint8_t>& area, uint32_t offset, uint32_t word) {
  for (unsigned i = 0; i < 4; ++i) area[offset + i] = static_cast<uint8_t>(word >> (8 * i));
}

// Basic table words, after JESD216 as Linux's sfdp.h/sfdp.c and flashrom's sfdp.c read them
// (flash-facts 5.6-5.11).
uint32_t Word1(const FlashPartDatasheet& row) {
  const bool has_4k = std::ranges::any_of(row.erase, [](const EraseCommand& e) { return e.opcode == 0x20 && e.size == 4096; });
  uint32_t word = 0xFF800000;        // bits 31-23 unused
  word |= has_4k ? 0x01 : 0x03;      // bits 1-0: 4 KiB erase everywhere (01) or not (11)
  word |= row.page_size >= 64 ? 0x04 : 0;  // bit 2: write granularity of 64 bytes or more
  word |= (has_4k ? 0x20u : 0xFFu) << 8;   // bits 15-8: the 4 KiB erase opcode
  if (row.capacity > 16 * 1024 * 1024) word |= 1u << 17;  // bits 18-17: 3 or 4 address bytes
  return word;
}

// Density in bits, as 2^N with bit 31 set from 4 Gbit on, else as bits - 1.
uint32_t Word2(const FlashPartDatasheet& row) {
  const uint64_t bits = uint64_t{row.capacity} * row.dies * 8;
  if (bits > (uint64_t{1} << 32)) return 0x80000000u | static_cast<uint32_t>(std::countr_zero(bits));
  return static_cast<uint32_t>(bits - 1);
}

// Erase types 1-4: size as log2 in the low byte, opcode in the high byte; 0: none.
uint32_t EraseTypes(const FlashPartDatasheet& row, size_t first) {
  std::vector<const EraseCommand*> typed;
  for (const EraseCommand& e : row.erase) {
    if (e.addressing == EraseAddressing::kCurrentMode && e.size != 0) typed.push_back(&e);
  }
  uint32_t word = 0;
  for (size_t k = 0; k < 2 && first + k < typed.size(); ++k) {
    const EraseCommand& e = *typed[first + k];
    word |= static_cast<uint32_t>(std::countr_zero(e.size) | e.opcode << 8) << (16 * k);
  }
  return word;
}

// Word 16 (JESD216B; flash-facts 5.10, one source, so uncertain): how 4-byte mode is entered
// and left, from the row's own commands.
uint32_t Word16(const FlashPartDatasheet& row) {
  uint32_t word = 0;
  if (row.enter_4byte == 0xB7) word |= 1u << (row.mode_switch_needs_write_enable ? 25 : 24);
  if (row.extended_address_register) word |= (1u << 26) | (1u << 16);
  if (row.four_byte_read_program) word |= 1u << 29;
  if (row.exit_4byte == 0xE9) word |= 1u << (row.mode_switch_needs_write_enable ? 15 : 14);
  return word;
}

}  // namespace

std::vector<uint8_t> SfdpArea(const FlashPartDatasheet& row, SfdpRevision revision) {
  const uint8_t words = revision.minor == 0 ? 9 : 16;
  const uint32_t at = revision.table_offset;
  std::vector<uint8_t> area(at + 4u * words, 0xFF);
  const uint8_t header[] = {'S', 'F', 'D', 'P', revision.minor, 0x01, 0x00, 0xFF,
                            0x00, revision.minor, 0x01, words,
                            static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at >> 16), 0xFF};
  std::ranges::copy(header, area.begin());
  std::vector<uint32_t> table(words, 0);
  table[0] = Word1(row);
  table[1] = Word2(row);
  table[4] = revision.fast_read_444 ? 0x10 : 0;
  table[7] = EraseTypes(row, 0);
  table[8] = EraseTypes(row, 2);
  if (words == 16) table[15] = Word16(row);
  for (size_t k = 0; k < table.size(); ++k) PutWord(area, at + 4 * static_cast<uint32_t>(k), table[k]);
  return area;
}

FlashPartDatasheet WithSfdp(FlashPartDatasheet row, SfdpRevision revision) {
  row.sfdp = SfdpArea(row, revision);
  return row;
}

}  // namespace lvdsdxe::sim::catalog
