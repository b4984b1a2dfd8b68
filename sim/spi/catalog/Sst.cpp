// SST (Microchip) parts, after their datasheets. Where a datasheet gives only a maximum time,
// the typical time is that maximum.
#include "sim/spi/catalog/Families.h"
#include "sim/spi/catalog/Sfdp.h"

namespace lvdsdxe::sim::catalog {
namespace {

// 25VF-B: tBP 7/10 us, sector and block erase 18/25 ms, chip 35/50 ms (SST25VF016B datasheet).
const std::vector<EraseCommand> kVf = {Erase(0x20, 4 * KiB, {18 * ms, 25 * ms}), Erase(0x52, 32 * KiB, {18 * ms, 25 * ms}),
                                       Erase(0xD8, 64 * KiB, {18 * ms, 25 * ms}), ChipErase(0x60, {35 * ms, 50 * ms}),
                                       ChipErase(0xC7, {35 * ms, 50 * ms})};
// 26VF/26WF: 0xD8 erases the block that holds the address: 8 KiB blocks x4 and one 32 KiB block
// at each end, 64 KiB between; tSE and tBE 18/25 ms, tSCE 35/50 ms, tPP 1/1.5 ms (SST26VF064B
// datasheet).
const std::vector<uint32_t> kEdgeBlocks = {8 * KiB, 8 * KiB, 8 * KiB, 8 * KiB, 32 * KiB};
const std::vector<EraseCommand> k26 = {Erase(0x20, 4 * KiB, {18 * ms, 25 * ms}), Erase(0xD8, 64 * KiB, {18 * ms, 25 * ms}),
                                       ChipErase(0xC7, {35 * ms, 50 * ms})};
// 25LF-A: no 64 KiB erase; tBP 20 us, tSE and tBE 25 ms, tSCE 100 ms, maxima only (SST25LF040A
// datasheet); the typical chip erase 70 ms is the family's.
const std::vector<EraseCommand> kLf = {Erase(0x20, 4 * KiB, {25 * ms, 25 * ms}), Erase(0x52, 32 * KiB, {25 * ms, 25 * ms}),
                                       ChipErase(0x60, {70 * ms, 100 * ms}), ChipErase(0xC7, {70 * ms, 100 * ms})};

// 25VF: byte program up to 4 MiB (page program on 25VF064C), BP3-0 in bits 2-5, set to protect
// at every power-up; the status write is armed by 0x50 or by the write-enable latch; 0xAB is
// Read-ID as 0x90 is.
FlashPartDatasheet Vf(std::string name, uint8_t code, uint32_t capacity, uint32_t unit) {
  return {.name = std::move(name),
          .jedec_id = {0xBF, 0x25, code},
          .id90 = {0xBF, code},
          .capacity = capacity,
          .page_size = 1,
          .erase = kVf,
          .protect = Bp4(unit),
          .power_up_status = 0x1C,
          .status_volatile = true,
          .enable_write_status = true,
          .ab_reads_id90 = true,
          .program_ns = 7 * us,
          .program_max_ns = 10 * us,
          .status_write_ns = 0};
}

// 26VF/26WF: no block-protect bits; the block protection register write-locks every block at
// power-up, until the global unlock 0x98 (after write enable) or a register write clears the bits
// (SST26VF016B/032B/064B datasheets DS20005262, DS20005218, DS20005119, instruction tables; one
// source each). Their status register has no SRWD: WP# guards the block protection register
// through the configuration register's WPEN instead (not modelled).
FlashPartDatasheet TwentySix(std::string name, uint8_t code, uint32_t capacity) {
  return {.name = std::move(name),
          .jedec_id = {0xBF, 0x26, code},
          .id90 = {0xBF, code},
          .capacity = capacity,
          .erase = k26,
          .protect = {.bits = 0},
          .status_writable = 0,
          .status_protect_bit = 0,
          .edge_blocks = kEdgeBlocks,
          .block_protection_register = true,
          .global_unlock = 0x98,
          .program_ns = 1 * ms,
          .program_max_ns = 1500 * us,
          .status_write_ns = 0};
}

// 25LF: no 0x9F, identified by 0x90 only; byte program, BP1-0 in bits 2-3.
FlashPartDatasheet Lf(std::string name, uint8_t device90, uint32_t capacity) {
  return {.name = std::move(name),
          .id90 = {0xBF, device90},
          .capacity = capacity,
          .page_size = 1,
          .erase = kLf,
          .protect = {.bits = 0x0C, .unit = capacity / 8},
          .power_up_status = 0x0C,
          .status_volatile = true,
          .enable_write_status = true,
          .ab_reads_id90 = true,
          .program_ns = 20 * us,
          .program_max_ns = 20 * us,
          .status_write_ns = 0};
}

}  // namespace

std::vector<FlashPartDatasheet> SstParts() {
  // 25VF020B: BP1-0 only, 0x0C at power-up.
  FlashPartDatasheet vf020 = Vf("SST 25VF020B", 0x8C, 256 * KiB, 64 * KiB);
  vf020.protect = {.bits = 0x0C, .unit = 64 * KiB};
  vf020.status_writable = 0x8C;
  vf020.power_up_status = 0x0C;
  // 25VF040B: BP2-0 only; values 1-3 protect the top 64, 128 and 256 KiB, 4-7 the whole part
  // (flashrom's SST25VF040B status decoding; uncertain, one source).
  FlashPartDatasheet vf040 = Vf("SST 25VF040B", 0x8D, 512 * KiB, 64 * KiB);
  vf040.protect = {.bits = 0x1C, .unit = 64 * KiB};
  vf040.status_writable = 0x9C;
  std::vector<FlashPartDatasheet> rows = {
      std::move(vf020),
      std::move(vf040),
      Vf("SST 25VF080B", 0x8E, 1 * MiB, 32 * KiB),
      Vf("SST 25VF016B", 0x41, 2 * MiB, 64 * KiB),
      Vf("SST 25VF032B", 0x4A, 4 * MiB, 64 * KiB),
  };
  // 25VF064C: 256-byte page program, 1.5/2.5 ms (its datasheet).
  FlashPartDatasheet vf064 = Vf("SST 25VF064C", 0x4B, 8 * MiB, 128 * KiB);
  vf064.page_size = 256;
  vf064.program_ns = 1500 * us;
  vf064.program_max_ns = 2500 * us;
  rows.push_back(std::move(vf064));
  // 25WF512 to 25WF080, the 1.8 V series: BF 25 01 to 05 (Linux spi-nor sst and flashrom
  // agree). Their status register and times are taken as the 25VF-B's, not confirmed for them.
  Append(rows, {
      Vf("SST 25WF512", 0x01, 64 * KiB, 64 * KiB),
      Vf("SST 25WF010", 0x02, 128 * KiB, 64 * KiB),
      Vf("SST 25WF020", 0x03, 256 * KiB, 64 * KiB),
      Vf("SST 25WF040", 0x04, 512 * KiB, 64 * KiB),
      Vf("SST 25WF080", 0x05, 1 * MiB, 64 * KiB),
  });
  Append(rows, {
      TwentySix("SST 26VF016B", 0x41, 2 * MiB),
      // SFDP revision 1.6 with a basic table of 16 words (DS20005218E, Table 11-1).
      WithSfdp(TwentySix("SST 26VF032B", 0x42, 4 * MiB), {.minor = 6}),
      TwentySix("SST 26VF064B", 0x43, 8 * MiB),
      // 26WF: the 1.8 V series, with device codes the 26VF capacity decoding does not list.
      TwentySix("SST 26WF080B", 0x58, 1 * MiB),
      TwentySix("SST 26WF016B", 0x51, 2 * MiB),
      Lf("SST 25LF020A", 0x43, 256 * KiB),
      Lf("SST 25LF040A", 0x44, 512 * KiB),
      Lf("SST 25LF080A", 0x80, 1 * MiB),
  });
  return rows;
}

}  // namespace lvdsdxe::sim::catalog
