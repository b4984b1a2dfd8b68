#include "tools/common/HexDump.h"

#include <algorithm>

#include <fmt/format.h>

namespace lvdsdxe::tool {

void HexDumpWriter::Add(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const size_t take = std::min(bytes.size(), pending_.size() - pending_size_);
    std::copy_n(bytes.begin(), take, pending_.begin() + static_cast<std::ptrdiff_t>(pending_size_));
    pending_size_ += take;
    bytes = bytes.subspan(take);
    if (pending_size_ == pending_.size()) {
      Line(pending_);
      pending_size_ = 0;
    }
  }
}

void HexDumpWriter::Line(std::span<const uint8_t> bytes) {
  const bool full = bytes.size() == pending_.size();
  if (full && have_last_ && std::ranges::equal(bytes, last_)) {
    if (!folding_) out_("*\n");
    folding_ = true;
    offset_ += bytes.size();
    return;
  }
  folding_ = false;
  std::string line = fmt::format("{:08x} ", offset_);
  std::string text;
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (i % 8 == 0) line += ' ';
    if (i < bytes.size()) {
      line += fmt::format("{:02x} ", bytes[i]);
      text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    } else {
      line += "   ";
    }
  }
  out_(fmt::format("{} |{}|\n", line, text));
  if (full) {
    std::ranges::copy(bytes, last_.begin());
    have_last_ = true;
  }
  offset_ += bytes.size();
}

void HexDumpWriter::Finish() {
  if (pending_size_ > 0) Line(std::span(pending_).first(pending_size_));
  pending_size_ = 0;
  if (offset_ != 0 || have_last_) out_(fmt::format("{:08x}\n", offset_));
}

}  // namespace lvdsdxe::tool
