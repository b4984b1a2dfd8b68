// The catalogue of modelled SPI NOR parts, one row per part, after the vendors' datasheets
// (typical times). Erase sets, protection layouts and mode registers are shared by families.
#include <algorithm>
#include <fmt/format.h>

#include "sim/spi/FlashPartDatasheet.h"

namespace lvdsdxe::sim {
namespace {

constexpr uint32_t KiB = 1024;
constexpr uint32_t MiB = 1024 * KiB;
constexpr uint64_t us = 1000;
constexpr uint64_t ms = 1000 * us;

using enum EraseAddressing;

// Erase sets shared by the parts of a family. kStd: 4 KiB sectors, 32 and 64 KiB blocks, the
// whole part; kStd4 adds the 4-byte-address forms of parts above 16 MiB.
const std::vector<EraseCommand> kStd = {
    {0x20, 4 * KiB, kCurrentMode, 45 * ms},  {0x52, 32 * KiB, kCurrentMode, 120 * ms},
    {0xD8, 64 * KiB, kCurrentMode, 150 * ms}, {0x60, 0, kNone, 40'000 * ms},
    {0xC7, 0, kNone, 40'000 * ms}};
const std::vector<EraseCommand> kStd4 = [] {
  auto erase = kStd;
  erase.push_back({0x21, 4 * KiB, kFourByte, 45 * ms});
  erase.push_back({0xDC, 64 * KiB, kFourByte, 150 * ms});
  return erase;
}();
const std::vector<EraseCommand> kSst25 = {
    {0x20, 4 * KiB, kCurrentMode, 18 * ms}, {0x52, 32 * KiB, kCurrentMode, 18 * ms},
    {0xD8, 64 * KiB, kCurrentMode, 18 * ms}, {0x60, 0, kNone, 35 * ms}, {0xC7, 0, kNone, 35 * ms}};
const std::vector<EraseCommand> kSst25Lf = {
    {0x20, 4 * KiB, kCurrentMode, 18 * ms}, {0x52, 32 * KiB, kCurrentMode, 18 * ms},
    {0x60, 0, kNone, 70 * ms}, {0xC7, 0, kNone, 70 * ms}};
const std::vector<EraseCommand> kSst26 = {  // 0xD8 erases the 64 KiB blocks of the middle array
    {0x20, 4 * KiB, kCurrentMode, 18 * ms}, {0xD8, 64 * KiB, kCurrentMode, 18 * ms},
    {0xC7, 0, kNone, 35 * ms}};
// Parts with 64 KiB sectors only (no 4 KiB erase).
const std::vector<EraseCommand> kSector64 = {
    {0xD8, 64 * KiB, kCurrentMode, 600 * ms}, {0x60, 0, kNone, 60'000 * ms},
    {0xC7, 0, kNone, 60'000 * ms}};
const std::vector<EraseCommand> kSector64With4 = [] {
  auto erase = kSector64;
  erase.push_back({0xDC, 64 * KiB, kFourByte, 600 * ms});
  return erase;
}();
const std::vector<EraseCommand> kSector256With4 = {
    {0xD8, 256 * KiB, kCurrentMode, 520 * ms}, {0xDC, 256 * KiB, kFourByte, 520 * ms},
    {0x60, 0, kNone, 100'000 * ms}, {0xC7, 0, kNone, 100'000 * ms}};
const std::vector<EraseCommand> kM25P128 = {  // 256 KiB sectors
    {0xD8, 256 * KiB, kCurrentMode, 2000 * ms}, {0xC7, 0, kNone, 105'000 * ms}};
const std::vector<EraseCommand> kM25PE = {  // 256-byte page erase, 4 KiB subsectors, 64 KiB sectors
    {0xDB, 256, kCurrentMode, 10 * ms}, {0x20, 4 * KiB, kCurrentMode, 50 * ms},
    {0xD8, 64 * KiB, kCurrentMode, 600 * ms}, {0xC7, 0, kNone, 10'000 * ms}};
const std::vector<EraseCommand> kPmcLv = {  // 4 KiB sector erase is 0xD7
    {0xD7, 4 * KiB, kCurrentMode, 40 * ms}, {0xD8, 64 * KiB, kCurrentMode, 300 * ms},
    {0xC7, 0, kNone, 2000 * ms}};
const std::vector<EraseCommand> kPmcLq = {
    {0x20, 4 * KiB, kCurrentMode, 40 * ms}, {0xD7, 4 * KiB, kCurrentMode, 40 * ms},
    {0xD8, 64 * KiB, kCurrentMode, 300 * ms}, {0xC7, 0, kNone, 8000 * ms}};
const std::vector<EraseCommand> kAtmelNo64 = {
    {0x20, 4 * KiB, kCurrentMode, 50 * ms}, {0x52, 32 * KiB, kCurrentMode, 250 * ms},
    {0x60, 0, kNone, 6000 * ms}, {0xC7, 0, kNone, 6000 * ms}};

// Block protection layouts. Most parts: BP2-0 in bits 2-4 (and TB in bit 5); larger ones
// BP3-0 in bits 2-5; Micron N25Q/MT25Q BP3 in bit 6 beside TB in bit 5; GigaDevice BP4-0 in
// bits 2-6; Atmel's global protection in bits 2-3 (any value: all sectors).
constexpr BlockProtect Bp3(uint32_t unit) { return {.bits = 0x1C, .bottom_bit = 0x20, .unit = unit}; }
constexpr BlockProtect Bp4(uint32_t unit, uint8_t bottom = 0) { return {.bits = 0x3C, .bottom_bit = bottom, .unit = unit}; }
constexpr BlockProtect kMicronBp = {.bits = 0x5C, .bottom_bit = 0x20, .unit = 64 * KiB};
constexpr BlockProtect kGigaDeviceBp = {.bits = 0x7C, .bottom_bit = 0, .unit = 64 * KiB};
constexpr BlockProtect kAtmelGlobal = {.bits = 0x0C, .bottom_bit = 0, .unit = 0};

// Registers that show 4-byte addressing.
constexpr AddressModeRegister kSr3Ads = {0x15, 0x01};       // Winbond, XMC status register 3
constexpr AddressModeRegister kMxicConfig = {0x15, 0x20};   // Macronix configuration register
constexpr AddressModeRegister kBankExtAdd = {0x16, 0x80};   // ISSI, XMC, Spansion bank register
constexpr AddressModeRegister kSr2Ads = {0x35, 0x01};       // GigaDevice status register 2
constexpr AddressModeRegister kGdSr3 = {0x15, 0x08};        // GigaDevice 1.8 V status register 3
constexpr AddressModeRegister kFlagStatus = {0x70, 0x01};   // Micron flag status register

std::vector<FlashPartDatasheet> BuildCatalog() {
  return {
      // Winbond
      {.name = "Winbond W25X40CL", .jedec_id = {0xEF, 0x30, 0x13}, .id90 = {0xEF, 0x12}, .capacity = 512 * KiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 400 * us},
      {.name = "Winbond W25Q128JV", .jedec_id = {0xEF, 0x40, 0x18}, .id90 = {0xEF, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB), .program_ns = 400 * us},
      {.name = "Winbond W25Q256JV", .jedec_id = {0xEF, 0x40, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W25Q512JV", .jedec_id = {0xEF, 0x40, 0x20}, .id90 = {0xEF, 0x19}, .capacity = 64 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W25Q80BW", .jedec_id = {0xEF, 0x50, 0x14}, .id90 = {0xEF, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 700 * us},
      {.name = "Winbond W25Q16JW", .jedec_id = {0xEF, 0x60, 0x15}, .id90 = {0xEF, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB), .program_ns = 400 * us},
      {.name = "Winbond W25Q256JW", .jedec_id = {0xEF, 0x60, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W25Q128JV-M", .jedec_id = {0xEF, 0x70, 0x18}, .id90 = {0xEF, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB), .program_ns = 400 * us},
      {.name = "Winbond W25Q256JV-M", .jedec_id = {0xEF, 0x70, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      // Two 32 MiB dies behind one chip select; the model shows the die selected at power-up.
      {.name = "Winbond W25M512JV", .jedec_id = {0xEF, 0x71, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W25Q64JW-M", .jedec_id = {0xEF, 0x80, 0x17}, .id90 = {0xEF, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 400 * us},
      {.name = "Winbond W25Q256JW-M", .jedec_id = {0xEF, 0x80, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W77Q32JW", .jedec_id = {0xEF, 0x8A, 0x16}, .id90 = {0xEF, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 400 * us},

      // Spansion / Cypress
      {.name = "Spansion S25FL116K", .jedec_id = {0x01, 0x40, 0x15}, .id90 = {0x01, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB), .program_ns = 700 * us},
      {.name = "Spansion S25FL164K", .jedec_id = {0x01, 0x40, 0x17}, .id90 = {0x01, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 700 * us},
      {.name = "Spansion S25FL128L", .jedec_id = {0x01, 0x60, 0x18}, .id90 = {0x01, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB), .program_ns = 450 * us},
      // S25FL-L leaves 4-byte addressing with 0xB8.
      {.name = "Spansion S25FL256L", .jedec_id = {0x01, 0x60, 0x19}, .id90 = {0x01, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp3(512 * KiB), .enter_4byte = 0xB7, .exit_4byte = 0xB8, .four_byte_read_program = true, .program_ns = 450 * us},
      // S25FL-P: uniform 64 KiB sectors; the 4 KiB erase reaches only parameter sectors and is
      // not modelled.
      {.name = "Spansion S25FL129P", .jedec_id = {0x01, 0x20, 0x18}, .id90 = {0x01, 0x17}, .capacity = 16 * MiB, .erase = kSector64, .protect = Bp3(256 * KiB), .program_ns = 250 * us, .status_write_ns = 50 * ms},
      {.name = "Spansion S25FL032P", .jedec_id = {0x01, 0x02, 0x15}, .id90 = {0x01, 0x15}, .capacity = 4 * MiB, .erase = kSector64, .protect = Bp3(64 * KiB), .program_ns = 250 * us, .status_write_ns = 50 * ms},
      {.name = "Spansion S25FL064P", .jedec_id = {0x01, 0x02, 0x16}, .id90 = {0x01, 0x16}, .capacity = 8 * MiB, .erase = kSector64, .protect = Bp3(128 * KiB), .program_ns = 250 * us, .status_write_ns = 50 * ms},
      // S25FL-S: 4-byte addressing through its bank register (EXTADD, bit 7), which the model
      // shows but does not let firmware set; it knows no 0xB7.
      {.name = "Spansion S25FL256S", .jedec_id = {0x01, 0x02, 0x19}, .id90 = {0x01, 0x18}, .capacity = 32 * MiB, .erase = kSector64With4, .protect = Bp3(512 * KiB), .mode_register = kBankExtAdd, .four_byte_read_program = true, .program_ns = 250 * us, .status_write_ns = 200 * ms},
      // Uniform 256 KiB sectors: 0xD8 erases 256 KiB and there is no 4 KiB erase.
      {.name = "Cypress S25FS512S", .jedec_id = {0x01, 0x02, 0x20}, .id90 = {0x01, 0x19}, .capacity = 64 * MiB, .erase = kSector256With4, .protect = Bp3(1 * MiB), .enter_4byte = 0xB7, .exit_4byte = 0xB8, .four_byte_read_program = true, .program_ns = 450 * us, .status_write_ns = 200 * ms},

      // XTX
      {.name = "XTX XT25F16B", .jedec_id = {0x0B, 0x40, 0x15}, .id90 = {0x0B, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB)},
      {.name = "XTX XT25F128B", .jedec_id = {0x0B, 0x40, 0x18}, .id90 = {0x0B, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB)},
      {.name = "XTX XT25Q64D", .jedec_id = {0x0B, 0x60, 0x17}, .id90 = {0x0B, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB)},

      // EON
      {.name = "EON EN25Q64", .jedec_id = {0x1C, 0x30, 0x17}, .id90 = {0x1C, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(128 * KiB)},
      {.name = "EON EN25F80", .jedec_id = {0x1C, 0x31, 0x14}, .id90 = {0x1C, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},
      {.name = "EON EN25S64", .jedec_id = {0x1C, 0x38, 0x17}, .id90 = {0x1C, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(128 * KiB)},
      {.name = "EON EN25QH128A", .jedec_id = {0x1C, 0x70, 0x18}, .id90 = {0x1C, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(256 * KiB)},
      {.name = "EON EN25QH256A", .jedec_id = {0x1C, 0x70, 0x19}, .id90 = {0x1C, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true},
      {.name = "EON EN25SX64", .jedec_id = {0x1C, 0x78, 0x17}, .id90 = {0x1C, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(128 * KiB)},
      {.name = "EON EN25P64", .jedec_id = {0x1C, 0x20, 0x17}, .id90 = {0x1C, 0x16}, .capacity = 8 * MiB, .erase = kSector64, .protect = Bp3(128 * KiB), .program_ns = 1500 * us},

      // XMC
      {.name = "XMC XM25QU128B", .jedec_id = {0x20, 0x38, 0x18}, .id90 = {0x20, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(64 * KiB)},
      {.name = "XMC XM25QU128C", .jedec_id = {0x20, 0x41, 0x18}, .id90 = {0x20, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB)},
      {.name = "XMC XM25QU256C", .jedec_id = {0x20, 0x41, 0x19}, .id90 = {0x20, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp3(512 * KiB), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true},
      {.name = "XMC XM25QU80B", .jedec_id = {0x20, 0x50, 0x14}, .id90 = {0x20, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},
      {.name = "XMC XM25QU64A", .jedec_id = {0x20, 0x50, 0x17}, .id90 = {0x20, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(64 * KiB)},
      {.name = "XMC XM25QH128C", .jedec_id = {0x20, 0x40, 0x18}, .id90 = {0x20, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB)},
      {.name = "XMC XM25QH256B", .jedec_id = {0x20, 0x60, 0x19}, .id90 = {0x20, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kBankExtAdd, .enter_4byte = 0xB7, .exit_4byte = 0x29, .four_byte_read_program = true},
      {.name = "XMC XM25RH64C", .jedec_id = {0x20, 0x43, 0x17}, .id90 = {0x20, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(64 * KiB)},
      {.name = "XMC XM25RU64C", .jedec_id = {0x20, 0x44, 0x17}, .id90 = {0x20, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB)},
      {.name = "XMC XM25QH128A", .jedec_id = {0x20, 0x70, 0x18}, .id90 = {0x20, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(64 * KiB)},
      {.name = "XMC XM25QH256A", .jedec_id = {0x20, 0x70, 0x19}, .id90 = {0x20, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kBankExtAdd, .enter_4byte = 0xB7, .exit_4byte = 0x29, .four_byte_read_program = true},

      // Micron / Numonyx / ST
      {.name = "Micron M25PX64", .jedec_id = {0x20, 0x71, 0x17}, .id90 = {}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 800 * us, .status_write_ns = 3 * ms},
      {.name = "Micron N25Q128A", .jedec_id = {0x20, 0xBA, 0x18}, .id90 = {}, .capacity = 16 * MiB, .erase = kStd, .protect = kMicronBp, .program_ns = 500 * us, .status_write_ns = 1300 * us},
      {.name = "Micron N25Q256A", .jedec_id = {0x20, 0xBA, 0x19}, .id90 = {}, .capacity = 32 * MiB, .erase = kStd4, .protect = kMicronBp, .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .mode_switch_needs_write_enable = true, .four_byte_read_program = true, .program_ns = 500 * us, .status_write_ns = 1300 * us},
      {.name = "Micron MT25QL512ABB", .jedec_id = {0x20, 0xBA, 0x20}, .id90 = {}, .capacity = 64 * MiB, .erase = kStd4, .protect = kMicronBp, .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .mode_switch_needs_write_enable = true, .four_byte_read_program = true, .program_ns = 120 * us, .status_write_ns = 1300 * us},
      {.name = "Micron MT25QL01GBBB", .jedec_id = {0x20, 0xBA, 0x21}, .id90 = {}, .capacity = 128 * MiB, .erase = kStd4, .protect = kMicronBp, .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .mode_switch_needs_write_enable = true, .four_byte_read_program = true, .program_ns = 120 * us, .status_write_ns = 1300 * us},
      {.name = "Micron N25Q128A-1.8V", .jedec_id = {0x20, 0xBB, 0x18}, .id90 = {}, .capacity = 16 * MiB, .erase = kStd, .protect = kMicronBp, .program_ns = 500 * us, .status_write_ns = 1300 * us},
      {.name = "Micron MT25QU256ABA", .jedec_id = {0x20, 0xBB, 0x19}, .id90 = {}, .capacity = 32 * MiB, .erase = kStd4, .protect = kMicronBp, .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .mode_switch_needs_write_enable = true, .four_byte_read_program = true, .program_ns = 120 * us, .status_write_ns = 1300 * us},
      {.name = "Micron M25P64", .jedec_id = {0x20, 0x20, 0x17}, .id90 = {}, .capacity = 8 * MiB, .erase = kSector64, .protect = Bp3(128 * KiB), .program_ns = 1400 * us, .status_write_ns = 5 * ms},
      {.name = "Micron M25P128", .jedec_id = {0x20, 0x20, 0x18}, .id90 = {}, .capacity = 16 * MiB, .erase = kM25P128, .protect = Bp3(256 * KiB), .program_ns = 1400 * us, .status_write_ns = 5 * ms},
      {.name = "Numonyx M25PE80", .jedec_id = {0x20, 0x80, 0x14}, .id90 = {}, .capacity = 1 * MiB, .erase = kM25PE, .protect = Bp3(64 * KiB), .program_ns = 800 * us, .status_write_ns = 3 * ms},

      // AMIC
      {.name = "AMIC A25L080", .jedec_id = {0x37, 0x30, 0x14}, .id90 = {0x37, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},
      {.name = "AMIC A25LQ32A", .jedec_id = {0x37, 0x40, 0x16}, .id90 = {0x37, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},
      // The older AMIC parts lead with the continuation code 0x7F.
      {.name = "AMIC A25L80P", .jedec_id = {0x7F, 0x37, 0x13}, .id90 = {0x37, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},

      // PMC (continuation code 0x7F): the 4 KiB sector erase is 0xD7.
      {.name = "PMC Pm25LV080B", .jedec_id = {0x7F, 0x9D, 0x13}, .id90 = {0x9D, 0x13}, .capacity = 1 * MiB, .erase = kPmcLv, .protect = Bp3(64 * KiB), .program_ns = 1500 * us, .status_write_ns = 15 * ms},
      {.name = "PMC Pm25LQ032C", .jedec_id = {0x7F, 0x9D, 0x46}, .id90 = {0x9D, 0x15}, .capacity = 4 * MiB, .erase = kPmcLq, .protect = Bp4(64 * KiB), .program_ns = 1000 * us, .status_write_ns = 15 * ms},

      // PUYA
      {.name = "PUYA P25Q16SH", .jedec_id = {0x85, 0x20, 0x15}, .id90 = {0x85, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB), .program_ns = 1500 * us},
      {.name = "PUYA P25R16", .jedec_id = {0x85, 0x23, 0x15}, .id90 = {0x85, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB), .program_ns = 1500 * us},
      {.name = "PUYA P25F64", .jedec_id = {0x85, 0x63, 0x17}, .id90 = {0x85, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 1500 * us},

      // ESMT: SST-compatible status write (0x50)
      {.name = "ESMT F25L32PA", .jedec_id = {0x8C, 0x20, 0x16}, .id90 = {0x8C, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .enable_write_status = true, .program_ns = 1500 * us},
      {.name = "ESMT F25L32PB", .jedec_id = {0x8C, 0x21, 0x16}, .id90 = {0x8C, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .enable_write_status = true, .program_ns = 1500 * us},
      {.name = "ESMT F25L16QA", .jedec_id = {0x8C, 0x40, 0x15}, .id90 = {0x8C, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB), .program_ns = 1500 * us},
      {.name = "ESMT F25L32QA", .jedec_id = {0x8C, 0x41, 0x16}, .id90 = {0x8C, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 1500 * us},

      // ISSI: BP3-0 in bits 2-5; 4-byte mode in the bank address register, left with 0x29
      {.name = "ISSI IS25LP128F", .jedec_id = {0x9D, 0x60, 0x18}, .id90 = {0x9D, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 200 * us, .status_write_ns = 2 * ms},
      {.name = "ISSI IS25LP256D", .jedec_id = {0x9D, 0x60, 0x19}, .id90 = {0x9D, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kBankExtAdd, .enter_4byte = 0xB7, .exit_4byte = 0x29, .four_byte_read_program = true, .program_ns = 200 * us, .status_write_ns = 2 * ms},
      {.name = "ISSI IS25WP064A", .jedec_id = {0x9D, 0x70, 0x17}, .id90 = {0x9D, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 200 * us, .status_write_ns = 2 * ms},
      {.name = "ISSI IS25WP256D", .jedec_id = {0x9D, 0x70, 0x19}, .id90 = {0x9D, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kBankExtAdd, .enter_4byte = 0xB7, .exit_4byte = 0x29, .four_byte_read_program = true, .program_ns = 200 * us, .status_write_ns = 2 * ms},

      // Fudan
      {.name = "Fudan FM25W32", .jedec_id = {0xA1, 0x28, 0x16}, .id90 = {0xA1, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},
      {.name = "Fudan FM25Q64", .jedec_id = {0xA1, 0x40, 0x17}, .id90 = {0xA1, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB)},

      // Macronix: BP3-0 in bits 2-5 from 4 MiB; 4-byte mode in the configuration register bit 5
      {.name = "Macronix MX25L8006E", .jedec_id = {0xC2, 0x20, 0x14}, .id90 = {0xC2, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 600 * us, .status_write_ns = 5 * ms},
      {.name = "Macronix MX25L3233F", .jedec_id = {0xC2, 0x20, 0x16}, .id90 = {0xC2, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 500 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25L12835F", .jedec_id = {0xC2, 0x20, 0x18}, .id90 = {0xC2, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 330 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25L25645G", .jedec_id = {0xC2, 0x20, 0x19}, .id90 = {0xC2, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kMxicConfig, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 150 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25L51245G", .jedec_id = {0xC2, 0x20, 0x1A}, .id90 = {0xC2, 0x19}, .capacity = 64 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kMxicConfig, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 150 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25L1633E", .jedec_id = {0xC2, 0x24, 0x15}, .id90 = {0xC2, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 600 * us, .status_write_ns = 5 * ms},
      {.name = "Macronix MX25U12835F", .jedec_id = {0xC2, 0x25, 0x38}, .id90 = {0xC2, 0x37}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 330 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25U25645G", .jedec_id = {0xC2, 0x25, 0x39}, .id90 = {0xC2, 0x38}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kMxicConfig, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 150 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25L3235D", .jedec_id = {0xC2, 0x5E, 0x16}, .id90 = {0xC2, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 1400 * us, .status_write_ns = 5 * ms},
      {.name = "Macronix MX25R6435F", .jedec_id = {0xC2, 0x28, 0x17}, .id90 = {0xC2, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 850 * us, .status_write_ns = 10 * ms},
      {.name = "Macronix MX77L25650F", .jedec_id = {0xC2, 0x75, 0x19}, .id90 = {0xC2, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kMxicConfig, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 150 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX77U25650F", .jedec_id = {0xC2, 0x76, 0x39}, .id90 = {0xC2, 0x38}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kMxicConfig, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 150 * us, .status_write_ns = 1 * ms},

      // GigaDevice
      {.name = "GigaDevice GD25Q128C", .jedec_id = {0xC8, 0x40, 0x18}, .id90 = {0xC8, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = kGigaDeviceBp, .program_ns = 500 * us, .status_write_ns = 5 * ms},
      {.name = "GigaDevice GD25Q256D", .jedec_id = {0xC8, 0x40, 0x19}, .id90 = {0xC8, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = kGigaDeviceBp, .mode_register = kSr2Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 500 * us, .status_write_ns = 5 * ms},
      {.name = "GigaDevice GD25LQ128D", .jedec_id = {0xC8, 0x60, 0x18}, .id90 = {0xC8, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = kGigaDeviceBp, .program_ns = 500 * us, .status_write_ns = 5 * ms},
      {.name = "GigaDevice GD25LQ256D", .jedec_id = {0xC8, 0x60, 0x19}, .id90 = {0xC8, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = kGigaDeviceBp, .mode_register = kGdSr3, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 500 * us, .status_write_ns = 5 * ms},
      {.name = "GigaDevice GD25B512ME", .jedec_id = {0xC8, 0x47, 0x1A}, .id90 = {0xC8, 0x19}, .capacity = 64 * MiB, .erase = kStd4, .protect = Bp3(1 * MiB), .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 300 * us, .status_write_ns = 2 * ms},
      {.name = "GigaDevice GD55WR256", .jedec_id = {0xC8, 0x65, 0x19}, .id90 = {0xC8, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp3(512 * KiB), .mode_register = kSr2Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 300 * us, .status_write_ns = 2 * ms},
      {.name = "GigaDevice GD25LB256E", .jedec_id = {0xC8, 0x67, 0x19}, .id90 = {0xC8, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = kGigaDeviceBp, .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 300 * us, .status_write_ns = 2 * ms},

      // FIDELIX
      {.name = "FIDELIX FM25Q16A", .jedec_id = {0xF8, 0x32, 0x15}, .id90 = {0xF8, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB)},
      {.name = "FIDELIX FM25M64A", .jedec_id = {0xF8, 0x43, 0x17}, .id90 = {0xF8, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB)},

      // Intel S33: 64 KiB blocks only
      {.name = "Intel S33 25F160", .jedec_id = {0x89, 0x89, 0x11}, .id90 = {0x89, 0x11}, .capacity = 2 * MiB, .erase = kSector64, .protect = Bp3(64 * KiB), .program_ns = 1000 * us},
      {.name = "Intel S33 25F320", .jedec_id = {0x89, 0x89, 0x12}, .id90 = {0x89, 0x12}, .capacity = 4 * MiB, .erase = kSector64, .protect = Bp3(64 * KiB), .program_ns = 1000 * us},
      {.name = "Intel S33 25F640", .jedec_id = {0x89, 0x89, 0x13}, .id90 = {0x89, 0x13}, .capacity = 8 * MiB, .erase = kSector64, .protect = Bp3(128 * KiB), .program_ns = 1000 * us},

      // Atmel: sectors protected at power-up; bits 2-3 show and set global protection (a
      // status write with them clear unprotects all), bit 4 the write-protect pin (read-only).
      {.name = "Atmel AT26DF041", .jedec_id = {0x1F, 0x44, 0x00}, .id90 = {0x1F, 0x43}, .capacity = 512 * KiB, .erase = kAtmelNo64, .protect = kAtmelGlobal, .status_writable = 0x8C, .power_up_status = 0x1C, .program_ns = 1500 * us, .status_write_ns = 0},
      {.name = "Atmel AT25DF081", .jedec_id = {0x1F, 0x45, 0x01}, .id90 = {0x1F, 0x44}, .capacity = 1 * MiB, .erase = kStd, .protect = kAtmelGlobal, .status_writable = 0x8C, .power_up_status = 0x1C, .program_ns = 1000 * us, .status_write_ns = 0},
      {.name = "Atmel AT26DF161", .jedec_id = {0x1F, 0x46, 0x00}, .id90 = {0x1F, 0x45}, .capacity = 2 * MiB, .erase = kStd, .protect = kAtmelGlobal, .status_writable = 0x8C, .power_up_status = 0x1C, .program_ns = 1000 * us, .status_write_ns = 0},
      {.name = "Atmel AT25DQ161", .jedec_id = {0x1F, 0x86, 0x00}, .id90 = {0x1F, 0x45}, .capacity = 2 * MiB, .erase = kStd, .protect = kAtmelGlobal, .status_writable = 0x8C, .power_up_status = 0x1C, .program_ns = 1000 * us, .status_write_ns = 0},
      {.name = "Atmel AT26DF321", .jedec_id = {0x1F, 0x47, 0x00}, .id90 = {0x1F, 0x46}, .capacity = 4 * MiB, .erase = kStd, .protect = kAtmelGlobal, .status_writable = 0x8C, .power_up_status = 0x1C, .program_ns = 1000 * us, .status_write_ns = 0},
      {.name = "Atmel AT25DF641", .jedec_id = {0x1F, 0x48, 0x00}, .id90 = {0x1F, 0x47}, .capacity = 8 * MiB, .erase = kStd, .protect = kAtmelGlobal, .status_writable = 0x8C, .power_up_status = 0x1C, .program_ns = 1000 * us, .status_write_ns = 0},
      // Adesto AT25S: Winbond-style status register with BP2-0 in bits 2-4.
      {.name = "Adesto AT25SF641", .jedec_id = {0x1F, 0x32, 0x17}, .id90 = {0x1F, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 400 * us},
      {.name = "Adesto AT25SL128A", .jedec_id = {0x1F, 0x42, 0x18}, .id90 = {0x1F, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB), .program_ns = 400 * us},
      {.name = "Adesto AT25SL641", .jedec_id = {0x1F, 0x43, 0x17}, .id90 = {0x1F, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 400 * us},

      // SST 25VF: byte program (page program from 8 MiB), BP3-0 in bits 2-5, sold with BP2-0
      // set; the status write is armed by 0x50 or by the write-enable latch.
      {.name = "SST 25VF020B", .jedec_id = {0xBF, 0x25, 0x8C}, .id90 = {0xBF, 0x8C}, .capacity = 256 * KiB, .page_size = 1, .erase = kSst25, .protect = Bp4(8 * KiB), .power_up_status = 0x1C, .enable_write_status = true, .program_ns = 7 * us, .status_write_ns = 0},
      {.name = "SST 25VF040B", .jedec_id = {0xBF, 0x25, 0x8D}, .id90 = {0xBF, 0x8D}, .capacity = 512 * KiB, .page_size = 1, .erase = kSst25, .protect = Bp4(16 * KiB), .power_up_status = 0x1C, .enable_write_status = true, .program_ns = 7 * us, .status_write_ns = 0},
      {.name = "SST 25VF080B", .jedec_id = {0xBF, 0x25, 0x8E}, .id90 = {0xBF, 0x8E}, .capacity = 1 * MiB, .page_size = 1, .erase = kSst25, .protect = Bp4(32 * KiB), .power_up_status = 0x1C, .enable_write_status = true, .program_ns = 7 * us, .status_write_ns = 0},
      {.name = "SST 25VF016B", .jedec_id = {0xBF, 0x25, 0x41}, .id90 = {0xBF, 0x41}, .capacity = 2 * MiB, .page_size = 1, .erase = kSst25, .protect = Bp4(64 * KiB), .power_up_status = 0x1C, .enable_write_status = true, .program_ns = 7 * us, .status_write_ns = 0},
      {.name = "SST 25VF032B", .jedec_id = {0xBF, 0x25, 0x4A}, .id90 = {0xBF, 0x4A}, .capacity = 4 * MiB, .page_size = 1, .erase = kSst25, .protect = Bp4(64 * KiB), .power_up_status = 0x1C, .enable_write_status = true, .program_ns = 7 * us, .status_write_ns = 0},
      {.name = "SST 25VF064C", .jedec_id = {0xBF, 0x25, 0x4B}, .id90 = {0xBF, 0x4B}, .capacity = 8 * MiB, .erase = kSst25, .protect = Bp4(128 * KiB), .power_up_status = 0x1C, .enable_write_status = true, .program_ns = 1500 * us, .status_write_ns = 0},
      // SST 26VF: no block-protect bits; every block is locked at power-up until the global
      // unlock 0x98 (after write enable).
      {.name = "SST 26VF016B", .jedec_id = {0xBF, 0x26, 0x41}, .id90 = {0xBF, 0x41}, .capacity = 2 * MiB, .erase = kSst26, .protect = {.bits = 0}, .status_writable = 0, .global_unlock = 0x98, .program_ns = 1500 * us, .status_write_ns = 0},
      {.name = "SST 26VF032B", .jedec_id = {0xBF, 0x26, 0x42}, .id90 = {0xBF, 0x42}, .capacity = 4 * MiB, .erase = kSst26, .protect = {.bits = 0}, .status_writable = 0, .global_unlock = 0x98, .program_ns = 1500 * us, .status_write_ns = 0},
      {.name = "SST 26VF064B", .jedec_id = {0xBF, 0x26, 0x43}, .id90 = {0xBF, 0x43}, .capacity = 8 * MiB, .erase = kSst26, .protect = {.bits = 0}, .status_writable = 0, .global_unlock = 0x98, .program_ns = 1500 * us, .status_write_ns = 0},
      // SST 25LF: no 0x9F; identified by 0x90 only. Byte program, BP1-0 in bits 2-3.
      {.name = "SST 25LF040A", .jedec_id = {}, .id90 = {0xBF, 0x44}, .capacity = 512 * KiB, .page_size = 1, .erase = kSst25Lf, .protect = {.bits = 0x0C, .unit = 64 * KiB}, .power_up_status = 0x0C, .enable_write_status = true, .program_ns = 20 * us, .status_write_ns = 0},
      {.name = "SST 25LF080A", .jedec_id = {}, .id90 = {0xBF, 0x80}, .capacity = 1 * MiB, .page_size = 1, .erase = kSst25Lf, .protect = {.bits = 0x0C, .unit = 128 * KiB}, .power_up_status = 0x0C, .enable_write_status = true, .program_ns = 20 * us, .status_write_ns = 0},
  };
}

}  // namespace

const std::vector<FlashPartDatasheet>& FlashCatalog() {
  static const std::vector<FlashPartDatasheet> catalog = BuildCatalog();
  return catalog;
}

const FlashPartDatasheet* FindFlashPart(std::string_view name) {
  const auto& catalog = FlashCatalog();
  const auto it = std::ranges::find(catalog, name, &FlashPartDatasheet::name);
  return it == catalog.end() ? nullptr : &*it;
}

uint32_t CapacityFromJedecCode(uint8_t code) {
  if (code >= 0x10 && code <= 0x1F) return 1u << code;
  if (code >= 0x20 && code <= 0x22) return 1u << (code - 6);
  if (code >= 0x30 && code <= 0x3F) return 1u << (code - 0x20);
  return 16 * MiB;
}

FlashPartDatasheet FlashPartForJedecId(std::span<const uint8_t, 3> id) {
  const auto& catalog = FlashCatalog();
  const auto answers = [&](const FlashPartDatasheet& row, size_t bytes) {
    return row.jedec_id.size() >= bytes && std::equal(id.begin(), id.begin() + bytes, row.jedec_id.begin());
  };
  if (auto it = std::ranges::find_if(catalog, [&](const auto& row) { return answers(row, 3); });
      it != catalog.end()) {
    return *it;
  }
  // Shape the generic part like its family: same id word, else same manufacturer; prefer a
  // row on the same side of 16 MiB, whose addressing quirks then apply.
  const uint32_t capacity = CapacityFromJedecCode(id[2]);
  const FlashPartDatasheet* base = nullptr;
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
  FlashPartDatasheet part;
  if (base != nullptr) {
    part = *base;
  } else {
    part.erase = kStd;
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
