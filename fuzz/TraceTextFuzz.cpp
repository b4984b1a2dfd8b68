// The trace-point front-ends on any source path and any message. BuildLocationRecord must name
// the file as the path rules say (a small model of them below) and never read past the path's
// NUL; TraceMessage must recognise a module entry exactly when the formatted message (at most
// 254 characters) holds the marker, record the first bracketed GUID text's prefix and checksum,
// push the history only for a PEI-core entry, and touch no CMOS byte outside the trace area.
//
// Input: TraceEnable and HistoryCount bytes, the line (4 bytes), a mode byte (bit 0: the message
// is the format itself, with four argument values following; else it is passed through "%a"),
// then the path, the message and up to two argument texts, separated by 0xFE bytes.
#include <algorithm>
#include <array>
#include <cstring>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debug/PrintEngine.h"
#include "debug/TraceArea.h"
#include "debug/TracePoint.h"
#include "tests/support/FormatArguments.h"
#include "fuzz/FuzzTarget.h"
#include "tests/support/CmosBoard.h"

namespace lvdsdxe::fuzz {

using test::FormatArguments;
using test::GuardedRegion;
using test::SlotKind;
using test::SlotsOf;

namespace {

constexpr uint8_t kSeparator = 0xFE;
constexpr size_t kMessageCharacters = 254;
// A message used as the format is passed with this many argument slots; longer lists go through "%a".
constexpr size_t kMaxCallSlots = 16;

struct Harness {
  test::CmosBoard board;
  decltype(&BuildLocationRecord) build = IMAGE_SYMBOL(board.image(), BuildLocationRecord);
  decltype(&TraceLocation) trace_location = IMAGE_SYMBOL(board.image(), TraceLocation);
  decltype(&TraceMessage) trace_message = IMAGE_SYMBOL(board.image(), TraceMessage);
  decltype(&FormatTextList) format = IMAGE_SYMBOL(board.image(), FormatTextList);
  FormatArguments arguments;
  GuardedRegion path{FormatArguments::kMaxTextBytes + 1};
  GuardedRegion message{FormatArguments::kMaxTextBytes + 1};
};
Harness* gHarness = nullptr;

bool StartsWithIgnoringCase(std::string_view text, std::string_view pattern) {
  if (text.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != pattern[i]) return false;
  }
  return true;
}

// The location record a path gives, or nullopt when it gives none.
std::optional<std::pair<std::string, uint16_t>> ModelLocation(std::string_view path, uint32_t line,
                                                              bool enabled) {
  if (!enabled) return std::nullopt;
  constexpr std::string_view kFiltered[] = {"MDEPKG", "MDEMODULEPKG", "INTELFRAMEWORKPKG",
                                            "INTELFRAMEWORKMODULEPKG"};
  size_t base = 253;
  if (path.size() <= 252) {
    for (size_t p = 1; p < path.size(); ++p) {
      for (std::string_view name : kFiltered) {
        if (StartsWithIgnoringCase(path.substr(p), name)) return std::nullopt;
      }
    }
    const size_t separator = path.find_last_of("\\/");
    base = separator == std::string_view::npos ? 0 : separator + 1;
  } else {
    for (size_t p = 1; p <= 252; ++p) {
      for (std::string_view name : kFiltered) {
        if (StartsWithIgnoringCase(path.substr(p), name)) return std::nullopt;
      }
    }
  }
  std::string name(path.substr(base, 15));
  name = name.substr(0, name.find('.'));
  return std::pair{name, static_cast<uint16_t>(line)};
}

struct ModelEntry {
  bool entry = false;
  bool pei_core = false;
  std::array<uint8_t, 16> guid{};
};

// What TraceMessage makes of a formatted message.
ModelEntry ModelMessage(std::string_view message) {
  ModelEntry m;
  for (size_t i = 0; i < message.size() && !m.entry; ++i) {
    m.entry = message[i] == '.' && StartsWithIgnoringCase(message.substr(i + 1), "ENTRY(");
  }
  if (!m.entry) return m;
  for (size_t i = 0; i < message.size(); ++i) {
    m.pei_core = m.pei_core || StartsWithIgnoringCase(message.substr(i), "PEICORE.ENTRY(");
  }
  for (size_t open = 0; open + 37 < message.size(); ++open) {
    if (message[open] != '[' || message[open + 37] != ']') continue;
    // Each byte from the next two characters, which must be digits, then one '-' skipped; the
    // ']' closing the 36 characters is no digit, so the reads end there at the latest.
    const std::string_view text = message.substr(open + 1, 37);
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::array<uint8_t, 16> guid{};
    size_t at = 0;
    for (uint8_t& byte : guid) {
      if (!hex(text[at]) || !hex(text[at + 1])) return m;
      byte = static_cast<uint8_t>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16));
      at += 2;
      if (text[at] == '-') ++at;
    }
    m.guid = guid;
    return m;
  }
  return m;
}

bool InTraceArea(uint8_t index) { return (index >= 0x90 && index <= 0x99) || index >= 0xA0; }

// NUL-terminated at a guard page, cut at the first NUL of the input.
const CHAR8* PlaceText(GuardedRegion& region, std::span<const uint8_t> bytes, std::string& text) {
  text.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
  text.resize(std::min(text.size(), FormatArguments::kMaxTextBytes));
  std::vector<uint8_t> image(text.begin(), text.end());
  image.push_back(0);
  return reinterpret_cast<const CHAR8*>(region.Place(image));
}

}  // namespace
}  // namespace lvdsdxe::fuzz

using namespace lvdsdxe::fuzz;
using lvdsdxe::sim::CmosAccess;
using lvdsdxe::sim::CmosBank;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gHarness = new Harness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = *gHarness;
  lvdsdxe::sim::CmosRtc& cmos = h.board.cmos;
  ByteReader input(data, size);
  const uint8_t enable = input.Take<uint8_t>();
  const uint8_t history = input.Take<uint8_t>();
  const uint32_t line = input.Take<uint32_t>();
  const bool message_is_format = (input.Take<uint8_t>() & 1) != 0;
  std::vector<uint64_t> values;
  if (message_is_format) {
    for (int i = 0; i < 4; ++i) values.push_back(input.Take<uint64_t>());
  }
  const auto parts = SplitAt(input.Rest(), kSeparator);
  std::string path_text, message_text;
  const CHAR8* path = PlaceText(h.path, parts[0], path_text);
  const CHAR8* message = PlaceText(h.message, parts.size() > 1 ? parts[1] : std::span<const uint8_t>{}, message_text);
  h.arguments.SetTexts(parts.size() > 2 ? std::span(parts).subspan(2) : std::span<const std::span<const uint8_t>>{});

  // A CMOS image with something in every byte, so that any stray write shows.
  std::vector<uint8_t> image(lvdsdxe::sim::CmosRtc::kImageSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  const size_t extended = lvdsdxe::sim::CmosRtc::kStandardSize;
  image[extended + kTraceEnableIndex] = enable;
  image[extended + kHistoryCountIndex] = history;
  cmos.ImportImage(image);
  cmos.SetClock({2024, 12, 31, 23, 59, 0});
  cmos.ClearLog();

  // The location record, as built and as written.
  LocationRecord record{};
  const BOOLEAN built = h.build(path, line, &record);
  const auto expected = ModelLocation(path_text, line, enable != 0);
  FUZZ_CHECK(built == (expected ? TRUE : FALSE), "record built: %d for \"%s\"", built, path_text.c_str());
  if (expected) {
    std::string name(reinterpret_cast<const char*>(record.FileName), 15);
    FUZZ_CHECK(name == expected->first + std::string(15 - expected->first.size(), '\0'),
               "file name \"%.15s\" for \"%s\"", name.c_str(), path_text.c_str());
    FUZZ_CHECK(record.Line == expected->second, "line %u", record.Line);
  }
  h.trace_location(path, line);
  auto extended_bank = [&] { return std::vector<uint8_t>(cmos.extended().begin(), cmos.extended().end()); };
  std::vector<uint8_t> after = extended_bank();
  for (size_t index = 0; index < after.size(); ++index) {
    uint8_t want = image[extended + index];
    if (expected && index >= 0xC0 && index <= 0xCE) want = record.FileName[index - 0xC0];
    if (expected && index == 0x90) want = static_cast<uint8_t>(record.Line >> 8);
    if (expected && index == 0x91) want = static_cast<uint8_t>(record.Line);
    FUZZ_CHECK(after[index] == want, "TraceLocation left extended byte %#zx at %#x", index, after[index]);
  }

  // The message, formatted as TraceMessage formats it.
  const std::vector<uint8_t> before = after;
  char formatted[255];
  bool entry;
  UINTN length;
  std::vector<uint16_t> characters(message_text.begin(), message_text.end());
  characters.push_back(0);
  const std::vector<SlotKind> kinds = SlotsOf(characters);
  if (message_is_format && kinds.size() <= kMaxCallSlots) {
    // The slots that the call passes are the ones the reference formatting reads from the list.
    VA_LIST arguments = h.arguments.Build(kinds, values);
    length = h.format(formatted, sizeof formatted, 0, message, arguments);
    uint64_t s[kMaxCallSlots] = {};
    std::memcpy(s, arguments, kinds.size() * sizeof(uint64_t));
    entry = h.trace_message(kTraceLevel, message, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9],
                            s[10], s[11], s[12], s[13], s[14], s[15]) != FALSE;
  } else {
    uint64_t slot = reinterpret_cast<uint64_t>(message);
    length = h.format(formatted, sizeof formatted, 0, "%a", reinterpret_cast<VA_LIST>(&slot));
    entry = h.trace_message(kTraceLevel, "%a", message) != FALSE;
  }
  // The message is the characters the engine wrote, NULs among them (a 16-bit character of a
  // "%s" text whose low byte is 0 gives one in 8-bit output).
  const std::string_view text(formatted, length);
  FUZZ_CHECK(text.size() <= kMessageCharacters, "message of %zu characters", text.size());
  const ModelEntry m = ModelMessage(text);
  FUZZ_CHECK(entry == m.entry, "entry %d for \"%s\"", entry, formatted);
  for (const CmosAccess& access : cmos.log()) {
    if (access.bank == CmosBank::kExtended) {
      FUZZ_CHECK(InTraceArea(access.index), "extended CMOS %#x is outside the trace area", access.index);
    } else {
      FUZZ_CHECK(!access.write && (access.index == 2 || access.index == 4 || access.index == 7 || access.index == 8),
                 "RTC access to %#x", access.index);
    }
  }
  after = extended_bank();
  if (!m.entry) {
    FUZZ_CHECK(after == before, "an ordinary message changed the trace area");
    return 0;
  }
  uint8_t checksum = 0;
  for (uint8_t b : m.guid) checksum = static_cast<uint8_t>(checksum + b);
  for (size_t k = 0; k < 4; ++k) FUZZ_CHECK(after[0xA0 + k] == m.guid[k], "GuidPrefix byte %zu", k);
  FUZZ_CHECK(after[0xA4] == checksum, "GuidChecksum %#x, expected %#x", after[0xA4], checksum);
  const bool pushed = after[kTraceEnableIndex] != before[kTraceEnableIndex] ||
                      after[kHistoryCountIndex] != before[kHistoryCountIndex] ||
                      !std::equal(after.begin() + 0xA8, after.begin() + 0xC0, before.begin() + 0xA8) ||
                      !std::equal(after.begin() + 0xD0, after.end(), before.begin() + 0xD0);
  if (!m.pei_core) FUZZ_CHECK(!pushed, "the history moved without a PEI-core entry");
  return 0;
}
