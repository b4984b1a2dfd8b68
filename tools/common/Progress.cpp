#include "tools/common/Progress.h"

#include <unistd.h>

#include <fmt/format.h>

namespace lvdsdxe::tool {
namespace {

constexpr uint64_t kShownFrom = 1 << 20;  // shorter phases end before a bar would help
constexpr int kWidth = 40;

}  // namespace

ProgressBar::ProgressBar() : shown_(isatty(STDERR_FILENO) != 0) {}

ProgressBar::~ProgressBar() {
  if (!phase_.empty()) fmt::print(stderr, "\n");
}

void ProgressBar::operator()(const char* phase, uint64_t done, uint64_t total) {
  if (!shown_ || total < kShownFrom) return;
  if (!phase_.empty() && phase_ != phase) fmt::print(stderr, "\n");
  phase_ = phase;
  const int filled = static_cast<int>(done * kWidth / total);
  fmt::print(stderr, "\r{:<8}[{:#<{}}{:.<{}}] {:3}%", phase, "", filled, "", kWidth - filled, done * 100 / total);
}

}  // namespace lvdsdxe::tool
