/*
 * Turns the short entries of the vendor tables into full datasheet rows. Part joins the figures a
 * series shares with one part's name, id and size; Parts does this for a list, and Append joins
 * the lists of several series. Rows above 16 MiB also gain 4-byte opcodes and mode settings, and
 * Without4ByteOpcodes takes the opcodes away again.
 */
#include "sim/spi/catalog/Families.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace lvdsdxe::sim::catalog {

EraseCommand Erase(uint8_t opcode, uint32_t size, Time time, EraseAddressing addressing) {
  return {opcode, size, addressing, time.typical, time.max};
}

EraseCommand ChipErase(uint8_t opcode, Time time) { return Erase(opcode, 0, time, EraseAddressing::kNone); }

std::vector<EraseCommand> With4ByteErase(std::vector<EraseCommand> erase) {
  // The count is fixed before the loop, so the appended copies are not visited themselves.
  const size_t count = erase.size();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t four_byte = erase[i].opcode == 0x20 ? 0x21 : erase[i].opcode == 0xD8 ? 0xDC : 0;
    if (four_byte == 0) continue;
    EraseCommand copy = erase[i];
    copy.opcode = four_byte;
    copy.addressing = EraseAddressing::kFourByte;
    erase.push_back(copy);
  }
  return erase;
}

FlashPartDatasheet Without4ByteOpcodes(FlashPartDatasheet row) {
  // The mode register and the enter and exit opcodes stay, so 4-byte mode still works on the row.
  std::erase_if(row.erase, [](const EraseCommand& e) { return e.addressing == EraseAddressing::kFourByte; });
  row.four_byte_read_program = false;
  return row;
}

FlashPartDatasheet Part(const Series& series, const SeriesPart& part) {
  // Capacities must be powers of two: 16 MiB gives 24, so 0x9F ends in 0x18 and 0x90 in 0x17. A
  // capacity code of the part's own changes only the 0x9F answer.
  const auto log2 = static_cast<uint8_t>(std::countr_zero(part.capacity));
  const uint8_t code = part.capacity_code != 0 ? part.capacity_code : log2;
  FlashPartDatasheet row{
      .name = part.name,
      .jedec_id = {series.manufacturer, part.memory_type, code},
      .id90 = {series.manufacturer, static_cast<uint8_t>(log2 - 1)},
      .capacity = part.capacity,
      .protect = series.protect(part.capacity),
      .status_writable = series.status_writable,
      .status_registers = series.status_registers,
      .read_register2 = series.read_register2,
      .write_error_report = series.write_error_report,
      .program_ns = series.program.typical,
      .program_max_ns = series.program.max,
      .status_write_ns = series.status_write.typical,
      .status_write_max_ns = series.status_write.max,
  };
  if (series.sector.typical != 0) row.erase.push_back(Erase(0x20, 4 * KiB, series.sector));
  if (series.block32.typical != 0) row.erase.push_back(Erase(0x52, series.block52_size, series.block32));
  if (series.block64.typical != 0) row.erase.push_back(Erase(0xD8, 64 * KiB, series.block64));
  // Half a MiB at 4 s per MiB comes to 2 s.
  const Time chip = Scaled(series.chip_per_mib, part.capacity);
  row.erase.push_back(ChipErase(0x60, chip));
  row.erase.push_back(ChipErase(0xC7, chip));
  if (part.capacity > 16 * MiB) {
    // This runs after the erase list is filled, since it copies only entries already there.
    row.erase = With4ByteErase(std::move(row.erase));
    row.mode_register = series.mode_register;
    row.enter_4byte = series.enter_4byte;
    row.exit_4byte = series.exit_4byte;
    row.mode_switch_needs_write_enable = series.mode_switch_needs_write_enable;
    row.four_byte_read_program = true;
  }
  return row;
}

std::vector<FlashPartDatasheet> Parts(const Series& series, std::initializer_list<SeriesPart> parts) {
  std::vector<FlashPartDatasheet> rows;
  for (const SeriesPart& part : parts) rows.push_back(Part(series, part));
  return rows;
}

void Append(std::vector<FlashPartDatasheet>& rows, std::vector<FlashPartDatasheet> more) {
  std::ranges::move(more, std::back_inserter(rows));
}

}  // namespace lvdsdxe::sim::catalog
