/*
 * Gathers one time per benchmark as runs are reported, then prints the comparison table at the
 * end. ReportRuns splits each name into operation, side and arguments, stores the time in times_
 * and notes each new key in order_. Finalize walks order_, because the map alone would give rows
 * in sorted order.
 */
#include "bench/PairedReporter.h"

#include <algorithm>

#include <fmt/format.h>

namespace lvdsdxe::bench {
namespace {

constexpr const char* kOurSide = "ours";

// The adjusted time is in the run's own unit, so it is rescaled: 2.5 ms becomes 2.5 * 1e9 / 1e3 =
// 2,500,000 ns.
double NanosecondsPerIteration(const benchmark::BenchmarkReporter::Run& run) {
  return run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
         benchmark::GetTimeUnitMultiplier(run.time_unit);
}

}  // namespace

void PairedReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // One figure per benchmark: the run itself, or the median of its repetitions.
    const bool figure = run.repetitions > 1 ? run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"
                                            : run.run_type == Run::RT_Iteration;
    if (run.error_occurred || !figure) continue;
    const std::string name = run.run_name.str();
    const size_t first = name.find('/');
    if (first == std::string::npos) continue;
    const size_t second = name.find('/', first + 1);
    // "StoreSearch/memmem/random" gives the key {StoreSearch, random} and the side memmem; further
    // slashes stay in the arguments.
    Key key{name.substr(0, first), second == std::string::npos ? "" : name.substr(second + 1)};
    const std::string side = name.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                : second - first - 1);
    // This test must precede times_[key], which inserts the key and would keep it out of order_.
    if (!times_.contains(key)) order_.push_back(key);
    times_[key][side] = NanosecondsPerIteration(run);
  }
}

void PairedReporter::Finalize() {
  ConsoleReporter::Finalize();
  auto& out = GetOutputStream();
  out << fmt::format("\n{:<28} {:<22} {:>14} {:>14} {:>8}\n", "operation", "against", "ours (ns)",
                     "theirs (ns)", "ratio");
  for (const Key& key : order_) {
    const auto& sides = times_.at(key);
    auto ours = sides.find(kOurSide);
    if (ours == sides.end()) continue;
    for (const auto& [side, theirs] : sides) {
      if (side == kOurSide) continue;
      const std::string operation = key.arguments.empty() ? key.operation
                                                          : key.operation + "/" + key.arguments;
      // A ratio above 1 means ours took longer: 30 ns against 20 ns prints 1.50x. The 1e-9 floor
      // avoids division by zero.
      out << fmt::format("{:<28} {:<22} {:>14.1f} {:>14.1f} {:>7.2f}x\n", operation, side,
                         ours->second, theirs, ours->second / std::max(theirs, 1e-9));
    }
  }
}

}  // namespace lvdsdxe::bench
