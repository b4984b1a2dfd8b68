// SST parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

using enum EraseAddressing;

// SST 26VF block erase 0xD8: 8 KiB blocks x4 and one 32 KiB block at each end, 64 KiB between.
const std::vector<uint32_t> kSst26EdgeBlocks = {8 * KiB, 8 * KiB, 8 * KiB, 8 * KiB, 32 * KiB};

const std::vector<EraseCommand> kSst25 = {
    {0x20, 4 * KiB, kCurrentMode, 18 * ms}, {0x52, 32 * KiB, kCurrentMode, 18 * ms},
    {0xD8, 64 * KiB, kCurrentMode, 18 * ms}, {0x60, 0, kNone, 35 * ms}, {0xC7, 0, kNone, 35 * ms}};
const std::vector<EraseCommand> kSst25Lf = {
    {0x20, 4 * KiB, kCurrentMode, 18 * ms}, {0x52, 32 * KiB, kCurrentMode, 18 * ms},
    {0x60, 0, kNone, 70 * ms}, {0xC7, 0, kNone, 70 * ms}};
const std::vector<EraseCommand> kSst26 = {  // 0xD8 erases the 64 KiB blocks of the middle array
    {0x20, 4 * KiB, kCurrentMode, 18 * ms}, {0xD8, 64 * KiB, kCurrentMode, 18 * ms},
    {0xC7, 0, kNone, 35 * ms}};

}  // namespace

std::vector<FlashPartDatasheet> SstParts() {
  return {
      // SST 25VF: byte program (page program from 8 MiB), BP3-0 in bits 2-5 (25VF020B: BP1-0),
      // set to protect at every power-up; the status write is armed by 0x50 or by the
      // write-enable latch; 0xAB is Read-ID as 0x90 is.
      {.name = "SST 25VF020B", .jedec_id = {0xBF, 0x25, 0x8C}, .id90 = {0xBF, 0x8C}, .capacity = 256 * KiB, .page_size = 1, .erase = kSst25, .protect = {.bits = 0x0C, .unit = 64 * KiB}, .status_writable = 0x8C, .power_up_status = 0x0C, .status_volatile = true, .enable_write_status = true, .ab_reads_id90 = true, .program_ns = 7 * us, .status_write_ns = 0},
      {.name = "SST 25VF040B", .jedec_id = {0xBF, 0x25, 0x8D}, .id90 = {0xBF, 0x8D}, .capacity = 512 * KiB, .page_size = 1, .erase = kSst25, .protect = Bp4(16 * KiB), .power_up_status = 0x1C, .status_volatile = true, .enable_write_status = true, .ab_reads_id90 = true, .program_ns = 7 * us, .status_write_ns = 0},
      {.name = "SST 25VF080B", .jedec_id = {0xBF, 0x25, 0x8E}, .id90 = {0xBF, 0x8E}, .capacity = 1 * MiB, .page_size = 1, .erase = kSst25, .protect = Bp4(32 * KiB), .power_up_status = 0x1C, .status_volatile = true, .enable_write_status = true, .ab_reads_id90 = true, .program_ns = 7 * us, .status_write_ns = 0},
      {.name = "SST 25VF016B", .jedec_id = {0xBF, 0x25, 0x41}, .id90 = {0xBF, 0x41}, .capacity = 2 * MiB, .page_size = 1, .erase = kSst25, .protect = Bp4(64 * KiB), .power_up_status = 0x1C, .status_volatile = true, .enable_write_status = true, .ab_reads_id90 = true, .program_ns = 7 * us, .status_write_ns = 0},
      {.name = "SST 25VF032B", .jedec_id = {0xBF, 0x25, 0x4A}, .id90 = {0xBF, 0x4A}, .capacity = 4 * MiB, .page_size = 1, .erase = kSst25, .protect = Bp4(64 * KiB), .power_up_status = 0x1C, .status_volatile = true, .enable_write_status = true, .ab_reads_id90 = true, .program_ns = 7 * us, .status_write_ns = 0},
      {.name = "SST 25VF064C", .jedec_id = {0xBF, 0x25, 0x4B}, .id90 = {0xBF, 0x4B}, .capacity = 8 * MiB, .erase = kSst25, .protect = Bp4(128 * KiB), .power_up_status = 0x1C, .status_volatile = true, .enable_write_status = true, .ab_reads_id90 = true, .program_ns = 1500 * us, .status_write_ns = 0},
      // SST 26VF: no block-protect bits; every block is locked at power-up until the global
      // unlock 0x98 (after write enable).
      {.name = "SST 26VF016B", .jedec_id = {0xBF, 0x26, 0x41}, .id90 = {0xBF, 0x41}, .capacity = 2 * MiB, .erase = kSst26, .protect = {.bits = 0}, .status_writable = 0, .edge_blocks = kSst26EdgeBlocks, .global_unlock = 0x98, .program_ns = 1500 * us, .status_write_ns = 0},
      {.name = "SST 26VF032B", .jedec_id = {0xBF, 0x26, 0x42}, .id90 = {0xBF, 0x42}, .capacity = 4 * MiB, .erase = kSst26, .protect = {.bits = 0}, .status_writable = 0, .edge_blocks = kSst26EdgeBlocks, .global_unlock = 0x98, .program_ns = 1500 * us, .status_write_ns = 0},
      {.name = "SST 26VF064B", .jedec_id = {0xBF, 0x26, 0x43}, .id90 = {0xBF, 0x43}, .capacity = 8 * MiB, .erase = kSst26, .protect = {.bits = 0}, .status_writable = 0, .edge_blocks = kSst26EdgeBlocks, .global_unlock = 0x98, .program_ns = 1500 * us, .status_write_ns = 0},
      // SST 25LF: no 0x9F; identified by 0x90 only. Byte program, BP1-0 in bits 2-3.
      {.name = "SST 25LF040A", .jedec_id = {}, .id90 = {0xBF, 0x44}, .capacity = 512 * KiB, .page_size = 1, .erase = kSst25Lf, .protect = {.bits = 0x0C, .unit = 64 * KiB}, .power_up_status = 0x0C, .status_volatile = true, .enable_write_status = true, .ab_reads_id90 = true, .program_ns = 20 * us, .status_write_ns = 0},
      {.name = "SST 25LF080A", .jedec_id = {}, .id90 = {0xBF, 0x80}, .capacity = 1 * MiB, .page_size = 1, .erase = kSst25Lf, .protect = {.bits = 0x0C, .unit = 128 * KiB}, .power_up_status = 0x0C, .status_volatile = true, .enable_write_status = true, .ab_reads_id90 = true, .program_ns = 20 * us, .status_write_ns = 0},
  };
}

}  // namespace lvdsdxe::sim::catalog
