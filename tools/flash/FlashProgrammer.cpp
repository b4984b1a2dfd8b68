/*
 * Reads, erases, writes and verifies a flash part by way of host_, and turns each failed outcome
 * into a FlashOperationError with a readable message. Erase and Write first read the part to mark
 * the units that need erasing, then hand the marks to EraseUnits; Write goes on to program the
 * bytes that still differ and ends with Verify. All contents come in through Read, which refuses
 * read-locked ranges, and PrepareWrite goes ahead of each erase and program command. Waiting for a
 * busy part is paced by VirtualTimeWait, whose total also appears in the error for a part that
 * stays busy.
 */
#include "tools/flash/FlashProgrammer.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tools/common/Report.h"

namespace lvdsdxe::tool {
namespace {

// Reads, comparisons and progress go in pieces of this size, so no pass holds a second copy of
// the part; a multiple of every erase size below the whole part.
constexpr uint32_t kChunk = 1 << 20;
// The floor keeps the poll interval above zero when the typical time is under 16 ns; with an
// interval of 0 the waited time would never reach the limit.
constexpr uint64_t kMinimumPollNs = 1000;

using sim::RangeText;

}  // namespace

// The first wait is the whole typical time, later ones a sixteenth of it, and the limit is twice
// the larger figure. A typical 400000 ns and a maximum of 3000000 ns give a limit of 6000000 ns
// and steps of 25000 ns, so Next grants 224 more waits before it gives up.
uint64_t VirtualTimeWait::Begin(uint64_t typical_ns, uint64_t max_ns) {
  limit_ns_ = 2 * std::max(typical_ns, max_ns);
  interval_ns_ = std::max(typical_ns / 16, kMinimumPollNs);
  waited_ns_ = typical_ns;
  return typical_ns;
}

// The limit is tested before the step is added, so the total can pass it by less than one
// interval.
std::optional<uint64_t> VirtualTimeWait::Next() {
  if (waited_ns_ >= limit_ns_) return std::nullopt;
  waited_ns_ += interval_ns_;
  return interval_ns_;
}

// read_burst equals the largest piece that Read asks for at once.
FlashProgrammer::FlashProgrammer(sim::SpiNorPart& part, sim::Machine& machine, const sim::FchSpiControllerConfig& bus)
    : bus_{.path = sim::SpiPath::kController, .command_ns = bus.command_overhead_ns, .byte_ns = bus.byte_ns, .read_burst = kChunk},
      host_(part, machine, bus_, wait_) {}

// Falls back to the die capacity so that the result can be divided by even without an erase unit.
// A part with no erase command can then still be written, as long as the new contents need no
// erase.
uint32_t FlashProgrammer::erase_unit() const {
  const sim::SpiNorEraseSize* unit = host_.erases().unit();
  return unit != nullptr ? unit->size : host_.die_capacity();
}

// Returns only for kNone. The protection error leaves the switch and meets the throw at the end,
// so no failed outcome can pass unnoticed.
void FlashProgrammer::Check(const sim::SpiNorOutcome& outcome, const std::string& what) const {
  const sim::FlashPartDatasheet& sheet = host_.datasheet();
  switch (outcome.error) {
    case sim::SpiNorError::kNone:
      return;
    case sim::SpiNorError::kUnreachable:
      throw FlashOperationError(fmt::format("\"{}\" holds {} MiB but has no 4-byte opcodes, no 4-byte mode and no extended "
                                            "address register, so only its first 16 MiB can be addressed",
                                            sheet.name, sheet.capacity >> 20));
    case sim::SpiNorError::kWriteEnableRefused:
      throw FlashOperationError(fmt::format("{}: the write-enable latch stays 0 after write enable (status 0x{:02X})", what,
                                            outcome.status));
    case sim::SpiNorError::kBusy:
      // wait_ is the object host_ was given to pace its polls, so it still holds the time spent on
      // the command that failed.
      throw FlashOperationError(fmt::format("{}: the part still reads busy (status 0x{:02X}) after {}, twice the "
                                            "datasheet's maximum",
                                            what, outcome.status, ReadableDuration(wait_.waited_ns())));
    case sim::SpiNorError::kWriteError:
      throw FlashOperationError(fmt::format("{}: the part reports that the write failed (status 0x{:02X})", what,
                                            outcome.status));
    case sim::SpiNorError::kProtected:
      break;
  }
  throw FlashOperationError(fmt::format("{}: refused by the protection registers", what));
}

// Unlocks first and then asks whether the range is writable, so only protection that the unlock
// did not lift counts as a refusal. Callers pass the whole range of the operation and not just the
// next piece, so a protected block at its far end is found before the first erase.
void FlashProgrammer::PrepareWrite(uint32_t offset, uint64_t length) {
  host_.Unlock();
  sim::SpiNorProtection protection;
  if (host_.CheckWritable(offset, length, &protection).ok()) return;
  throw FlashOperationError(fmt::format("{} is write-protected: {}; nothing was changed", sim::RangeText(offset, length),
                                        sim::DescribeProtection(protection)));
}

void FlashProgrammer::Read(uint32_t offset, std::span<uint8_t> out, const Progress& progress) {
  sim::SpiNorProtection protection;
  if (!host_.CheckReadable(offset, out.size(), &protection).ok()) {
    throw FlashOperationError(fmt::format("{} is read-locked: the block protection register reads 0x{:02X}, which "
                                          "read-locks {}; the part's reads there do not give its contents",
                                          RangeText(offset, out.size()), fmt::join(protection.block_protection, ""),
                                          sim::RunsText(protection.read_locked)));
  }
  for (size_t done = 0; done < out.size();) {
    // Pieces end at multiples of kChunk in the flash, not in the buffer: 0x2000 bytes from 0xFF000
    // go as 0x1000 up to 0x100000 and then 0x1000 more.
    const size_t piece = std::min<size_t>(kChunk - (offset + done) % kChunk, out.size() - done);
    Check(host_.Read(offset + done, out.subspan(done, piece)), "read of " + RangeText(offset + done, piece));
    done += piece;
    progress("read", done, out.size());
  }
}

// Walks the erase units of [first, first + needed.size() units), erasing those marked: an
// aligned run that fills a larger erase goes in one command, a whole die in a die erase.
void FlashProgrammer::EraseUnits(uint32_t first, const std::vector<bool>& needed, const Progress& progress,
                                 uint64_t total) {
  // first has to be a multiple of the unit, and total the size of all the units in needed, because
  // the protection check covers [first, first + total).
  const uint32_t unit = erase_unit();
  const uint32_t die = host_.die_capacity();
  for (size_t index = 0; index < needed.size();) {
    if (!needed[index]) {
      ++index;
      continue;
    }
    const uint32_t at = first + static_cast<uint32_t>(index) * unit;
    const uint32_t die_base = at / die * die;
    // Tells Choose whether a block, given by its offset in the die, lies wholly inside the walk
    // and is marked throughout. With 4 KiB units, first at 0x10000 and 20 marked units, the 64 KiB
    // at 0x10000 are units 0 to 15 and qualify; the 64 KiB at 0x20000 would need units 16 to 31
    // and do not. begin wraps when the block starts before first, so that test has to come ahead
    // of its use.
    const auto all_needed = [&](uint32_t from, uint32_t size) {
      const uint64_t begin = (uint64_t{die_base} + from - first) / unit;
      const uint64_t count = size / unit;
      return uint64_t{die_base} + from >= first && begin + count <= needed.size() &&
             std::all_of(needed.begin() + static_cast<std::ptrdiff_t>(begin),
                         needed.begin() + static_cast<std::ptrdiff_t>(begin + count), [](bool b) { return b; });
    };
    // Tested only at a marked unit, so a walk with nothing to erase succeeds on such a part.
    if (host_.erases().sizes().empty()) {
      throw FlashOperationError(fmt::format("\"{}\" has no erase command", host_.datasheet().name));
    }
    const sim::SpiNorEraseSize& erase = host_.erases().Choose(at - die_base, all_needed);
    PrepareWrite(first, total);
    Check(host_.Erase(erase, at), erase.whole_die ? std::string("die erase") : "erase of " + RangeText(at, erase.size));
    // Skips every unit the command covered, which relies on the chosen erase starting at this
    // unit.
    index += erase.size / unit;
    progress("erase", uint64_t{index} * unit, total);
  }
}

uint64_t FlashProgrammer::Erase(uint32_t offset, uint32_t length, const Progress& progress) {
  if (length == 0) return 0;
  // Comes before the scan, so a protected range is refused even when it is already blank.
  PrepareWrite(offset, length);
  const uint32_t unit = erase_unit();
  // length must be a whole number of units: with 0x1800 bytes and a unit of 0x1000 there is one
  // mark, and the checked access below throws for the second unit, before anything is erased.
  std::vector<bool> needed(length / unit);
  std::vector<uint8_t> current(std::min(length, kChunk));
  for (uint32_t done = 0; done < length;) {
    const auto piece = std::span(current).first(std::min<size_t>(kChunk, length - done));
    Read(offset + done, piece, NoProgress);
    for (size_t at = 0; at < piece.size(); at += unit) {
      const auto bytes = piece.subspan(at, std::min<size_t>(unit, piece.size() - at));
      needed.at((done + at) / unit) = !std::ranges::all_of(bytes, [](uint8_t b) { return b == 0xFF; });
    }
    done += static_cast<uint32_t>(piece.size());
  }
  EraseUnits(offset, needed, progress, length);
  return uint64_t{static_cast<uint64_t>(std::ranges::count(needed, true))} * unit;
}

// Programming can only clear bits, so a unit that needs a bit set again is erased as a whole and
// its bytes outside the image are put back. If the part already holds the image, no erase or
// program is sent and PrepareWrite is not called at all.
WriteOutcome FlashProgrammer::Write(uint32_t offset, std::span<const uint8_t> data, const Progress& progress) {
  WriteOutcome outcome;
  if (data.empty()) return outcome;
  const uint32_t unit = erase_unit();
  // The range is widened to whole units: with a unit of 0x1000, 0x1000 bytes at 0x1800 give first
  // 0x1000, end 0x3000 and a span of 0x2000. end is 64 bits wide because it may lie just past the
  // last 32-bit address.
  const uint32_t first = offset / unit * unit;
  const uint64_t end = (uint64_t{offset} + data.size() + unit - 1) / unit * unit;
  const uint64_t span = end - first;

  // What the units must hold: the image inside the range, and outside it what the two units
  // at the range's ends hold before the write.
  std::vector<uint8_t> head(unit), tail(unit);
  // Both end units must be read before EraseUnits runs, since the erase wipes the neighbours of
  // the image along with it. When the span is one unit, both copies hold the same bytes.
  Read(first, head, NoProgress);
  Read(static_cast<uint32_t>(end - unit), tail, NoProgress);
  std::vector<uint8_t> current(std::min<uint64_t>(span, kChunk));
  std::vector<uint8_t> wanted(current.size());
  // Reads the part afresh at each call and lays the image over the kept units, in that order. The
  // spans it returns point into the two shared buffers, so they are valid only until the next
  // call.
  const auto load = [&](uint64_t at, size_t length) {
    const auto now = std::span(current).first(length);
    Read(static_cast<uint32_t>(at), now, NoProgress);
    // The two kept units and the image between them cover the whole span: every byte is set.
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
      // Marks the unit if any wanted 1 bit reads 0. From 0xF0 to 0x30 only clears bits and needs
      // no erase; from 0x30 to 0xF0 the AND gives 0x30, which is not 0xF0, so it does.
      if ((now[at] & want[at]) != want[at]) needed[(done + at) / unit] = true;
    }
    done += length;
  }
  EraseUnits(first, needed, progress, span);
  outcome.erased = uint64_t{static_cast<uint64_t>(std::ranges::count(needed, true))} * unit;

  const uint32_t page = host_.page_size();
  for (uint64_t done = 0; done < span;) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, span - done));
    // Loaded again because the erase has changed the part; the comparison must be with what it
    // holds now.
    const auto [now, want] = load(first + done, length);
    // A page program wraps within its page, so no command may cross a page end. This holds as long
    // as the page size divides both the erase unit and kChunk.
    for (size_t at = 0; at < length; at += page) {
      const size_t size = std::min<size_t>(page, length - at);
      // Only the stretch of the page from its first to its last differing byte goes out.
      const auto mismatch = std::mismatch(now.begin() + static_cast<std::ptrdiff_t>(at),
                                          now.begin() + static_cast<std::ptrdiff_t>(at + size),
                                          want.begin() + static_cast<std::ptrdiff_t>(at));
      if (mismatch.first == now.begin() + static_cast<std::ptrdiff_t>(at + size)) continue;
      size_t from = static_cast<size_t>(mismatch.first - now.begin());
      // The loop that follows stops at from at the latest, since that byte differs. Differences at
      // 0x10 and 0x20 give to = 0x21: 17 bytes go out, the equal ones between them included.
      size_t to = at + size;
      while (now[to - 1] == want[to - 1]) --to;
      const uint64_t target = first + done + from;
      PrepareWrite(first, span);
      Check(host_.Program(target, want.subspan(from, to - from)), "program of " + RangeText(target, to - from));
      outcome.programmed += to - from;
    }
    done += length;
    progress("program", done, span);
  }
  // programmed also counts restored neighbours and can exceed the image, so it is capped before
  // the subtraction: one image byte that costs 4096 programmed bytes gives 0 unchanged.
  outcome.unchanged = data.size() - std::min<uint64_t>(data.size(), outcome.programmed);

  // Compares just the image's own range; the restored neighbours are not read back.
  if (const auto differs = Verify(offset, data, progress)) {
    uint8_t reads = 0;
    Read(*differs, std::span(&reads, 1), NoProgress);
    throw FlashOperationError(fmt::format("verify after the write: the byte at 0x{:X} reads 0x{:02X}, the image has "
                                          "0x{:02X}",
                                          *differs, reads, data[*differs - offset]));
  }
  return outcome;
}

// Returns the flash address of the first differing byte, not its index in data, and nothing when
// all bytes agree or data is empty.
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
