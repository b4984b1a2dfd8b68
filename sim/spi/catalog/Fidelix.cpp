// FIDELIX parts, after their datasheets. 0x9F answers F8, the memory type and log2 of the size.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// The catalogue holds no figures of this vendor's own: the common times.
constexpr Series kFidelix = OfManufacturer(kCommonTimes, 0xF8);

}  // namespace

std::vector<FlashPartDatasheet> FidelixParts() {
  return Parts(kFidelix, {
      {"FIDELIX FM25Q08A", 0x32, 1 * MiB},
      {"FIDELIX FM25Q16A", 0x32, 2 * MiB},
      {"FIDELIX FM25Q32A", 0x32, 4 * MiB},
      {"FIDELIX FM25Q64A", 0x32, 8 * MiB},
      {"FIDELIX FM25M64A", 0x43, 8 * MiB},
  });
}

}  // namespace lvdsdxe::sim::catalog
