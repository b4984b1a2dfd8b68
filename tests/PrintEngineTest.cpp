#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/BareBoard.h"
#include "tests/support/GuardedMemory.h"
#include "tests/support/PrintEngineCalls.h"

namespace lvdsdxe {
namespace {

using test::Slot;

class PrintEngine : public ::testing::Test {
 protected:
  // Declared before engine, which is built from board.image; in the other order engine would be
  // given an image that does not exist yet.
  test::BareBoard board;
  test::PrintEngineCalls engine{board.image};
};

TEST_F(PrintEngine, WritesEveryRowOfTheConversionTable) {
  struct Row {
    const char* format;
    std::vector<uint64_t> args;
    std::string expected;
  };
  const char* abcdef = "abcdef";
  // Some rows traced. %5.3d of 7: the precision makes 007, the width adds two blanks. %08.3d of 5:
  // a precision turns zero fill off, so blanks lead. %.8a of abcdef: a precision above the text's
  // length pads on the left, two blanks here. %8x fills with blanks and %8X with zeros. %*d with
  // 0x100000006 would give width 6 if the slot were cut to 32 bits; the 254 characters expected
  // are the 255-byte buffer less its NUL.
  const Row rows[] = {
      {"%5d", {42}, "   42"},
      {"%-5d", {42}, "42   "},
      {"%05d", {static_cast<uint64_t>(-42)}, "-0042"},
      {"%+d", {42}, "+42"},
      {"% d", {42}, " 42"},
      {"%,d", {1234567}, "1,234,567"},
      {"%,d", {static_cast<uint64_t>(-1234567)}, "-1,234,567"},
      {"%,d", {123456}, "123,456"},
      {"%,08d", {1234}, "   1,234"},
      {"%,x", {0x12345}, "12345"},
      {"%.0d", {0}, ""},
      {"%5.3d", {7}, "  007"},
      {"%08.3d", {5}, "     005"},
      {"%.d", {5}, "5"},
      {"%x", {255}, "FF"},
      {"%X", {255}, "FF"},
      {"%8x", {0xABCD}, "    ABCD"},
      {"%8X", {0xABCD}, "0000ABCD"},
      {"%lx", {static_cast<uint64_t>(-1)}, "FFFFFFFFFFFFFFFF"},
      {"%p", {0x1234}, "1234"},
      {"%+p", {0x10}, "10"},
      {"%+x", {255}, "+FF"},
      {"%u", {static_cast<uint64_t>(-1)}, "4294967295"},
      {"%lu", {static_cast<uint64_t>(-1)}, "18446744073709551615"},
      {"%d", {0x80000000}, "-2147483648"},
      {"%d", {0x100000005}, "5"},
      {"%+u", {5}, "5"},
      {"% u", {5}, " 5"},
      {"%.2a", {Slot(abcdef)}, "ab"},
      {"%.8a", {Slot(abcdef)}, "  abcdef"},
      {"%-8a", {Slot(abcdef)}, "abcdef  "},
      {"%.a", {Slot(abcdef)}, "a"},
      {"%c", {0}, " "},
      {"%*d", {6, 42}, "    42"},
      {"%-*d", {6, 42}, "42    "},
      {"%.*d", {4, 42}, "0042"},
      {"%*.*d", {6, 4, 42}, "  0042"},
      // '*' takes its whole 64-bit slot, however large; the output still ends at the buffer.
      {"%*d", {0x100000006, 42}, std::string(254, ' ')},
      {"%.*d", {0x100000004, 42}, std::string(254, '0')},
      {"%+.*d", {~uint64_t{0}, 5}, "+" + std::string(253, '0')},
      {"%-*a|", {0x100000000, Slot(abcdef)}, "abcdef" + std::string(248, ' ')},
      {"%5%", {}, "    %"},
      {"%5z", {}, "    z"},
      {"%D", {}, "D"},
      {"%5", {}, "     "},
      // Beyond the table: the 64-bit extremes, 64-bit grouping, and the rest of the grammar.
      {"%ld", {0x8000000000000000}, "-9223372036854775808"},
      {"%,ld", {0x7FFFFFFFFFFFFFFF}, "9,223,372,036,854,775,807"},
      {"%Lx", {0x123456789A}, "123456789A"},
      {"%x", {0x1FFFFFFFF}, "FFFFFFFF"},
      {"%+ d", {7}, "+7"},
      {"%-05d", {42}, "42   "},
      {"% 05d", {42}, " 0042"},
      {"%a", {0}, "<null string>"},
      {"%s", {0}, "<null string>"},
      {"%c%c", {'o', 0x10000 | 'k'}, "ok"},
      {"%3c", {'x'}, "  x"},
      {"%.0s|", {Slot(u"wide")}, "|"},
      {"%-3%|", {}, "%  |"},
      {"%.5", {}, ""},
      {"%-4", {}, "    "},
      {"100%% %d%%", {7}, "100% 7%"},
      {"%d %a %x", {1, Slot("two"), 3}, "1 two 3"},
      // 'p' is 64-bit 'X' without the sign prefixes; 'S' is 's'.
      {"%8p", {0x1234}, "00001234"},
      {"%-8p", {0x1234}, "1234    "},
      {"%p", {0x123456789AB}, "123456789AB"},
      {"% p", {0x10}, "10"},
      {"%S", {Slot(u"Wide")}, "Wide"},
      {"%.2S", {Slot(u"Wide")}, "Wi"},
      {"%S", {0}, "<null string>"},
      // Flags with a precision, and the '0' flag on texts, which fills with blanks.
      {"%-8.3d", {5}, "005     "},
      {"%+.3d", {5}, "+005"},
      {"% .3d", {5}, " 005"},
      {"%,.5d", {1234}, "1,234"},
      // Grouping sets the precision to 1 whatever was given: no zeros, and 0 keeps its digit.
      {"%,.8d", {1234}, "1,234"},
      {"%,d", {5}, "5"},
      {"%,d", {0}, "0"},
      {"%,.0d", {0}, "0"},
      {"%5.0d", {0}, "     "},
      {"%05a", {Slot("abc")}, "  abc"},
      {"%05.1a", {Slot("abc")}, "    a"},
      {"%05c", {'x'}, "    x"},
      {"%05s", {Slot(u"ab")}, "   ab"},
      {"%.0c|", {'x'}, "|"},
      // A string's precision is 0 unless given, so an empty string has no field.
      {"%a|", {Slot("")}, "|"},
      {"%s|", {Slot(u"")}, "|"},
  };
  for (const Row& row : rows) {
    // The call below passes three arguments whatever the row has; the ones a row lacks go in as 0
    // and the format does not consume them.
    const uint64_t a0 = row.args.size() > 0 ? row.args[0] : 0;
    const uint64_t a1 = row.args.size() > 1 ? row.args[1] : 0;
    const uint64_t a2 = row.args.size() > 2 ? row.args[2] : 0;
    char buffer[255];
    const UINTN count = engine.format_text()(buffer, sizeof buffer, 0, row.format, a0, a1, a2);
    EXPECT_EQ(std::string(buffer, count), row.expected) << row.format;
    EXPECT_EQ(buffer[count], '\0') << row.format;
  }
}

TEST_F(PrintEngine, WritesGuidsInUpperCaseAndNullGuidForNull) {
  const EFI_GUID guid = {0x669ED5B1, 0x49A3, 0x4C59, {0x9D, 0x2D, 0x04, 0x32, 0xAD, 0x6C, 0xDB, 0x61}};
  EXPECT_EQ(engine.Text("%g", Slot(&guid)), "669ED5B1-49A3-4C59-9D2D-0432AD6CDB61");
  // A GUID has 36 characters: a precision of 8 keeps the first group, a width of 40 puts four
  // blanks in front.
  EXPECT_EQ(engine.Text("%.8g", Slot(&guid)), "669ED5B1");
  EXPECT_EQ(engine.Text("[%40g]", Slot(&guid)), "[    669ED5B1-49A3-4C59-9D2D-0432AD6CDB61]");
  const EFI_GUID small = {1, 2, 3, {0, 0, 0, 0, 0, 0, 0, 9}};
  EXPECT_EQ(engine.Text("%g", Slot(&small)), "00000001-0002-0003-0000-000000000009");
  EXPECT_EQ(engine.Text("%g", 0), "<null guid>");
}

TEST_F(PrintEngine, WritesTimesAsMonthDayYearAndHourMinute) {
  EFI_TIME time = {};
  time.Year = 2023;
  // Month 7 and day 4 differ, so a swapped order would show; single digits get a leading zero, and
  // the seconds are set to 59 to show that they are not printed.
  time.Month = 7;
  time.Day = 4;
  time.Hour = 9;
  time.Minute = 5;
  time.Second = 59;
  EXPECT_EQ(engine.Text("%t", Slot(&time)), "07/04/2023  09:05");
  EXPECT_EQ(engine.Text("%t", 0), "<null time>");
}

TEST_F(PrintEngine, NamesKnownStatusesAndPrintsOthersInHex) {
  // A status in neither table is printed as its low 32 bits in eight hexadecimal digits. Code 8 is
  // one past the warnings; error code 36 is one past the errors and prints as 24 hexadecimal with
  // its top bit gone; the error bit with code 0 has no name.
  const struct {
    EFI_STATUS status;
    const char* text;
  } cases[] = {
      {8, "00000008"},
      {EfiErrorCode(36), "00000024"},
      {kEfiErrorBit, "00000000"},
      {0x12345678ABCDEF01, "ABCDEF01"},
      {0x8000000100000001, "00000001"},  // bit 63 with a code above 35 in the other 63 bits
  };
  for (const auto& c : cases) EXPECT_EQ(engine.Text("%r", c.status), c.text) << std::hex << c.status;

  // Both tables whole: the success and warning codes 0 to 7, then the error codes 1 to 35.
  const char* const warnings[] = {"Success", "Warning Unknown Glyph", "Warning Delete Failure",
                                  "Warning Write Failure", "Warning Buffer Too Small", "Warning Stale Data",
                                  "Warning File System", "Warning Reset Required"};
  const char* const errors[] = {
      "Load Error",       "Invalid Parameter", "Unsupported",         "Bad Buffer Size",   "Buffer Too Small",
      "Not Ready",        "Device Error",      "Write Protected",     "Out of Resources",  "Volume Corrupt",
      "Volume Full",      "No Media",          "Media changed",       "Not Found",         "Access Denied",
      "No Response",      "No mapping",        "Time out",            "Not started",       "Already started",
      "Aborted",          "ICMP Error",        "TFTP Error",          "Protocol Error",    "Incompatible Version",
      "Security Violation", "CRC Error",       "End of Media",        "Reserved (29)",     "Reserved (30)",
      "End of File",      "Invalid Language",  "Compromised Data",    "IP Address Conflict", "HTTP Error"};
  for (UINTN code = 0; code < std::size(warnings); ++code) {
    EXPECT_EQ(engine.Text("%r", code), warnings[code]) << code;
  }
  for (UINTN code = 1; code <= std::size(errors); ++code) {
    EXPECT_EQ(engine.Text("%r", EfiErrorCode(code)), errors[code - 1]) << code;
  }
}

TEST_F(PrintEngine, IgnoresEveryCallerFlagButTheThree) {
  char buffer[16];
  const UINTN others = ~(kPrintOutputWide | kPrintFormatWide | kPrintCountOnly);
  const UINTN count = engine.format_text()(buffer, sizeof buffer, others, "%d|%x", 5, 0xAB);
  EXPECT_EQ(std::string(buffer, count), "5|AB");
}

TEST_F(PrintEngine, TranslatesOnlyTheFormatsOwnLineEnds) {
  // Four cases in one string: a lone line feed becomes CR LF, CR LF stays a single line end, a
  // lone CR stays, and LF CR turns into CR LF without leaving a second CR.
  EXPECT_EQ(engine.Text("P\nQ\r\nR\rS\n\rT"), "P\r\nQ\r\nR\rS\r\nT");
  // Text that comes in through %a keeps its bare line feed. A percent sign before a line end
  // vanishes, and the line end is treated as usual.
  EXPECT_EQ(engine.Text("%a|%\n|%\r", Slot("a\nb")), "a\nb|\r\n|\r");
  // Sixteen of a kind behind a plain character: still conversions and line ends, not plain text.
  EXPECT_EQ(engine.Text(("a" + std::string(16, '%') + "b").c_str()), "a" + std::string(8, '%') + "b");
  std::string line_ends = "a";
  for (int i = 0; i < 16; ++i) line_ends += "\r\n";
  EXPECT_EQ(engine.Text(("a" + std::string(16, '\n') + "b").c_str()), line_ends + "b");
  // The last of the sixteen CRs pairs with the line feed, so no further CR is added.
  EXPECT_EQ(engine.Text(("a" + std::string(16, '\r') + "\n").c_str()), "a" + std::string(16, '\r') + "\n");
}

TEST_F(PrintEngine, WritesSixteenBitTextsAndOutput) {
  const CHAR16 text[] = {u'A', 0x0141, u'B', 0};
  // 8-bit output keeps the low byte of a 16-bit character, 0x0141 becoming 0x41. The expected
  // literal is split because \x41B would be read as one escape.
  EXPECT_EQ(engine.Text("%s", Slot(text)), "A\x41" "B");

  CHAR16 wide[16];
  UINTN count = engine.format_text()(wide, 16, kPrintOutputWide, "%s%a", Slot(text), Slot("c"));
  EXPECT_EQ(std::u16string(wide, count + 1), std::u16string(u"A\u0141Bc", 5));

  count = engine.format_text()(wide, 16, kPrintOutputWide, "A%dB\n", 7);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(std::u16string(wide, count + 1), std::u16string(u"A7B\r\n", 6));
  // 16-bit output lays numbers out as 8-bit output does: blanks unless '0' is given.
  CHAR16 numbers[32];
  count = engine.format_text()(numbers, 32, kPrintOutputWide, "%5d|%05d|%-3x|", 42, 42, 0xA);
  EXPECT_EQ(std::u16string(numbers, count), u"   42|00042|A  |");

  CHAR16 cut[6];
  std::fill(std::begin(cut), std::end(cut), u'#');
  // The size 4 leaves room for A, 7, B and the NUL; the line end is dropped whole and the last two
  // marks must survive.
  count = engine.format_text()(cut, 4, kPrintOutputWide, "A%dB\n", 7);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::u16string(cut, 6), std::u16string(u"A7B\0##", 6));

  char narrow[16];
  // With kPrintFormatWide alone the format is 16-bit and the output 8-bit, so 0x0141 in the format
  // is cut to 0x41 as well.
  count = engine.format_text()(narrow, sizeof narrow, kPrintFormatWide, u"X%dY\u0141", 99);
  EXPECT_EQ(std::string(narrow, count), "X99Y\x41");
  count = engine.format_text()(wide, 16, kPrintFormatWide | kPrintOutputWide, u"%c\u0141", 0x263A);
  EXPECT_EQ(std::u16string(wide, count), u"\u263A\u0141");
}

TEST_F(PrintEngine, CountsWithoutWritingAndIgnoresTheSizeButOne) {
  const UINTN flags = kPrintCountOnly;
  char buffer[4] = {'#', '#', '#', '#'};
  // A width never cuts: 12345 under %2d takes 5 characters and abcdef under %3a takes 6, 11 in
  // all. Neither the null buffer nor a size of 2 lowers the count, while a size of 1 gives 0.
  EXPECT_EQ(engine.format_text()(nullptr, 0, flags, "%2d%3a", 12345, Slot("abcdef")), 11u);
  EXPECT_EQ(engine.format_text()(buffer, 2, flags, "%2d%3a", 12345, Slot("abcdef")), 11u);
  EXPECT_EQ(engine.format_text()(buffer, 1, flags, "%2d%3a", 12345, Slot("abcdef")), 0u);
  EXPECT_EQ(engine.format_text()(nullptr, 0, flags | kPrintOutputWide, "a\nb"), 4u);
  EXPECT_EQ(std::string(buffer, 4), "####");
  // A huge width is counted, not written out one blank at a time.
  EXPECT_EQ(engine.format_text()(nullptr, 0, flags, "%*d", uint64_t{0xFFFFFFFF}, 1), 0xFFFFFFFFu);
  EXPECT_EQ(engine.Text("%*d", 0xFFFFFFFFu, 1), std::string(254, ' '));
  // 2^32 lies one above what 32 bits hold, so a count kept in 32 bits would come out as 0.
  EXPECT_EQ(engine.format_text()(nullptr, 0, flags, "%*d", uint64_t{0x100000000}, 1), 0x100000000u);
  EXPECT_EQ(engine.format_text()(nullptr, 0, flags, "%*d%*d", ~uint64_t{0}, 1, ~uint64_t{0}, 2), ~uint64_t{0})
      << "the count stays at its largest";
  // A precision of 2^64 - 2 and the prefix: '+', 2^64 - 3 zeros and the digit, 2^64 - 1 in all.
  EXPECT_EQ(engine.format_text()(nullptr, 0, flags, "%+.*d", ~uint64_t{0} - 1, 5), ~uint64_t{0});
}

TEST_F(PrintEngine, CutsAtSizeMinusOneAndNeverWritesBeyond) {
  char buffer[16];
  // Marks the whole buffer again before a call, so a write past the given size shows as a missing
  // '#'.
  const auto Fill = [&] { std::fill(std::begin(buffer), std::end(buffer), '#'); };
  Fill();
  EXPECT_EQ(engine.format_text()(buffer, 6, 0, "hello world"), 5u);
  EXPECT_EQ(std::string(buffer, 8), std::string("hello\0##", 8));
  Fill();
  EXPECT_EQ(engine.format_text()(buffer, 1, 0, "hello world"), 0u);
  EXPECT_EQ(std::string(buffer, 2), std::string("\0#", 2));
  Fill();
  // The full field is four blanks and ABCD; size 4 cuts inside the padding, and the count gives
  // what was written, not the full length.
  EXPECT_EQ(engine.format_text()(buffer, 4, 0, "%8x|%a", 0xABCD, Slot("x")), 3u);
  EXPECT_EQ(std::string(buffer, 5), std::string("   \0#", 5));
  // Once the buffer is full the remaining elements and their arguments are not looked at.
  Fill();
  EXPECT_EQ(engine.format_text()(buffer, 3, 0, "ab%a%g", uint64_t{1}, uint64_t{2}), 2u);
  EXPECT_EQ(std::string(buffer, 4), std::string("ab\0#", 4));
}

TEST_F(PrintEngine, RefusesBadCallsWithoutWriting) {
  char buffer[4] = {'#', '#', '#', '#'};
  const auto format = engine.format_text();
  EXPECT_EQ(format(buffer, 0, 0, "abc"), 0u);
  EXPECT_EQ(format(nullptr, 4, 0, "abc"), 0u);
  EXPECT_EQ(format(buffer, 4, 0, nullptr), 0u);
  EXPECT_EQ(format(buffer, 1, 0, nullptr), 0u);
  EXPECT_EQ(format(nullptr, 1, 0, "abc"), 0u);
  EXPECT_EQ(format(nullptr, 0, kPrintCountOnly, nullptr), 0u);
  EXPECT_EQ(format(buffer, kPrintMaxCharacters + 1, 0, "abc"), 0u);
  EXPECT_EQ(format(nullptr, kPrintMaxCharacters + 1, kPrintCountOnly, "abc"), 0u);
  EXPECT_EQ(std::string(buffer, 4), "####");

  const std::string longest(kPrintMaxCharacters, 'a');
  const std::string too_long(kPrintMaxCharacters + 1, 'a');
  EXPECT_EQ(format(buffer, 4, 0, too_long.c_str()), 0u);
  EXPECT_EQ(std::string(buffer, 4), "####");
  // Measuring it reads no character past the one that makes it too long: without a NUL up to an
  // inaccessible page, it is refused all the same.
  test::GuardedRegion unended(too_long.size());
  const auto* unended_format = unended.Place({reinterpret_cast<const uint8_t*>(too_long.data()), too_long.size()});
  EXPECT_EQ(format(buffer, 4, 0, reinterpret_cast<const char*>(unended_format)), 0u);
  EXPECT_EQ(format(nullptr, 0, kPrintCountOnly, reinterpret_cast<const char*>(unended_format)), 0u);
  EXPECT_EQ(format(nullptr, 0, kPrintCountOnly, longest.c_str()), kPrintMaxCharacters);
  std::vector<char> large(kPrintMaxCharacters);
  EXPECT_EQ(format(large.data(), large.size(), 0, longest.c_str()), kPrintMaxCharacters - 1);
  EXPECT_EQ(large.back(), '\0');
}

// A precision bounds what is read of a text: one that ends where an inaccessible page begins
// faults at the first character read past it, in 8-bit and 16-bit output alike.
TEST_F(PrintEngine, ReadsATextNoFurtherThanItsPrecision) {
  struct Case {
    const char* format;
    std::vector<uint8_t> text;  // with no NUL
    UINTN flags;
    std::u16string expected;
  };
  // The texts of the %s rows are low byte first: 0x41, 0x01 is the character 0x0141, whole in
  // 16-bit output.
  const Case cases[] = {
      {"%.2a", {'a', 'b'}, 0, u"ab"},
      {"%.2a", {'a', 'b'}, kPrintOutputWide, u"ab"},
      {"%.2s", {'a', 0, 'b', 0}, 0, u"ab"},
      {"%.2s", {'a', 0, 0x41, 0x01}, kPrintOutputWide, u"a\u0141"},
  };
  test::GuardedRegion region(16);
  for (const Case& c : cases) {
    const uint8_t* text = region.Place(c.text);
    CHAR16 wide[8] = {};
    char narrow[8] = {};
    const bool wide_output = (c.flags & kPrintOutputWide) != 0;
    const UINTN count = engine.format_text()(wide_output ? static_cast<void*>(wide) : narrow, 8, c.flags, c.format,
                                             Slot(text));
    const std::u16string written = wide_output ? std::u16string(wide, count)
                                               : std::u16string(narrow, narrow + count);
    EXPECT_EQ(written, c.expected) << c.format;
  }
}

// Where both grammars agree: decimal and hexadecimal with the flags '-', '+', ' ', '0', width,
// precision and 64-bit values. The engine's hexadecimal is upper case and its '\n' is "\r\n";
// it prints '+' and ' ' prefixes on hexadecimal, which C does not, so those stay out.
TEST_F(PrintEngine, AgreesWithTheCLibraryOnDecimalAndHexadecimal) {
  // A fixed seed, so a failing round comes back in the next run.
  std::mt19937_64 random(20240601);
  const auto Pick = [&](uint64_t n) { return random() % n; };
  // The edges of signed and unsigned 32-bit and 64-bit values, and the step from one digit to two.
  const uint64_t interesting[] = {0, 1, 9, 10, 255, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000,
                                  0x7FFFFFFFFFFFFFFF, 0x8000000000000000, 0xFFFFFFFFFFFFFFFF};
  for (int round = 0; round < 3000; ++round) {
    const char conversion = "duxX"[Pick(4)];
    const bool hex = conversion == 'x' || conversion == 'X';
    const bool wide_value = Pick(2) != 0;
    std::string flags;
    if (Pick(3) == 0) flags += '-';
    // %u is left out as well: the engine prints + or a blank before an unsigned value, as in %+u
    // of 5 giving +5, and C ignores both flags there.
    if (!hex && conversion != 'u' && Pick(3) == 0) flags += '+';
    if (!hex && conversion != 'u' && Pick(3) == 0) flags += ' ';
    if (Pick(3) == 0) flags += '0';
    std::string field;
    // Width 1 to 24 and precision 0 to 23, both optional; a width of 0 is not drawn because its
    // digit would read as the '0' flag.
    if (Pick(2) != 0) field += std::to_string(1 + Pick(24));
    if (Pick(2) != 0) field += "." + std::to_string(Pick(24));
    // The shift by 0 to 63 spreads the values over short and long numbers; without it most random
    // values would have 19 or 20 decimal digits.
    const uint64_t value = Pick(2) != 0 ? interesting[Pick(std::size(interesting))] : random() >> Pick(64);

    // The engine's 'X' always fills with '0'; C's "%0X" does the same.
    const std::string ours = "<%" + flags + field + (wide_value ? "l" : "") + conversion + ">\n";
    const char c_conversion = hex ? 'X' : conversion;
    const std::string c_flags = conversion == 'X' ? flags + '0' : flags;
    const std::string theirs = "<%" + c_flags + field + (wide_value ? "ll" : "") + c_conversion + ">\r\n";

    char expected[128];
    if (wide_value) {
      std::snprintf(expected, sizeof expected, theirs.c_str(), value);
    } else if (conversion == 'd') {
      // C reads an int here, so the value is cut first; the engine gets the whole 64-bit slot and
      // has to drop the upper half itself, as in 0x100000005 printing 5.
      std::snprintf(expected, sizeof expected, theirs.c_str(), static_cast<int32_t>(value));
    } else {
      std::snprintf(expected, sizeof expected, theirs.c_str(), static_cast<uint32_t>(value));
    }
    ASSERT_EQ(engine.Text(ours.c_str(), value), expected) << ours << " of " << value;
  }
}

}  // namespace
}  // namespace lvdsdxe
