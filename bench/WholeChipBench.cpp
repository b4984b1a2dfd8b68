// Whole-chip work as a user runs it: the lvdsdxe process erasing, writing and reading the whole
// of a 16 MiB and a 64 MiB part kept in a state folder, timed from spawn to exit, with the
// process's peak resident memory (its ru_maxrss). Two paths: the flash programmer's commands
// (flash erase, write, read) and the firmware's operations table (flash client erase, program,
// read). Every run starts from the same kept state, restored outside the timed part.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace lvdsdxe::bench {
namespace {

namespace fs = std::filesystem;

enum class Path { kProgrammer, kClient };
enum class Operation { kErase, kWrite, kRead };

struct Chip {
  const char* part;
  uint32_t size;
};
constexpr Chip k16MiB{"Winbond W25Q128JV", 16u << 20};
constexpr Chip k64MiB{"Winbond W25Q512JV", 64u << 20};

// A folder with a random image of the part's size and a state that holds another one, so that an
// erase or a write has every block to do.
class Workspace {
 public:
  explicit Workspace(const Chip& chip) {
    char pattern[] = "/tmp/lvdsdxe-bench-XXXXXX";
    folder_ = mkdtemp(pattern);
    std::mt19937_64 random(chip.size);
    for (const char* name : {"image.bin", "kept.bin"}) {
      std::vector<uint64_t> words(chip.size / 8);
      for (uint64_t& word : words) word = random();
      std::ofstream(folder_ / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(chip.size));
    }
  }
  ~Workspace() { fs::remove_all(folder_); }

  // The state as it was before any run: the other image, or an erased part for the firmware's
  // program, which writes only erased flash.
  void Restore(bool erased) const {
    fs::remove_all(folder_ / "state");
    fs::create_directories(folder_ / "state");
    if (erased) {
      const std::string blank(fs::file_size(folder_ / "kept.bin"), '\xFF');
      std::ofstream(folder_ / "state" / "flash.bin", std::ios::binary) << blank;
    } else {
      fs::copy_file(folder_ / "kept.bin", folder_ / "state" / "flash.bin");
    }
  }
  std::string operator/(const char* name) const { return (folder_ / name).string(); }

 private:
  fs::path folder_;
};

struct ProcessRun {
  double seconds;
  double peak_mb;
  double cpu_seconds;  // user and system
  int status;
};

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

// fork, not posix_spawn: a child made with vfork shares the bench's memory until it execs, and
// the kernel then counts the bench's own peak as the child's ru_maxrss.
ProcessRun RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), LVDSDXE_TOOL_PATH);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  ProcessRun run{0, 0, 0, -1};
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> Arguments(const Workspace& space, const Chip& chip, Path path, Operation operation) {
  std::vector<std::string> args = {"flash", "--part", chip.part, "--state", space / "state"};
  const std::string size = std::to_string(chip.size);
  if (path == Path::kProgrammer) {
    if (operation == Operation::kErase) args.insert(args.end(), {"erase"});
    if (operation == Operation::kWrite) args.insert(args.end(), {"write", space / "image.bin"});
    if (operation == Operation::kRead) args.insert(args.end(), {"read", "--out", space / "read.bin"});
  } else {
    if (operation == Operation::kErase) args.insert(args.end(), {"client", "erase", "0", size});
    if (operation == Operation::kWrite) args.insert(args.end(), {"client", "program", "0", space / "image.bin"});
    if (operation == Operation::kRead) args.insert(args.end(), {"client", "read", "0", size, "--out", space / "read.bin"});
  }
  return args;
}

void WholeChip(benchmark::State& state, Chip chip, Path path, Operation operation) {
  const Workspace space(chip);
  double peak_mb = 0;
  double cpu_seconds = 0;
  for (auto _ : state) {
    space.Restore(path == Path::kClient && operation == Operation::kWrite);
    const ProcessRun run = RunTool(Arguments(space, chip, path, operation));
    if (run.status != 0) {
      state.SkipWithError("lvdsdxe failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    peak_mb = std::max(peak_mb, run.peak_mb);
    cpu_seconds += run.cpu_seconds;
  }
  state.counters["peak_MB"] = peak_mb;
  // Processor time of the child: on a shared machine it moves much less than the wall time.
  state.counters["cpu_s"] = cpu_seconds / static_cast<double>(state.iterations());
}

// "WholeChip/<path>/<operation>-<size>MiB"; through the client a write is the table's program.
void Register(Path path, Chip chip, Operation operation) {
  const bool client = path == Path::kClient;
  const char* operation_name = operation == Operation::kErase  ? "erase"
                               : operation == Operation::kRead ? "read"
                               : client                        ? "program"
                                                               : "write";
  const std::string name = std::string("WholeChip/") + (client ? "client/" : "programmer/") + operation_name + "-" +
                           std::to_string(chip.size >> 20) + "MiB";
  benchmark::RegisterBenchmark(name.c_str(), WholeChip, chip, path, operation)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

const bool kRegistered = [] {
  for (const Path path : {Path::kProgrammer, Path::kClient}) {
    for (const Chip& chip : {k16MiB, k64MiB}) {
      for (const Operation operation : {Operation::kErase, Operation::kWrite, Operation::kRead}) {
        Register(path, chip, operation);
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace lvdsdxe::bench
