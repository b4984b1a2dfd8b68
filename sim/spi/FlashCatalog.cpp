// The catalogue of modelled SPI NOR parts, one row per part, from the vendors' datasheets
// (typical times). Erase sets are shared by the parts of a family.
#include <algorithm>
#include <fmt/format.h>

#include "sim/spi/FlashPartSpec.h"

namespace lvdsdxe::sim {
namespace {

constexpr uint32_t KiB = 1024;
constexpr uint32_t MiB = 1024 * KiB;
constexpr uint64_t us = 1000;
constexpr uint64_t ms = 1000 * us;

using enum EraseAddressing;

// 4 KiB sectors, 32 KiB and 64 KiB blocks, whole part.
std::vector<EraseCommand> UniformErase(uint64_t sector_ns, uint64_t block32_ns,
                                       uint64_t block64_ns, uint64_t chip_ns) {
  return {{0x20, 4 * KiB, kCurrentMode, sector_ns},
          {0x52, 32 * KiB, kCurrentMode, block32_ns},
          {0xD8, 64 * KiB, kCurrentMode, block64_ns},
          {0x60, 0, kNone, chip_ns},
          {0xC7, 0, kNone, chip_ns}};
}

// The same with the 4-byte-address forms of parts above 16 MiB.
std::vector<EraseCommand> UniformErase4(uint64_t sector_ns, uint64_t block32_ns,
                                        uint64_t block64_ns, uint64_t chip_ns) {
  auto erase = UniformErase(sector_ns, block32_ns, block64_ns, chip_ns);
  erase.push_back({0x21, 4 * KiB, kFourByte, sector_ns});
  erase.push_back({0xDC, 64 * KiB, kFourByte, block64_ns});
  return erase;
}

std::vector<EraseCommand> WinbondErase(uint32_t capacity) {
  const uint64_t chip = capacity / MiB * 2500 * ms / 10;
  return capacity > 16 * MiB ? UniformErase4(45 * ms, 120 * ms, 150 * ms, chip)
                             : UniformErase(45 * ms, 120 * ms, 150 * ms, chip);
}

std::vector<EraseCommand> SstErase() {
  return UniformErase(18 * ms, 18 * ms, 18 * ms, 35 * ms);
}

std::vector<FlashPartSpec> BuildCatalog() {
  std::vector<FlashPartSpec> rows;
  auto add = [&](FlashPartSpec row) { rows.push_back(std::move(row)); };

  // Winbond: SR1 BP2-0 in bits 2-4 and TB in bit 5 up to 16 MiB; BP3-0 in bits 2-5 and TB in
  // bit 6 above. 4-byte mode shows in SR3 (0x15) bit 0 (ADS).
  add({.name = "Winbond W25Q128JV", .jedec_id = {0xEF, 0x40, 0x18}, .id90 = {0xEF, 0x17},
       .capacity = 16 * MiB, .erase = WinbondErase(16 * MiB),
       .protect = {.bits = 0x1C, .bottom_bit = 0x20, .unit = 256 * KiB},
       .program_ns = 400 * us});
  add({.name = "Winbond W25Q256JV", .jedec_id = {0xEF, 0x40, 0x19}, .id90 = {0xEF, 0x18},
       .capacity = 32 * MiB, .erase = WinbondErase(32 * MiB),
       .protect = {.bits = 0x3C, .bottom_bit = 0x40, .unit = 64 * KiB},
       .mode_register = {0x15, 0x01}, .enter_4byte = 0xB7, .exit_4byte = 0xE9,
       .four_byte_read_program = true, .program_ns = 400 * us});

  // Macronix: BP3-0 in bits 2-5; 4-byte mode in the configuration register (0x15) bit 5.
  add({.name = "Macronix MX25L25645G", .jedec_id = {0xC2, 0x20, 0x19}, .id90 = {0xC2, 0x18},
       .capacity = 32 * MiB, .erase = UniformErase4(25 * ms, 140 * ms, 220 * ms, 50'000 * ms),
       .protect = {.bits = 0x3C, .unit = 64 * KiB},
       .mode_register = {0x15, 0x20}, .enter_4byte = 0xB7, .exit_4byte = 0xE9,
       .four_byte_read_program = true, .program_ns = 150 * us, .status_write_ns = 1 * ms});

  // Micron N25Q: BP2-0 in bits 2-4, TB in bit 5, BP3 in bit 6; 4-byte mode in the flag status
  // register (0x70) bit 0, switched only with the write-enable latch set.
  add({.name = "Micron N25Q256A", .jedec_id = {0x20, 0xBA, 0x19}, .id90 = {},
       .capacity = 32 * MiB,
       .erase = UniformErase4(50 * ms, 150 * ms, 150 * ms, 240'000 * ms),
       .protect = {.bits = 0x5C, .bottom_bit = 0x20, .unit = 64 * KiB},
       .mode_register = {0x70, 0x01}, .enter_4byte = 0xB7, .exit_4byte = 0xE9,
       .mode_switch_needs_write_enable = true, .four_byte_read_program = true,
       .program_ns = 500 * us, .status_write_ns = 1300 * us});

  // ISSI: BP3-0 in bits 2-5; 4-byte mode in the bank address register (0x16) bit 7 (EXTADD),
  // left with 0x29.
  add({.name = "ISSI IS25LP256D", .jedec_id = {0x9D, 0x60, 0x19}, .id90 = {0x9D, 0x18},
       .capacity = 32 * MiB, .erase = UniformErase4(70 * ms, 100 * ms, 150 * ms, 45'000 * ms),
       .protect = {.bits = 0x3C, .unit = 64 * KiB},
       .mode_register = {0x16, 0x80}, .enter_4byte = 0xB7, .exit_4byte = 0x29,
       .four_byte_read_program = true, .program_ns = 200 * us, .status_write_ns = 2 * ms});

  // GigaDevice GD25Q: BP4-0 in bits 2-6; 4-byte mode in status register 2 (0x35) bit 0.
  add({.name = "GigaDevice GD25Q256D", .jedec_id = {0xC8, 0x40, 0x19}, .id90 = {0xC8, 0x18},
       .capacity = 32 * MiB, .erase = UniformErase4(50 * ms, 150 * ms, 200 * ms, 80'000 * ms),
       .protect = {.bits = 0x7C, .unit = 64 * KiB},
       .mode_register = {0x35, 0x01}, .enter_4byte = 0xB7, .exit_4byte = 0xE9,
       .four_byte_read_program = true, .program_ns = 500 * us, .status_write_ns = 5 * ms});

  // Spansion S25FL-P: uniform 64 KiB sectors (0xD8); the 4 KiB erase reaches only parameter
  // sectors and is not modelled.
  add({.name = "Spansion S25FL129P", .jedec_id = {0x01, 0x20, 0x18}, .id90 = {0x01, 0x17},
       .capacity = 16 * MiB,
       .erase = {{0xD8, 64 * KiB, kCurrentMode, 500 * ms}, {0x60, 0, kNone, 128'000 * ms},
                 {0xC7, 0, kNone, 128'000 * ms}},
       .protect = {.bits = 0x1C, .unit = 256 * KiB},
       .program_ns = 250 * us, .status_write_ns = 50 * ms});

  // SST 25VF: byte program only, BP3-0 in bits 2-5, sold with BP2-0 set; the status write is
  // armed by 0x50 (EWSR) or the write-enable latch.
  add({.name = "SST 25VF080B", .jedec_id = {0xBF, 0x25, 0x8E}, .id90 = {0xBF, 0x8E},
       .capacity = 1 * MiB, .page_size = 1, .erase = SstErase(),
       .protect = {.bits = 0x3C, .unit = 32 * KiB}, .power_up_status = 0x1C,
       .enable_write_status = true, .program_ns = 7 * us, .status_write_ns = 0});

  // SST 25LF: no 0x9F; identifies through 0x90 only. Byte program, BP1-0 in bits 2-3.
  add({.name = "SST 25LF080A", .jedec_id = {}, .id90 = {0xBF, 0x80},
       .capacity = 1 * MiB, .page_size = 1,
       .erase = {{0x20, 4 * KiB, kCurrentMode, 18 * ms}, {0x52, 32 * KiB, kCurrentMode, 18 * ms},
                 {0x60, 0, kNone, 70 * ms}},
       .protect = {.bits = 0x0C, .unit = 128 * KiB}, .power_up_status = 0x0C,
       .enable_write_status = true, .program_ns = 20 * us, .status_write_ns = 0});

  return rows;
}

}  // namespace

const std::vector<FlashPartSpec>& FlashCatalog() {
  static const std::vector<FlashPartSpec> catalog = BuildCatalog();
  return catalog;
}

const FlashPartSpec* FindFlashPart(std::string_view name) {
  const auto& catalog = FlashCatalog();
  const auto it = std::ranges::find(catalog, name, &FlashPartSpec::name);
  return it == catalog.end() ? nullptr : &*it;
}

uint32_t CapacityFromJedecCode(uint8_t code) {
  if (code >= 0x10 && code <= 0x1F) return 1u << code;
  if (code >= 0x20 && code <= 0x22) return 1u << (code - 6);
  if (code >= 0x30 && code <= 0x3F) return 1u << (code - 0x20);
  return 16 * MiB;
}

FlashPartSpec FlashPartForJedecId(std::span<const uint8_t, 3> id) {
  const auto& catalog = FlashCatalog();
  const auto answers = [&](const FlashPartSpec& row, size_t bytes) {
    return row.jedec_id.size() >= bytes && std::equal(id.begin(), id.begin() + bytes, row.jedec_id.begin());
  };
  if (auto it = std::ranges::find_if(catalog, [&](const auto& row) { return answers(row, 3); });
      it != catalog.end()) {
    return *it;
  }
  // Shape the generic part like its family: same id word, else same manufacturer; prefer a
  // row on the same side of 16 MiB, whose addressing quirks then apply.
  const uint32_t capacity = CapacityFromJedecCode(id[2]);
  const FlashPartSpec* base = nullptr;
  for (size_t bytes : {2, 1}) {
    for (const auto& row : catalog) {
      if (!answers(row, bytes)) continue;
      if (base == nullptr || ((row.capacity > 16 * MiB) == (capacity > 16 * MiB) &&
                              (base->capacity > 16 * MiB) != (capacity > 16 * MiB))) {
        base = &row;
      }
    }
    if (base != nullptr) break;
  }
  FlashPartSpec part;
  if (base != nullptr) {
    part = *base;
  } else {
    part.erase = UniformErase(45 * ms, 120 * ms, 150 * ms, 20'000 * ms);
    part.protect = {.bits = 0x1C, .unit = std::max<uint32_t>(capacity / 64, 4 * KiB)};
  }
  if (capacity > 16 * MiB && !part.four_byte_read_program) {
    part.erase.push_back({0x21, 4 * KiB, kFourByte, 45 * ms});
    part.erase.push_back({0xDC, 64 * KiB, kFourByte, 150 * ms});
    part.four_byte_read_program = true;
    if (part.enter_4byte == 0) part.enter_4byte = 0xB7;
    if (part.exit_4byte == 0) part.exit_4byte = 0xE9;
  }
  part.name = fmt::format("Generic {:02X} {:02X} {:02X}", id[0], id[1], id[2]);
  part.jedec_id = {id.begin(), id.end()};
  part.capacity = capacity;
  return part;
}

}  // namespace lvdsdxe::sim
