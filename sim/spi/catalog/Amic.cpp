// AMIC parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

std::vector<FlashPartDatasheet> AmicParts() {
  return {
      {.name = "AMIC A25L080", .jedec_id = {0x37, 0x30, 0x14}, .id90 = {0x37, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},
      {.name = "AMIC A25LQ32A", .jedec_id = {0x37, 0x40, 0x16}, .id90 = {0x37, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},
      // The older AMIC parts lead with the continuation code 0x7F.
      {.name = "AMIC A25L80P", .jedec_id = {0x7F, 0x37, 0x13}, .id90 = {0x37, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},
  };
}

}  // namespace lvdsdxe::sim::catalog
