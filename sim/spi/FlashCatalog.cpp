// The catalogue's lookups: every vendor table in one list (a shared id answers as the first
// row that has it), and the generic part for an id no row has.
#include <algorithm>

#include <fmt/format.h>

#include "sim/spi/FlashPartDatasheet.h"
#include "sim/spi/SpiOpcodes.h"
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim {
namespace {

using namespace catalog;

std::vector<FlashPartDatasheet> BuildCatalog() {
  std::vector<FlashPartDatasheet> rows;
  for (auto* table : {WinbondParts, SpansionParts, XtxParts, EonParts, XmcParts, MicronParts,
                      AmicParts, PmcParts, PuyaParts, EsmtParts, IssiParts, FudanParts,
                      MacronixParts, GigaDeviceParts, FidelixParts, IntelParts, AtmelParts,
                      SstParts}) {
    Append(rows, table());
  }
  return rows;
}

}  // namespace

const std::vector<FlashPartDatasheet>& FlashCatalog() {
  static const std::vector<FlashPartDatasheet> catalog = BuildCatalog();
  return catalog;
}

const FlashPartDatasheet* FindFlashPart(std::string_view name) {
  const auto& catalog = FlashCatalog();
  const auto it = std::ranges::find(catalog, name, &FlashPartDatasheet::name);
  return it == catalog.end() ? nullptr : &*it;
}

uint32_t CapacityFromJedecCode(uint8_t code) {
  if (code >= 0x10 && code <= 0x1F) return 1u << code;
  if (code >= 0x20 && code <= 0x22) return 1u << (code - 6);
  if (code >= 0x30 && code <= 0x3F) return 1u << (code - 0x20);
  return 16 * MiB;
}

FlashPartDatasheet FlashPartForJedecId(std::span<const uint8_t, 3> id) {
  const auto& catalog = FlashCatalog();
  const auto answers = [&](const FlashPartDatasheet& row, size_t bytes) {
    return row.jedec_id.size() >= bytes && std::equal(id.begin(), id.begin() + bytes, row.jedec_id.begin());
  };
  if (auto it = std::ranges::find_if(catalog, [&](const auto& row) { return answers(row, 3); });
      it != catalog.end()) {
    return *it;
  }
  // Shape the generic part like its family: same id word, else same manufacturer; prefer a
  // row on the same side of 16 MiB, whose addressing quirks then apply.
  const uint32_t capacity = CapacityFromJedecCode(id[2]);
  const FlashPartDatasheet* base = nullptr;
  for (size_t bytes : {2, 1}) {
    for (const auto& row : catalog) {
      if (!answers(row, bytes)) continue;
      if (base == nullptr || ((row.capacity > 16 * MiB) == (capacity > 16 * MiB) &&
                              (base->capacity > 16 * MiB) != (capacity > 16 * MiB))) {
        base = &row;
      }
    }
    if (base != nullptr) break;
  }
  FlashPartDatasheet part;
  if (base != nullptr) {
    part = *base;
  } else {
    part = Part(kCommonTimes, {"", id[1], capacity});  // a vendor the catalogue lacks
    part.id90 = {};
    part.protect = {.bits = 0x1C, .unit = std::max<uint32_t>(capacity / 64, 4 * KiB)};
  }
  if (capacity > 16 * MiB && !part.four_byte_read_program) {
    part.erase = With4ByteErase(std::move(part.erase));
    part.four_byte_read_program = true;
    if (part.enter_4byte == 0) part.enter_4byte = spi_opcode::kEnter4ByteMode;
    if (part.exit_4byte == 0) part.exit_4byte = spi_opcode::kExit4ByteMode;
  }
  part.name = fmt::format("Generic {:02X} {:02X} {:02X}", id[0], id[1], id[2]);
  part.jedec_id = {id.begin(), id.end()};
  part.capacity = capacity;
  return part;
}

}  // namespace lvdsdxe::sim
