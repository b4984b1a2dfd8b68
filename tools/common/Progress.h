// Progress of a long flash operation, and the bar that shows it on standard error when that is
// a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lvdsdxe::tool {

// Called with the phase ("read", "erase", "program", "verify"), the bytes done in it so far
// and the phase's total.
using Progress = std::function<void(const char* phase, uint64_t done, uint64_t total)>;

inline void NoProgress(const char*, uint64_t, uint64_t) {}

class ProgressBar {
 public:
  ProgressBar();
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void operator()(const char* phase, uint64_t done, uint64_t total);

 private:
  bool shown_;
  std::string phase_;  // the phase drawn last; empty before the first
};

}  // namespace lvdsdxe::tool
