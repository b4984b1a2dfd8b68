// The print engine against snprintf on the same texts: the driver's own trace messages, numbers
// with widths and precisions, strings, and a 250-character message. The engine's line end is
// "\r\n" and its hexadecimal digits are upper case, so each snprintf format is the one that
// writes the engine's text exactly; every case checks that both sides wrote the same before
// it is timed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "debug/PrintEngine.h"
#include "sim/FirmwareImage.h"
#include "sim/Machine.h"

namespace lvdsdxe::bench {
namespace {

using FormatTextFunction = decltype(&FormatText);
using Text = std::array<char, 256>;

// snprintf itself: the format is hidden from the compiler, which would otherwise replace a call
// whose format has no conversion with a copy.
__attribute__((format(printf, 2, 3))) size_t Libc(Text& out, const char* format, ...) {
  benchmark::DoNotOptimize(format);
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(out.data(), out.size(), format, arguments);
  va_end(arguments);
  return static_cast<size_t>(written);
}

// One text written by each side into a 256-byte buffer; each returns the characters written.
struct PrintCase {
  const char* name;
  std::function<size_t(FormatTextFunction, Text&)> ours;
  std::function<size_t(Text&)> theirs;
};

constexpr const char* kPanel = "Innolux N133HSE";
// With its arguments, 250 characters.
constexpr const char* kLongFormat =
    "Flash part %a identified: the JEDEC read returned the manufacturer and memory type that the "
    "table names, the descriptor took the standard command set of %d KiB sectors, and the "
    "addressing set-up left the part in its three-byte mode\n";
constexpr const char* kLongFormatLibc =
    "Flash part %s identified: the JEDEC read returned the manufacturer and memory type that the "
    "table names, the descriptor took the standard command set of %d KiB sectors, and the "
    "addressing set-up left the part in its three-byte mode\r\n";
constexpr const char* kPartName = "Winbond 25X/Q Series";

const std::vector<PrintCase>& Cases() {
  static const std::vector<PrintCase> cases = {
      {"trace",
       [](FormatTextFunction print, Text& out) {
         return print(out.data(), out.size(), 0, "LvdsSetupHob->LvdsControl = %x\n", UINTN{0x1});
       },
       [](Text& out) {
         return Libc(out, "LvdsSetupHob->LvdsControl = %X\r\n", 0x1u);
       }},
      {"trace-address",
       [](FormatTextFunction print, Text& out) {
         return print(out.data(), out.size(), 0, "NvramBuffer = %x\n", UINTN{0x7F3A2010});
       },
       [](Text& out) { return Libc(out, "NvramBuffer = %X\r\n", 0x7F3A2010u); }},
      {"trace-plain",
       [](FormatTextFunction print, Text& out) {
         return print(out.data(), out.size(), 0, "UpdateLvdsSetupToNvram Start\n");
       },
       [](Text& out) { return Libc(out, "UpdateLvdsSetupToNvram Start\r\n"); }},
      {"numbers",
       [](FormatTextFunction print, Text& out) {
         return print(out.data(), out.size(), 0, "%5d|%-8x|%08X|%5.3d|%lu|%d", UINTN{42}, UINTN{0xBEEF},
                      UINTN{0xC0DE}, UINTN{7}, UINTN{18446744073709551615ULL}, static_cast<UINTN>(-1234567));
       },
       [](Text& out) {
         return Libc(out, "%5d|%-8X|%08X|%5.3d|%lu|%d", 42, 0xBEEFu, 0xC0DEu, 7, 18446744073709551615UL,
                     -1234567);
       }},
      {"strings",
       [](FormatTextFunction print, Text& out) {
         return print(out.data(), out.size(), 0, "panel %a, %-20a|%.8a|", kPanel, "LVDSSetupData", kPanel);
       },
       [](Text& out) {
         return Libc(out, "panel %s, %-20s|%.8s|", kPanel, "LVDSSetupData", kPanel);
       }},
      {"long",
       [](FormatTextFunction print, Text& out) {
         return print(out.data(), out.size(), 0, kLongFormat, kPartName, UINTN{4});
       },
       [](Text& out) { return Libc(out, kLongFormatLibc, kPartName, 4); }},
  };
  return cases;
}

// Every case once per iteration.
const PrintCase kMix = {
    "mix",
    [](FormatTextFunction print, Text& out) {
      size_t written = 0;
      for (const PrintCase& c : Cases()) written += c.ours(print, out);
      return written;
    },
    [](Text& out) {
      size_t written = 0;
      for (const PrintCase& c : Cases()) written += c.theirs(out);
      return written;
    }};

struct Firmware {
  sim::Machine machine;
  sim::FirmwareImage image{machine};
};

bool SameText(const PrintCase& c, FormatTextFunction print) {
  Text ours{}, theirs{};
  const size_t a = c.ours(print, ours);
  const size_t b = c.theirs(theirs);
  return a == b && std::string(ours.data()) == std::string(theirs.data());
}

void PrintOurs(benchmark::State& state, const PrintCase& c) {
  Firmware firmware;
  const auto print = IMAGE_SYMBOL(firmware.image, FormatText);
  if (!SameText(c, print)) return state.SkipWithError("the engine and snprintf wrote different texts");
  Text out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.ours(print, out));
    benchmark::ClobberMemory();
  }
}

void PrintLibc(benchmark::State& state, const PrintCase& c) {
  Text out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.theirs(out));
    benchmark::ClobberMemory();
  }
}

const bool kRegistered = [] {
  std::vector<const PrintCase*> all;
  for (const PrintCase& c : Cases()) all.push_back(&c);
  all.push_back(&kMix);
  for (const PrintCase* c : all) {
    benchmark::RegisterBenchmark((std::string("FormatText/ours/") + c->name).c_str(), PrintOurs, *c);
    benchmark::RegisterBenchmark((std::string("FormatText/snprintf/") + c->name).c_str(), PrintLibc, *c);
  }
  return true;
}();

}  // namespace
}  // namespace lvdsdxe::bench
