// Spansion and Cypress parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

using enum EraseAddressing;

// S25FL-S/FS-S: BP2-0 in status register 1, TBPROT in bit 5 of the configuration register
// (0x35 reads it; 0x01 writes status, then configuration); bits 6/5 of the status register are
// the program and erase error flags.
constexpr BlockProtect SpansionS(uint32_t unit) { return {.bits = 0x1C, .bottom_bit = 0x2000, .unit = unit}; }

const std::vector<EraseCommand> kSector64With4 = [] {
  auto erase = kSector64;
  erase.push_back({0xDC, 64 * KiB, kFourByte, 600 * ms});
  return erase;
}();
const std::vector<EraseCommand> kSector256With4 = {
    {0xD8, 256 * KiB, kCurrentMode, 520 * ms}, {0xDC, 256 * KiB, kFourByte, 520 * ms},
    {0x60, 0, kNone, 100'000 * ms}, {0xC7, 0, kNone, 100'000 * ms}};

}  // namespace

std::vector<FlashPartDatasheet> SpansionParts() {
  return {
      {.name = "Spansion S25FL116K", .jedec_id = {0x01, 0x40, 0x15}, .id90 = {0x01, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB), .program_ns = 700 * us},
      {.name = "Spansion S25FL164K", .jedec_id = {0x01, 0x40, 0x17}, .id90 = {0x01, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 700 * us},
      {.name = "Spansion S25FL128L", .jedec_id = {0x01, 0x60, 0x18}, .id90 = {0x01, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(64 * KiB, 0x40), .program_ns = 450 * us},
      // S25FL-L leaves 4-byte addressing with 0xB8.
      {.name = "Spansion S25FL256L", .jedec_id = {0x01, 0x60, 0x19}, .id90 = {0x01, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .enter_4byte = 0xB7, .exit_4byte = 0xB8, .four_byte_read_program = true, .program_ns = 450 * us},
      // S25FL-P: uniform 64 KiB sectors; the 4 KiB erase reaches only parameter sectors and is
      // not modelled.
      {.name = "Spansion S25FL129P", .jedec_id = {0x01, 0x20, 0x18}, .id90 = {0x01, 0x17}, .capacity = 16 * MiB, .erase = kSector64, .protect = Bp3(256 * KiB), .program_ns = 250 * us, .status_write_ns = 50 * ms},
      {.name = "Spansion S25FL032P", .jedec_id = {0x01, 0x02, 0x15}, .id90 = {0x01, 0x15}, .capacity = 4 * MiB, .erase = kSector64, .protect = Bp3(64 * KiB), .program_ns = 250 * us, .status_write_ns = 50 * ms},
      {.name = "Spansion S25FL064P", .jedec_id = {0x01, 0x02, 0x16}, .id90 = {0x01, 0x16}, .capacity = 8 * MiB, .erase = kSector64, .protect = Bp3(128 * KiB), .program_ns = 250 * us, .status_write_ns = 50 * ms},
      // S25FL-S: 4-byte addressing through its bank register (EXTADD, bit 7), which the model
      // shows but does not let firmware set; it knows no 0xB7.
      {.name = "Spansion S25FL256S", .jedec_id = {0x01, 0x02, 0x19}, .id90 = {0x01, 0x18}, .capacity = 32 * MiB, .erase = kSector64With4, .protect = SpansionS(512 * KiB), .status_writable = 0x2F9C, .status_registers = 2, .read_register2 = 0x35, .mode_register = kBankExtAdd, .four_byte_read_program = true, .write_error_report = WriteErrorReport::kStatusErrorBits, .program_ns = 250 * us, .status_write_ns = 200 * ms},
      // Uniform 256 KiB sectors: 0xD8 erases 256 KiB and there is no 4 KiB erase.
      {.name = "Cypress S25FS512S", .jedec_id = {0x01, 0x02, 0x20}, .id90 = {0x01, 0x19}, .capacity = 64 * MiB, .erase = kSector256With4, .protect = SpansionS(1 * MiB), .status_writable = 0x2F9C, .status_registers = 2, .read_register2 = 0x35, .enter_4byte = 0xB7, .exit_4byte = 0xB8, .four_byte_read_program = true, .write_error_report = WriteErrorReport::kStatusErrorBits, .program_ns = 450 * us, .status_write_ns = 200 * ms},
  };
}

}  // namespace lvdsdxe::sim::catalog
