// Every 24-bit identification answer through the identification chain on the simulated
// controller: the part answers 0x9F with the three bytes and 0x90 with the first two, and each
// outcome must be what the part tables say (ExpectedIdentification), which includes a name of at
// most 47 characters and a power-of-two capacity for every recognised part. The answers are
// split over worker processes, each loading a fresh image per answer.
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/ExpectedIdentification.h"
#include "tests/support/IdentificationBoard.h"
#include "sim/MachineFault.h"

namespace lvdsdxe::fuzz {

using test::ExpectedIdentification;
using test::IdentificationBoard;
using test::IdentificationMismatch;

namespace {

constexpr uint32_t kAnswers = 1u << 24;

struct Tally {
  uint64_t checked = 0;
  uint64_t recognised[3] = {};  // by reader
  uint64_t failures = 0;
};

// Answers first, first + jobs, first + 2 jobs, ... below end. Mismatches go to stderr.
Tally Sweep(uint32_t first, uint32_t end, uint32_t stride) {
  IdentificationBoard board;
  Tally tally;
  for (uint64_t v = first; v < end; v += stride) {
    const uint8_t b0 = v & 0xFF, b1 = (v >> 8) & 0xFF, b2 = (v >> 16) & 0xFF;
    const auto expected = ExpectedIdentification(static_cast<uint32_t>(v), b0 | b1 << 8 | b0 << 16);
    std::string mismatch;
    try {
      mismatch = IdentificationMismatch(board.Identify({b0, b1, b2}, {b0, b1}), expected);
    } catch (const sim::MachineFault& fault) {
      mismatch = std::string("machine fault: ") + fault.what();
    }
    ++tally.checked;
    if (expected) ++tally.recognised[static_cast<int>(expected->reader)];
    if (!mismatch.empty() && ++tally.failures <= 20) {
      std::fprintf(stderr, "answer %02X %02X %02X: %s\n", b0, b1, b2, mismatch.c_str());
    }
  }
  return tally;
}

}  // namespace
}  // namespace lvdsdxe::fuzz

int main(int argc, char** argv) {
  using namespace lvdsdxe::fuzz;
  CLI::App app{"Checks identification for every 24-bit answer (or a range of them)."};
  uint32_t first = 0, count = kAnswers;
  unsigned jobs = std::max(1u, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
  app.add_option("--first", first, "first answer, bytes in arrival order from the lowest")
      ->check(CLI::Range(0u, kAnswers - 1));
  app.add_option("--count", count, "number of answers")->check(CLI::Range(1u, kAnswers));
  app.add_option("--jobs", jobs, "worker processes")->check(CLI::Range(1u, 256u));
  CLI11_PARSE(app, argc, argv);
  const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{first} + count, kAnswers));

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<pid_t, int>> workers;
  for (unsigned job = 0; job < jobs; ++job) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return 2;
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      close(pipe_fds[0]);
      const Tally tally = Sweep(first + job, end, jobs);
      const bool sent = write(pipe_fds[1], &tally, sizeof tally) == static_cast<ssize_t>(sizeof tally);
      _exit(sent ? 0 : 2);
    }
    close(pipe_fds[1]);
    workers.emplace_back(pid, pipe_fds[0]);
  }
  Tally total;
  bool workers_ok = true;
  for (auto [pid, fd] : workers) {
    Tally tally;
    const bool got = read(fd, &tally, sizeof tally) == static_cast<ssize_t>(sizeof tally);
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      workers_ok = false;
      continue;
    }
    total.checked += tally.checked;
    total.failures += tally.failures;
    for (int r = 0; r < 3; ++r) total.recognised[r] += tally.recognised[r];
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu answers in %.1f s with %u workers (%.0f per second): %llu SST 25VF/ESMT, %llu JEDEC, "
              "%llu SST 25LF, the rest unknown; %llu mismatches\n",
              static_cast<unsigned long long>(total.checked), seconds, jobs, total.checked / seconds,
              static_cast<unsigned long long>(total.recognised[0]),
              static_cast<unsigned long long>(total.recognised[1]),
              static_cast<unsigned long long>(total.recognised[2]),
              static_cast<unsigned long long>(total.failures));
  const bool complete = total.checked == end - first;
  if (!workers_ok || !complete) std::fprintf(stderr, "a worker died before finishing its answers\n");
  return workers_ok && complete && total.failures == 0 ? 0 : 1;
}
