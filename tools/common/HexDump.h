// Bytes shown as `hexdump -C` shows them: 16 per line with their offset, the two groups of
// eight, the text between bars; a line that repeats the one before it becomes one `*`, and the
// end offset closes the dump. Written as the bytes come, so a whole part never has to be held.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace lvdsdxe::tool {

class HexDumpWriter {
 public:
  // `offset` is shown for the first byte, as `hexdump -C -s OFFSET` shows it.
  HexDumpWriter(uint64_t offset, std::function<void(std::string_view)> out) : offset_(offset), out_(std::move(out)) {}

  void Add(std::span<const uint8_t> bytes);
  void Finish();  // the last, short line and the end offset

 private:
  void Line(std::span<const uint8_t> bytes);

  uint64_t offset_;
  std::function<void(std::string_view)> out_;
  std::array<uint8_t, 16> pending_{};
  size_t pending_size_ = 0;
  std::array<uint8_t, 16> last_{};
  bool have_last_ = false;
  bool folding_ = false;
};

}  // namespace lvdsdxe::tool
