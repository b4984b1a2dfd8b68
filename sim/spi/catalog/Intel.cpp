// Intel parts, after their datasheets. The S33 answers 0x9F with 89 89 and a code of its own
// (0x11 for 16 Mbit up to 0x13 for 64 Mbit).
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

// S33: 64 KiB blocks only, bulk erase 0xC7; times of the S33 datasheet as the family gives
// them (tPP 1/3 ms, block erase 0.6/3 s, bulk 8/25 s per MiB, tW 15/40 ms).
std::vector<FlashPartDatasheet> IntelParts() {
  struct Size {
    const char* name;
    uint8_t code;
    uint32_t capacity;
  };
  std::vector<FlashPartDatasheet> rows;
  for (auto [name, code, capacity] : {Size{"Intel S33 25F160", 0x11, 2 * MiB}, Size{"Intel S33 25F320", 0x12, 4 * MiB},
                                      Size{"Intel S33 25F640", 0x13, 8 * MiB}}) {
    rows.push_back({.name = name,
                    .jedec_id = {0x89, 0x89, code},
                    .id90 = {0x89, code},
                    .capacity = capacity,
                    .erase = {Erase(0xD8, 64 * KiB, {600 * ms, 3 * s}), ChipErase(0xC7, Scaled({8 * s, 25 * s}, capacity))},
                    .protect = Bp3Sixtyfourth(capacity),
                    .program_ns = 1 * ms,
                    .program_max_ns = 3 * ms,
                    .status_write_ns = 15 * ms,
                    .status_write_max_ns = 40 * ms});
  }
  return rows;
}

}  // namespace lvdsdxe::sim::catalog
