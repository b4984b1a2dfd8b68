// PMC parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

using enum EraseAddressing;

const std::vector<EraseCommand> kPmcLv = {  // 4 KiB sector erase is 0xD7
    {0xD7, 4 * KiB, kCurrentMode, 40 * ms}, {0xD8, 64 * KiB, kCurrentMode, 300 * ms},
    {0xC7, 0, kNone, 2000 * ms}};
const std::vector<EraseCommand> kPmcLq = {
    {0x20, 4 * KiB, kCurrentMode, 40 * ms}, {0xD7, 4 * KiB, kCurrentMode, 40 * ms},
    {0xD8, 64 * KiB, kCurrentMode, 300 * ms}, {0xC7, 0, kNone, 8000 * ms}};

}  // namespace

std::vector<FlashPartDatasheet> PmcParts() {
  return {
      // PMC (continuation code 0x7F): the 4 KiB sector erase is 0xD7.
      {.name = "PMC Pm25LV080B", .jedec_id = {0x7F, 0x9D, 0x13}, .id90 = {0x9D, 0x13}, .capacity = 1 * MiB, .erase = kPmcLv, .protect = Bp3(64 * KiB), .program_ns = 1500 * us, .status_write_ns = 15 * ms},
      {.name = "PMC Pm25LQ032C", .jedec_id = {0x7F, 0x9D, 0x46}, .id90 = {0x9D, 0x15}, .capacity = 4 * MiB, .erase = kPmcLq, .protect = Bp4(64 * KiB), .program_ns = 1000 * us, .status_write_ns = 15 * ms},
  };
}

}  // namespace lvdsdxe::sim::catalog
