// Fudan parts, after their datasheets. 0x9F answers A1, the memory type and log2 of the size.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// The catalogue holds no figures of this vendor's own: the common times.
constexpr Series kFudan = OfManufacturer(kCommonTimes, 0xA1);

}  // namespace

std::vector<FlashPartDatasheet> FudanParts() {
  return Parts(kFudan, {
      {"Fudan FM25W32", 0x28, 4 * MiB},
      {"Fudan FM25W64", 0x28, 8 * MiB},
      {"Fudan FM25W128", 0x28, 16 * MiB},
      {"Fudan FM25Q16", 0x40, 2 * MiB},
      {"Fudan FM25Q32", 0x40, 4 * MiB},
      {"Fudan FM25Q64", 0x40, 8 * MiB},
      {"Fudan FM25Q128", 0x40, 16 * MiB},
  });
}

}  // namespace lvdsdxe::sim::catalog
