// Console output of Google Benchmark, followed by a table that sets each of our routines beside
// what a user would otherwise call. Benchmarks are named "<Operation>/<side>/<arguments>"; the
// side "ours" is compared with every other side of the same operation and arguments.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace lvdsdxe::bench {

class PairedReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Key {
    std::string operation, arguments;
    auto operator<=>(const Key&) const = default;
  };
  // side -> nanoseconds per iteration, per operation and arguments, in the order first seen
  std::map<Key, std::map<std::string, double>> times_;
  std::vector<Key> order_;
};

}  // namespace lvdsdxe::bench
