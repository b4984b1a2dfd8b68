#include "tools/flash/FlashProgrammer.h"

#include <algorithm>

#include <fmt/format.h>

#include "sim/spi/SpiOpcodes.h"

namespace lvdsdxe::tool {
namespace {

using namespace sim::spi_opcode;


constexpr uint32_t kThreeByteReach = 16 << 20;
// Reads, comparisons and progress go in pieces of this size, so no pass holds a second copy of
// the part; a multiple of every erase size below the whole part.
constexpr uint32_t kChunk = 1 << 20;
constexpr uint64_t kMinimumPollNs = 1000;

std::string Range(uint64_t offset, uint64_t length) {
  return fmt::format("0x{:X}-0x{:X}", offset, offset + length - 1);
}

}  // namespace

FlashProgrammer::FlashProgrammer(sim::SpiNorPart& part, sim::Machine& machine, const sim::FchSpiControllerConfig& bus)
    : part_(part), machine_(machine), bus_(bus) {
  const sim::FlashPartDatasheet& sheet = part.datasheet();
  four_byte_ = sheet.capacity > kThreeByteReach;
  four_byte_opcodes_ = four_byte_ && sheet.four_byte_read_program;
  for (const sim::EraseCommand& erase : sheet.erase) {
    const EraseOption entry{erase.opcode, erase.size, erase.addressing == sim::EraseAddressing::kFourByte, erase.time_ns,
                      erase.max_ns};
    if (erase.addressing == sim::EraseAddressing::kNone) {
      if (!chip_erase_) chip_erase_ = EraseOption{entry.opcode, 0, false, entry.typical_ns, entry.max_ns};
    } else if (entry.four_byte == four_byte_opcodes_ && erase.size != 0 && erase.size <= sheet.capacity &&
               std::ranges::find(erases_, erase.size, &EraseOption::size) == erases_.end()) {
      erases_.push_back(entry);
    }
  }
  std::ranges::sort(erases_, std::greater{}, &EraseOption::size);
}

uint32_t FlashProgrammer::erase_unit() const { return erases_.empty() ? capacity() : erases_.back().size; }

std::vector<uint8_t> FlashProgrammer::Command(uint8_t opcode, std::span<const uint8_t> sent, size_t receive_count) {
  auto received = part_.Transfer(opcode, sent, receive_count);
  machine_.Advance(bus_.command_overhead_ns + (1 + sent.size() + receive_count) * bus_.byte_ns);
  return received;
}

std::vector<uint8_t> FlashProgrammer::Addressed(uint8_t opcode, uint32_t address, bool four_byte,
                                                std::span<const uint8_t> data, size_t receive_count) {
  std::vector<uint8_t> sent;
  sent.reserve(4 + data.size());
  for (int shift = four_byte ? 24 : 16; shift >= 0; shift -= 8) sent.push_back(static_cast<uint8_t>(address >> shift));
  sent.insert(sent.end(), data.begin(), data.end());
  return Command(opcode, sent, receive_count);
}

uint8_t FlashProgrammer::Status() { return Command(kReadStatus, {}, 1)[0]; }

void FlashProgrammer::WriteEnable() { Command(kWriteEnable, {}, 0); }

// Above 16 MiB the part is reached through its 4-byte opcodes, or else in 4-byte mode.
void FlashProgrammer::PrepareAddressing() {
  if (prepared_) return;
  prepared_ = true;
  const sim::FlashPartDatasheet& sheet = part_.datasheet();
  if (!four_byte_ || four_byte_opcodes_) return;
  if (sheet.enter_4byte == 0) {
    throw FlashOperationError(fmt::format("\"{}\" holds {} MiB but has no 4-byte opcodes and no 4-byte mode, so only "
                                          "its first 16 MiB can be addressed",
                                          sheet.name, sheet.capacity >> 20));
  }
  if (sheet.mode_switch_needs_write_enable) WriteEnable();
  Command(sheet.enter_4byte, {}, 0);
}

void FlashProgrammer::PrepareWrite(uint32_t offset, uint64_t length) {
  PrepareAddressing();
  const sim::FlashPartDatasheet& sheet = part_.datasheet();
  if (sheet.global_unlock != 0 && !unlocked_) {
    WriteEnable();
    Command(sheet.global_unlock, {}, 0);
    unlocked_ = true;
  }
  const uint8_t status = Status();
  if (!part_.IsProtected(offset) && !part_.IsProtected(static_cast<uint32_t>(offset + length - 1))) return;
  // The protected area is one run at the top or the bottom of the part.
  const bool top = part_.IsProtected(capacity() - 1);
  uint64_t low = 0, high = capacity();  // the run's inner end lies in [low, high)
  while (high - low > 1) {
    const uint64_t middle = (low + high) / 2;
    (part_.IsProtected(static_cast<uint32_t>(middle)) == top ? high : low) = middle;
  }
  const uint64_t first = top ? (part_.IsProtected(0) ? 0 : high) : 0;
  const uint64_t end = top ? capacity() : (part_.IsProtected(capacity() - 1) ? capacity() : high);
  throw FlashOperationError(fmt::format("{} is write-protected: the status register reads 0x{:02X}, whose block "
                                        "protection covers {}; nothing was changed",
                                        Range(offset, length), status, Range(first, end - first)));
}

void FlashProgrammer::WaitReady(uint64_t typical_ns, uint64_t max_ns, const std::string& what) {
  const uint64_t limit = 2 * std::max(typical_ns, max_ns);
  const uint64_t interval = std::max(typical_ns / 16, kMinimumPollNs);
  machine_.Advance(typical_ns);
  uint64_t waited = typical_ns;
  for (uint8_t status = Status(); (status & kBusy) != 0; status = Status()) {
    if (waited >= limit) {
      throw FlashOperationError(fmt::format("{}: the part still reads busy (status 0x{:02X}) after {} us, twice the "
                                            "datasheet's maximum",
                                            what, status, waited / 1000));
    }
    machine_.Advance(interval);
    waited += interval;
  }
}

void FlashProgrammer::EraseUnit(const EraseOption& erase, uint32_t offset) {
  WriteEnable();
  if (erase.size == 0) {
    Command(erase.opcode, {}, 0);
  } else {
    Addressed(erase.opcode, offset, four_byte_, {}, 0);
  }
  WaitReady(erase.typical_ns, erase.max_ns,
            erase.size == 0 ? std::string("chip erase") : fmt::format("erase of {}", Range(offset, erase.size)));
}

void FlashProgrammer::ProgramPage(uint32_t offset, std::span<const uint8_t> data) {
  WriteEnable();
  Addressed(four_byte_opcodes_ ? kProgram4 : kProgram, offset, four_byte_, data, 0);
  const sim::FlashPartDatasheet& sheet = part_.datasheet();
  WaitReady(sheet.program_ns, sheet.program_max_ns, fmt::format("program of {}", Range(offset, data.size())));
}

void FlashProgrammer::Read(uint32_t offset, std::span<uint8_t> out, const Progress& progress) {
  PrepareAddressing();
  for (size_t done = 0; done < out.size();) {
    const size_t piece = std::min<size_t>(kChunk - (offset + done) % kChunk, out.size() - done);
    const auto bytes = Addressed(four_byte_opcodes_ ? kRead4 : kRead, static_cast<uint32_t>(offset + done), four_byte_,
                                 {}, piece);
    std::ranges::copy(bytes, out.begin() + static_cast<std::ptrdiff_t>(done));
    done += piece;
    progress("read", done, out.size());
  }
}

// Walks the erase units of [first, first + needed.size() units), erasing those marked: an
// aligned run that fills a larger erase goes in one command, the whole part in a chip erase.
void FlashProgrammer::EraseUnits(uint32_t first, const std::vector<bool>& needed, const Progress& progress,
                                 uint64_t total) {
  const uint32_t unit = erase_unit();
  const auto all_needed = [&](size_t from, size_t count) {
    return from + count <= needed.size() && std::all_of(needed.begin() + static_cast<std::ptrdiff_t>(from),
                                                        needed.begin() + static_cast<std::ptrdiff_t>(from + count),
                                                        [](bool b) { return b; });
  };
  if (chip_erase_ && first == 0 && uint64_t{needed.size()} * unit == capacity() && all_needed(0, needed.size())) {
    EraseUnit(*chip_erase_, 0);
    progress("erase", total, total);
    return;
  }
  for (size_t index = 0; index < needed.size();) {
    if (!needed[index]) {
      ++index;
      continue;
    }
    const uint32_t at = first + static_cast<uint32_t>(index) * unit;
    const EraseOption* erase = &erases_.back();
    for (const EraseOption& larger : erases_) {
      if (at % larger.size == 0 && all_needed(index, larger.size / unit)) {
        erase = &larger;
        break;
      }
    }
    EraseUnit(*erase, at);
    index += erase->size / unit;
    progress("erase", uint64_t{index} * unit, total);
  }
}

uint64_t FlashProgrammer::Erase(uint32_t offset, uint32_t length, const Progress& progress) {
  if (length == 0) return 0;
  PrepareWrite(offset, length);
  const uint32_t unit = erase_unit();
  std::vector<bool> needed(length / unit);
  std::vector<uint8_t> current(std::min(length, kChunk));
  for (uint32_t done = 0; done < length;) {
    const auto piece = std::span(current).first(std::min<size_t>(kChunk, length - done));
    Read(offset + done, piece, NoProgress);
    for (size_t at = 0; at < piece.size(); at += unit) {
      const auto bytes = piece.subspan(at, std::min<size_t>(unit, piece.size() - at));
      needed[(done + at) / unit] = !std::ranges::all_of(bytes, [](uint8_t b) { return b == 0xFF; });
    }
    done += static_cast<uint32_t>(piece.size());
  }
  EraseUnits(offset, needed, progress, length);
  return uint64_t{static_cast<uint64_t>(std::ranges::count(needed, true))} * unit;
}

WriteOutcome FlashProgrammer::Write(uint32_t offset, std::span<const uint8_t> data, const Progress& progress) {
  WriteOutcome outcome;
  if (data.empty()) return outcome;
  const uint32_t unit = erase_unit();
  const uint32_t first = offset / unit * unit;
  const uint64_t end = (uint64_t{offset} + data.size() + unit - 1) / unit * unit;
  const uint64_t span = end - first;
  PrepareWrite(first, span);

  // What the units must hold: the image inside the range, and outside it what the two units
  // at the range's ends hold before the write.
  std::vector<uint8_t> head(unit), tail(unit);
  Read(first, head, NoProgress);
  Read(static_cast<uint32_t>(end - unit), tail, NoProgress);
  std::vector<uint8_t> current(std::min<uint64_t>(span, kChunk));
  std::vector<uint8_t> wanted(current.size());
  const auto load = [&](uint64_t at, size_t length) {
    const auto now = std::span(current).first(length);
    Read(static_cast<uint32_t>(at), now, NoProgress);
    std::ranges::copy(now, wanted.begin());
    for (const auto& [base, kept] : {std::pair{uint64_t{first}, &head}, std::pair{end - unit, &tail}}) {
      const uint64_t from = std::max(base, at);
      const uint64_t to = std::min(base + unit, at + length);
      if (from >= to) continue;
      std::copy(kept->begin() + static_cast<std::ptrdiff_t>(from - base), kept->begin() + static_cast<std::ptrdiff_t>(to - base),
                wanted.begin() + static_cast<std::ptrdiff_t>(from - at));
    }
    const uint64_t from = std::max<uint64_t>(at, offset);
    const uint64_t to = std::min<uint64_t>(at + length, uint64_t{offset} + data.size());
    if (from < to) {
      std::copy(data.begin() + static_cast<std::ptrdiff_t>(from - offset), data.begin() + static_cast<std::ptrdiff_t>(to - offset),
                wanted.begin() + static_cast<std::ptrdiff_t>(from - at));
    }
    return std::pair{now, std::span(wanted).first(length)};
  };

  std::vector<bool> needed(span / unit);
  for (uint64_t done = 0; done < span;) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, span - done));
    const auto [now, want] = load(first + done, length);
    for (size_t at = 0; at < length; ++at) {
      if ((now[at] & want[at]) != want[at]) needed[(done + at) / unit] = true;
    }
    done += length;
  }
  EraseUnits(first, needed, progress, span);
  outcome.erased = uint64_t{static_cast<uint64_t>(std::ranges::count(needed, true))} * unit;

  const uint32_t page = std::max<uint32_t>(part_.datasheet().page_size, 1);
  for (uint64_t done = 0; done < span;) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, span - done));
    const auto [now, want] = load(first + done, length);
    for (size_t at = 0; at < length; at += page) {
      const size_t size = std::min<size_t>(page, length - at);
      // Only the stretch of the page from its first to its last differing byte goes out.
      const auto mismatch = std::mismatch(now.begin() + static_cast<std::ptrdiff_t>(at),
                                          now.begin() + static_cast<std::ptrdiff_t>(at + size),
                                          want.begin() + static_cast<std::ptrdiff_t>(at));
      if (mismatch.first == now.begin() + static_cast<std::ptrdiff_t>(at + size)) continue;
      size_t from = static_cast<size_t>(mismatch.first - now.begin());
      size_t to = at + size;
      while (now[to - 1] == want[to - 1]) --to;
      ProgramPage(static_cast<uint32_t>(first + done + from), want.subspan(from, to - from));
      outcome.programmed += to - from;
    }
    done += length;
    progress("program", done, span);
  }
  outcome.unchanged = data.size() - std::min<uint64_t>(data.size(), outcome.programmed);

  if (const auto differs = Verify(offset, data, progress)) {
    uint8_t reads = 0;
    Read(*differs, std::span(&reads, 1), NoProgress);
    throw FlashOperationError(fmt::format("verify after the write: the byte at 0x{:X} reads 0x{:02X}, the image has "
                                          "0x{:02X}",
                                          *differs, reads, data[*differs - offset]));
  }
  return outcome;
}

std::optional<uint32_t> FlashProgrammer::Verify(uint32_t offset, std::span<const uint8_t> data, const Progress& progress) {
  std::vector<uint8_t> current(std::min<size_t>(data.size(), kChunk));
  for (size_t done = 0; done < data.size();) {
    const auto piece = std::span(current).first(std::min<size_t>(kChunk, data.size() - done));
    Read(static_cast<uint32_t>(offset + done), piece, NoProgress);
    const auto expected = data.subspan(done, piece.size());
    const auto mismatch = std::ranges::mismatch(piece, expected);
    if (mismatch.in1 != piece.end()) return static_cast<uint32_t>(offset + done + (mismatch.in1 - piece.begin()));
    done += piece.size();
    progress("verify", done, data.size());
  }
  return std::nullopt;
}

}  // namespace lvdsdxe::tool
