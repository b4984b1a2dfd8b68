// Micron, Numonyx and ST parts, after their datasheets.
#include <algorithm>
#include <iterator>

#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

using enum EraseAddressing;

const std::vector<EraseCommand> kM25P128 = {  // 256 KiB sectors
    {0xD8, 256 * KiB, kCurrentMode, 2000 * ms}, {0xC7, 0, kNone, 105'000 * ms}};
const std::vector<EraseCommand> kM25PE = {  // 256-byte page erase, 4 KiB subsectors, 64 KiB sectors
    {0xDB, 256, kCurrentMode, 10 * ms}, {0x20, 4 * KiB, kCurrentMode, 50 * ms},
    {0xD8, 64 * KiB, kCurrentMode, 600 * ms}, {0xC7, 0, kNone, 10'000 * ms}};
constexpr BlockProtect kMicronBp = {.bits = 0x5C, .bottom_bit = 0x20, .unit = 64 * KiB};
// MT25Q 1 Gb: two 512 Mb dies; die erase 0xC4 takes an address in the die, and there is no
// bulk erase 0x60/0xC7.
const std::vector<EraseCommand> kMt25qDieErase = [] {
  std::vector<EraseCommand> erase;
  std::ranges::copy_if(kStd4, std::back_inserter(erase), [](const EraseCommand& e) {
    return e.addressing != kNone;
  });
  erase.push_back({0xC4, 64 * MiB, kCurrentMode, 153'000 * ms});
  return erase;
}();

}  // namespace

std::vector<FlashPartDatasheet> MicronParts() {
  return {
      {.name = "Micron M25PX64", .jedec_id = {0x20, 0x71, 0x17}, .id90 = {}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 800 * us, .status_write_ns = 3 * ms},
      {.name = "Micron N25Q128A", .jedec_id = {0x20, 0xBA, 0x18}, .id90 = {}, .capacity = 16 * MiB, .erase = kStd, .protect = kMicronBp, .write_error_report = WriteErrorReport::kFlagStatus, .program_ns = 500 * us, .status_write_ns = 1300 * us},
      {.name = "Micron N25Q256A", .jedec_id = {0x20, 0xBA, 0x19}, .id90 = {}, .capacity = 32 * MiB, .erase = kStd4, .protect = kMicronBp, .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .mode_switch_needs_write_enable = true, .four_byte_read_program = true, .write_error_report = WriteErrorReport::kFlagStatus, .program_ns = 500 * us, .status_write_ns = 1300 * us},
      {.name = "Micron MT25QL512ABB", .jedec_id = {0x20, 0xBA, 0x20}, .id90 = {}, .capacity = 64 * MiB, .erase = kStd4, .protect = kMicronBp, .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .mode_switch_needs_write_enable = true, .four_byte_read_program = true, .write_error_report = WriteErrorReport::kFlagStatus, .program_ns = 120 * us, .status_write_ns = 1300 * us},
      {.name = "Micron MT25QL01GBBB", .jedec_id = {0x20, 0xBA, 0x21}, .id90 = {}, .capacity = 128 * MiB, .erase = kMt25qDieErase, .protect = kMicronBp, .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .mode_switch_needs_write_enable = true, .four_byte_read_program = true, .write_error_report = WriteErrorReport::kFlagStatus, .program_ns = 120 * us, .status_write_ns = 1300 * us},
      {.name = "Micron N25Q128A-1.8V", .jedec_id = {0x20, 0xBB, 0x18}, .id90 = {}, .capacity = 16 * MiB, .erase = kStd, .protect = kMicronBp, .write_error_report = WriteErrorReport::kFlagStatus, .program_ns = 500 * us, .status_write_ns = 1300 * us},
      {.name = "Micron MT25QU256ABA", .jedec_id = {0x20, 0xBB, 0x19}, .id90 = {}, .capacity = 32 * MiB, .erase = kStd4, .protect = kMicronBp, .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .mode_switch_needs_write_enable = true, .four_byte_read_program = true, .write_error_report = WriteErrorReport::kFlagStatus, .program_ns = 120 * us, .status_write_ns = 1300 * us},
      {.name = "Micron M25P64", .jedec_id = {0x20, 0x20, 0x17}, .id90 = {}, .capacity = 8 * MiB, .erase = kSector64, .protect = Bp3(128 * KiB), .program_ns = 1400 * us, .status_write_ns = 5 * ms},
      {.name = "Micron M25P128", .jedec_id = {0x20, 0x20, 0x18}, .id90 = {}, .capacity = 16 * MiB, .erase = kM25P128, .protect = Bp3(256 * KiB), .program_ns = 1400 * us, .status_write_ns = 5 * ms},
      {.name = "Numonyx M25PE80", .jedec_id = {0x20, 0x80, 0x14}, .id90 = {}, .capacity = 1 * MiB, .erase = kM25PE, .protect = Bp3(64 * KiB), .program_ns = 800 * us, .status_write_ns = 3 * ms},
  };
}

}  // namespace lvdsdxe::sim::catalog
