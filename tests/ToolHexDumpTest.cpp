/*
 * Checks the hex dump writer against the system's own hexdump, byte for byte. Each case puts its
 * bytes in a file at the case's offset and lets hexdump print them from there. The same bytes then
 * go to the writer in small pieces, and its callback gathers the text. Finish has to be called
 * before the two texts are compared.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ToolProcess.h"
#include "tools/common/HexDump.h"

namespace lvdsdxe {
namespace {

struct DumpCase {
  const char* name;
  uint64_t offset;
  std::vector<uint8_t> bytes;
  size_t piece;  // the bytes reach the writer in pieces of this size
};

std::vector<uint8_t> Repeated(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

std::vector<uint8_t> EveryByte() {
  std::vector<uint8_t> bytes(256);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

std::vector<uint8_t> Joined(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

class ToolHexDump : public testing::ToolTest, public ::testing::WithParamInterface<DumpCase> {};

// The writer shows what `hexdump -C -s OFFSET` shows of a file that holds the bytes at OFFSET.
TEST_P(ToolHexDump, ShowsWhatHexdumpShows) {
  const DumpCase& c = GetParam();
  const auto file = dir_ / "bytes.bin";
  {
    // The enclosing block closes the stream, which flushes it, before hexdump opens the file.
    std::ofstream out(file, std::ios::binary);
    // Zeros fill the file up to the offset, so that -s skips exactly them.
    out << std::string(c.offset, '\0');
    out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
  }
  const std::string command = "hexdump -C -s " + std::to_string(c.offset) + " " + file.string() + " > " +
                              (dir_ / "expected.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::string shown;
  tool::HexDumpWriter writer(c.offset, [&](std::string_view text) { shown += text; });
  // A piece of 7 cuts 256 bytes into 36 whole pieces and a last one of 4, which std::min limits.
  // Empty cases never enter the loop; piece must still be at least 1 elsewhere, or the loop would
  // not advance.
  for (size_t at = 0; at < c.bytes.size(); at += c.piece) {
    writer.Add(std::span(c.bytes).subspan(at, std::min(c.piece, c.bytes.size() - at)));
  }
  writer.Finish();
  EXPECT_EQ(shown, testing::ReadText(dir_ / "expected.txt"));
}

// Pieces of 5 or 7 straddle the 16-byte lines, so the writer has to carry a partial line from one
// Add to the next. The 40 zeros make two full lines and a short one of 8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolHexDump,
    ::testing::Values(DumpCase{"Nothing", 0, {}, 1},
                      DumpCase{"NothingPastAnOffset", 0x30, {}, 1},
                      DumpCase{"OneByte", 0, {'A'}, 1},
                      DumpCase{"EveryByteValue", 0, EveryByte(), 7},
                      DumpCase{"OneByteBeyondALine", 0x10, Joined({EveryByte(), {0x20}}), 16},
                      DumpCase{"RepeatedLinesFoldIntoOneStar", 3,
                               Joined({Repeated(64, 0xFF), Repeated(16, 0x20), Repeated(48, 0xFF), Repeated(5, 0xFF)}), 5},
                      DumpCase{"AShortLastLineThatRepeatsIsShown", 0, Repeated(40, 0), 40}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lvdsdxe
