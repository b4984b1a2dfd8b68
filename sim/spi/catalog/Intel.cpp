// Intel parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

std::vector<FlashPartDatasheet> IntelParts() {
  return {
      // Intel S33: 64 KiB blocks only
      {.name = "Intel S33 25F160", .jedec_id = {0x89, 0x89, 0x11}, .id90 = {0x89, 0x11}, .capacity = 2 * MiB, .erase = kSector64, .protect = Bp3(64 * KiB), .program_ns = 1000 * us},
      {.name = "Intel S33 25F320", .jedec_id = {0x89, 0x89, 0x12}, .id90 = {0x89, 0x12}, .capacity = 4 * MiB, .erase = kSector64, .protect = Bp3(64 * KiB), .program_ns = 1000 * us},
      {.name = "Intel S33 25F640", .jedec_id = {0x89, 0x89, 0x13}, .id90 = {0x89, 0x13}, .capacity = 8 * MiB, .erase = kSector64, .protect = Bp3(128 * KiB), .program_ns = 1000 * us},
  };
}

}  // namespace lvdsdxe::sim::catalog
