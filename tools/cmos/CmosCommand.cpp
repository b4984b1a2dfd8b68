// lvdsdxe cmos decode | read-ports: the CMOS trace area from a dump, a kept state or the ports.
#include <array>
#include <filesystem>
#include <optional>

#include <fmt/format.h>
#include <fmt/std.h>

#include "tools/cmos/CmosTrace.h"
#include "tools/common/Commands.h"
#include "tools/common/Files.h"
#include "tools/common/InputError.h"
#include "tools/common/BoardSession.h"
#include "tools/common/KeptState.h"
#include "tools/common/StateLock.h"
#include "tools/common/PortAccess.h"

namespace lvdsdxe::tool {
namespace {

// A kept cmos.bin holds the standard bank's 128 bytes and then the extended bank.
constexpr size_t kStandardBankSize = 128;
// 128 + 256 = 384 bytes.
constexpr size_t kCmosImageSize = kStandardBankSize + kExtendedBankSize;

// The size alone tells the two forms apart: 256 bytes are the extended bank from offset 0, and 384
// bytes hold it from offset 128. Any other size is an input error that names both accepted sizes.
std::array<uint8_t, kExtendedBankSize> ExtendedBankOf(const std::filesystem::path& path) {
  const auto bytes = ReadFileBytes(path, 1 << 20);
  size_t first = 0;
  if (bytes.size() == kCmosImageSize) {
    first = kStandardBankSize;
  } else if (bytes.size() != kExtendedBankSize) {
    throw InputError(fmt::format("{}: holds {} bytes; a CMOS dump holds the extended bank ({} bytes) or both "
                                 "banks as in cmos.bin ({} bytes)",
                                 path, bytes.size(), kExtendedBankSize, kCmosImageSize));
  }
  std::array<uint8_t, kExtendedBankSize> bank{};
  // The size check leaves exactly bank.size() bytes after `first`, so the copy stays inside the
  // file's bytes.
  std::copy_n(bytes.begin() + first, bank.size(), bank.begin());
  return bank;
}

// Impossible values in the area are part of the output, not a failure, so the exit code is success
// whatever the bank holds.
int PrintTraceArea(const std::array<uint8_t, kExtendedBankSize>& bank, bool json) {
  const DecodedTraceArea area = DecodeTraceArea(bank);
  if (json) {
    fmt::print("{}\n", TraceAreaJson(area).dump(2));
  } else {
    fmt::print("{}", FormatTraceArea(area));
  }
  return kExitSuccess;
}

}  // namespace

// Parsing only stores a closure in `run`; the files or ports are read when that closure is called.
// `run` is captured by reference and has to outlive the parsing.
void AddCmosCommand(CLI::App& app, CommandRun& run) {
  CLI::App* cmos = app.add_subcommand("cmos", "Decode the CMOS trace area");
  cmos->require_subcommand(1, 1);

  struct DecodeOptions {
    std::string file;
    StateOptions state;
    bool json = false;
  };
  // Shared ownership keeps the options alive for the parser and the closures after this function
  // has returned.
  auto decode_options = std::make_shared<DecodeOptions>();
  CLI::App* decode = cmos->add_subcommand(
      "decode",
      "Decode the CMOS trace area of a dump: control bytes, current record and each filled history slot");
  auto* file = decode->add_option("FILE", decode_options->file,
                                  "A dump of the extended bank (256 bytes) or a kept cmos.bin (384 bytes)");
  AddStateOptions(*decode, decode_options->state, "Decode DIR/cmos.bin of a kept state");
  // Can be looked up only after AddStateOptions has registered it.
  auto* state = decode->get_option("--state");
  // The parser refuses both sources together; having neither is caught in the callback below.
  file->excludes(state);
  decode->add_flag("--json", decode_options->json, "One JSON object instead of text");
  decode->callback([decode_options, file, state, &run] {
    if (file->count() == 0 && state->count() == 0) throw CLI::RequiredError("FILE or --state");
    run = [decode_options] {
      const StateOptions& state = decode_options->state;
      // An empty folder means that FILE was given, since the callback required one of the two.
      if (state.folder.empty()) return PrintTraceArea(ExtendedBankOf(decode_options->file), decode_options->json);
      const std::filesystem::path folder = state.folder;
      // The lock is held until the output is printed, so the file is read under it. The wait is
      // turned from seconds into whole milliseconds: 0.25 becomes 250.
      const StateLock lock(folder, StateAccess::kRead, std::chrono::milliseconds(static_cast<int64_t>(state.lock_wait_s * 1000)));
      return PrintTraceArea(ExtendedBankOf(folder / KeptState::kCmosFile), decode_options->json);
    };
  });

  auto ports_json = std::make_shared<bool>(false);
  CLI::App* ports = cmos->add_subcommand(
      "read-ports", "Read this machine's extended CMOS bank through ports 0x72/0x73 (as root) and decode it");
  ports->add_flag("--json", *ports_json, "One JSON object instead of text");
  ports->callback([ports_json, &run] {
    // The ports are touched only when the command runs, not while the command line is parsed.
    run = [ports_json] { return PrintTraceArea(ReadExtendedCmosPorts(), *ports_json); };
  });
}

}  // namespace lvdsdxe::tool
