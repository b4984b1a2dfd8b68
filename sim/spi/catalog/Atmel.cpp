// Atmel and Adesto parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

using enum EraseAddressing;

const std::vector<EraseCommand> kAtmelNo64 = {
    {0x20, 4 * KiB, kCurrentMode, 50 * ms}, {0x52, 32 * KiB, kCurrentMode, 250 * ms},
    {0x60, 0, kNone, 6000 * ms}, {0xC7, 0, kNone, 6000 * ms}};

}  // namespace

std::vector<FlashPartDatasheet> AtmelParts() {
  return {
      // Atmel: 64 KiB sectors protected one by one, all at power-up; status bits 3-2 show none,
      // some or all protected, bit 4 the write-protect pin; a status write with bits 5-2 all 0
      // unprotects every sector (global unprotect), all 1 protects every one.
      {.name = "Atmel AT26DF041", .jedec_id = {0x1F, 0x44, 0x00}, .id90 = {0x1F, 0x43}, .capacity = 512 * KiB, .erase = kAtmelNo64, .protect = {.bits = 0}, .status_writable = 0x80, .status_volatile = true, .sector_protect_unit = 64 * KiB, .program_ns = 1500 * us, .status_write_ns = 0},
      {.name = "Atmel AT25DF081", .jedec_id = {0x1F, 0x45, 0x01}, .id90 = {0x1F, 0x44}, .capacity = 1 * MiB, .erase = kStd, .protect = {.bits = 0}, .status_writable = 0x80, .status_volatile = true, .sector_protect_unit = 64 * KiB, .program_ns = 1000 * us, .status_write_ns = 0},
      {.name = "Atmel AT26DF161", .jedec_id = {0x1F, 0x46, 0x00}, .id90 = {0x1F, 0x45}, .capacity = 2 * MiB, .erase = kStd, .protect = {.bits = 0}, .status_writable = 0x80, .status_volatile = true, .sector_protect_unit = 64 * KiB, .program_ns = 1000 * us, .status_write_ns = 0},
      {.name = "Atmel AT25DQ161", .jedec_id = {0x1F, 0x86, 0x00}, .id90 = {0x1F, 0x45}, .capacity = 2 * MiB, .erase = kStd, .protect = {.bits = 0}, .status_writable = 0x80, .status_volatile = true, .sector_protect_unit = 64 * KiB, .program_ns = 1000 * us, .status_write_ns = 0},
      {.name = "Atmel AT26DF321", .jedec_id = {0x1F, 0x47, 0x00}, .id90 = {0x1F, 0x46}, .capacity = 4 * MiB, .erase = kStd, .protect = {.bits = 0}, .status_writable = 0x80, .status_volatile = true, .sector_protect_unit = 64 * KiB, .program_ns = 1000 * us, .status_write_ns = 0},
      {.name = "Atmel AT25DF641", .jedec_id = {0x1F, 0x48, 0x00}, .id90 = {0x1F, 0x47}, .capacity = 8 * MiB, .erase = kStd, .protect = {.bits = 0}, .status_writable = 0x80, .status_volatile = true, .sector_protect_unit = 64 * KiB, .program_ns = 1000 * us, .status_write_ns = 0},
      // Adesto AT25S: Winbond-style status register with BP2-0 in bits 2-4.
      {.name = "Adesto AT25SF641", .jedec_id = {0x1F, 0x32, 0x17}, .id90 = {0x1F, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 400 * us},
      {.name = "Adesto AT25SL128A", .jedec_id = {0x1F, 0x42, 0x18}, .id90 = {0x1F, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB), .program_ns = 400 * us},
      {.name = "Adesto AT25SL641", .jedec_id = {0x1F, 0x43, 0x17}, .id90 = {0x1F, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 400 * us},
  };
}

}  // namespace lvdsdxe::sim::catalog
