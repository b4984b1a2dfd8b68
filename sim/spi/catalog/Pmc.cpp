// PMC parts, after their datasheets: 0x9F answers with the continuation code 0x7F first, then
// 9D and the device code; the 4 KiB sector erase is 0xD7.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// Pm25LV (Pm25LV080B datasheet): 0xD7 sector 40/100 ms, 0xD8 block 300/1000 ms, chip 2/3 s per
// MiB; byte-wise page program 1.5/3 ms; tW 15/40 ms.
FlashPartDatasheet Lv(std::string name, uint8_t code, uint32_t capacity) {
  return {.name = std::move(name),
          .jedec_id = {0x7F, 0x9D, code},
          .id90 = {0x9D, code},
          .capacity = capacity,
          .erase = {Erase(0xD7, 4 * KiB, {40 * ms, 100 * ms}), Erase(0xD8, 64 * KiB, {300 * ms, 1000 * ms}),
                    ChipErase(0xC7, Scaled({2 * s, 3 * s}, capacity))},
          .protect = Bp3(64 * KiB),
          .program_ns = 1500 * us,
          .program_max_ns = 3 * ms,
          .status_write_ns = 15 * ms,
          .status_write_max_ns = 40 * ms};
}

}  // namespace

std::vector<FlashPartDatasheet> PmcParts() {
  std::vector<FlashPartDatasheet> rows = {
      Lv("PMC Pm25LV080B", 0x13, 1 * MiB),
      Lv("PMC Pm25LV016B", 0x14, 2 * MiB),  // device code by the series' scheme
  };
  // Pm25LQ032C (its datasheet): 0x20 and 0xD7 both erase 4 KiB; BP3-0 in bits 2-5; chip 8/15 s.
  FlashPartDatasheet lq = Lv("PMC Pm25LQ032C", 0x46, 4 * MiB);
  lq.id90 = {0x9D, 0x15};
  lq.erase = {Erase(0x20, 4 * KiB, {40 * ms, 100 * ms}), Erase(0xD7, 4 * KiB, {40 * ms, 100 * ms}),
              Erase(0xD8, 64 * KiB, {300 * ms, 1000 * ms}), ChipErase(0xC7, {8 * s, 15 * s})};
  lq.protect = Bp4(64 * KiB);
  lq.program_ns = 1000 * us;
  rows.push_back(std::move(lq));
  return rows;
}

}  // namespace lvdsdxe::sim::catalog
