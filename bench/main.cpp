/*
 * Runs the registered benchmarks through PairedReporter, or exits with 2 on unrecognized
 * arguments.
 */
#include <benchmark/benchmark.h>

#include "bench/PairedReporter.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  lvdsdxe::bench::PairedReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
