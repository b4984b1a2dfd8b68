// The print engine on any format, flags, size and arguments. Every call must keep to its
// buffer (the output and every argument end at a guard page), write its NUL where the result
// says, and agree with itself across modes: the text written into a small buffer is the start
// of the whole text, whose length is what count-only mode returns.
//
// Input: caller flags (2 bytes), Size in characters (2 bytes), eight argument values (8 bytes
// each), then the format and up to four argument texts, separated by 0xFE bytes. A 16-bit
// format takes the format bytes in pairs, low byte first.
#include <algorithm>
#include <memory>
#include <vector>

#include "debug/PrintEngine.h"
#include "tests/support/FormatArguments.h"
#include "fuzz/FuzzTarget.h"
#include "tests/support/BareBoard.h"

namespace lvdsdxe::fuzz {

using test::FormatArguments;
using test::GuardedRegion;
using test::SlotKind;
using test::SlotsOf;

namespace {

constexpr size_t kMaxCharacters = 0x10000;
constexpr uint8_t kSeparator = 0xFE;
constexpr uint8_t kUntouched = 0xA5;

struct Harness {
  test::BareBoard board;
  decltype(&FormatTextList) format = IMAGE_SYMBOL(board.image, FormatTextList);
  FormatArguments arguments;
  GuardedRegion output{2 * kMaxCharacters};
  GuardedRegion whole{2 * kMaxCharacters};
  GuardedRegion format_text{2 * (FormatArguments::kMaxTextBytes + 1)};
};
Harness* gHarness = nullptr;

}  // namespace
}  // namespace lvdsdxe::fuzz

using namespace lvdsdxe::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gHarness = new Harness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = *gHarness;
  ByteReader input(data, size);
  const UINTN flags = input.Take<uint16_t>();
  const UINTN buffer_size = input.Take<uint16_t>();
  std::vector<uint64_t> values(8);
  for (uint64_t& value : values) value = input.Take<uint64_t>();
  auto parts = SplitAt(input.Rest(), kSeparator);
  const std::span<const uint8_t> format_bytes =
      parts[0].first(std::min(parts[0].size(), FormatArguments::kMaxTextBytes));
  h.arguments.SetTexts(std::span(parts).subspan(1));

  // The format, NUL-terminated, as the engine and the slot reader see it.
  const bool wide_format = (flags & kPrintFormatWide) != 0;
  std::vector<uint16_t> characters;
  std::vector<uint8_t> format_image;
  for (size_t i = 0; i + (wide_format ? 1 : 0) < format_bytes.size(); i += wide_format ? 2 : 1) {
    characters.push_back(wide_format ? format_bytes[i] | format_bytes[i + 1] << 8 : format_bytes[i]);
  }
  for (uint16_t c : characters) {
    format_image.push_back(static_cast<uint8_t>(c));
    if (wide_format) format_image.push_back(static_cast<uint8_t>(c >> 8));
  }
  format_image.insert(format_image.end(), wide_format ? 2 : 1, 0);
  const void* format = h.format_text.Place(format_image);
  characters.push_back(0);
  const std::vector<SlotKind> kinds = SlotsOf(characters);
  VA_LIST arguments = h.arguments.Build(kinds, values);

  const UINTN writing = flags & ~kPrintCountOnly;
  const size_t width = (flags & kPrintOutputWide) != 0 ? 2 : 1;
  auto char_at = [width](const uint8_t* text, size_t i) {
    return width == 2 ? static_cast<uint16_t>(text[2 * i] | text[2 * i + 1] << 8) : text[i];
  };

  // Count-only, without a buffer.
  const UINTN count = h.format(nullptr, 0, flags | kPrintCountOnly, format, arguments);

  // Writing into a buffer of exactly Size characters.
  uint8_t* buffer = h.output.Tail(buffer_size * width);
  std::fill_n(buffer, buffer_size * width, kUntouched);
  const UINTN written = h.format(buffer, buffer_size, writing, format, arguments);
  if (buffer_size == 0) {
    FUZZ_CHECK(written == 0, "Size 0 wrote %zu characters", written);
  } else {
    FUZZ_CHECK(written == std::min<UINTN>(count, buffer_size - 1), "wrote %zu of %zu with Size %zu",
               written, count, buffer_size);
    FUZZ_CHECK(char_at(buffer, written) == 0, "no NUL at %zu", written);
    for (size_t i = (written + 1) * width; i < buffer_size * width; ++i) {
      FUZZ_CHECK(buffer[i] == kUntouched, "byte %zu behind the NUL at %zu was written", i, written);
    }
  }

  // Count-only with that buffer: the same count (0 for Size 1), and the buffer untouched.
  std::fill_n(buffer, buffer_size * width, kUntouched);
  const UINTN counted = h.format(buffer, buffer_size, flags | kPrintCountOnly, format, arguments);
  FUZZ_CHECK(counted == (buffer_size == 1 ? 0 : count), "count-only with a buffer: %zu, without: %zu",
             counted, count);
  FUZZ_CHECK(std::all_of(buffer, buffer + buffer_size * width, [](uint8_t b) { return b == kUntouched; }),
             "count-only mode wrote into the buffer");

  // The text cut at Size - 1 is the start of the whole text.
  if (buffer_size > 1 && count < kMaxCharacters) {
    const UINTN whole_size = count + 1;
    uint8_t* whole = h.whole.Tail(whole_size * width);
    FUZZ_CHECK(h.format(whole, whole_size, writing, format, arguments) == count, "whole text length");
    h.format(buffer, buffer_size, writing, format, arguments);
    FUZZ_CHECK(std::equal(buffer, buffer + written * width, whole), "the cut text is not the whole text's start");
  }
  return 0;
}
