// lvdsdxe flash info | read | erase | program: the board's flash part used through the loaded
// image's operations table, as a flash client would, with the SPI commands each took.
#include <unistd.h>

#include <fmt/format.h>

#include "sim/MachineFault.h"
#include "sim/uefi/CallLog.h"
#include "tools/BoardSession.h"
#include "tools/Codecs.h"
#include "tools/Commands.h"
#include "tools/FirmwareSections.h"
#include "tools/Files.h"
#include "tools/FlashClient.h"
#include "tools/SpiLog.h"
#include "tools/SpiTrafficSection.h"

namespace lvdsdxe::tool {
namespace {

// Numbers stay as text until RunFlash parses them, so a bad one is reported under its argument's
// name. Fields an operation does not take stay empty.
struct FlashOptions {
  std::string board;
  std::string state;
  bool json = false;
  std::vector<std::string> logs;
  std::string operation;
  std::string address;
  std::string length;
  std::string file;  // read: --out; program: the data
};

// Where an operation acts: a flash offset below the capacity, or a processor address that the
// flash windows map (then Translate is TRUE).
struct Target {
  uint64_t address;
  bool translate;
};

uint64_t ParseNumber(const std::string& text, const char* what) {
  const auto value = ParseUnsigned(text);
  if (!value) throw InputError(fmt::format("{}: expected a number such as 0x1000 or 4096, got \"{}\"", what, text));
  return *value;
}

// An address below the capacity is taken as a flash offset, even if a window maps the same number.
// With a capacity of 0x800000, 0x1000 bytes at 0x7FF000 end exactly at the capacity and pass,
// while 0x1001 bytes are refused.
Target Locate(sim::Board& board, uint64_t capacity, uint64_t address, uint64_t length) {
  if (address < capacity) {
    if (address + length > capacity) {
      throw InputError(fmt::format("{:#x} bytes at flash offset {:#x} run past the part's end at {:#x}", length, address,
                                   capacity));
    }
    return {address, false};
  }
  const auto first = board.FlashOffsetOf(address);
  // This looks up the last byte, not the one after it: 0x100 bytes at 0xFF000000 check 0xFF0000FF.
  // A length of zero counts as one, so that it tests the address itself and not the byte before
  // it.
  const auto last = board.FlashOffsetOf(address + std::max<uint64_t>(length, 1) - 1);
  if (!first || !last || *last < *first) {
    throw InputError(fmt::format("{:#x}: neither a flash offset below the capacity {:#x} nor a processor address whose "
                                 "{:#x} bytes the flash windows map",
                                 address, capacity, length));
  }
  return {address, true};
}

// A bar on standard error while a long range is worked through, when that is a terminal.
class ProgressBar {
 public:
  // The bar appears from 1 MiB upwards. It goes to standard error so that a report or JSON on
  // standard output stays intact.
  ProgressBar(const char* what, uint64_t total) : what_(what), shown_(total >= (1 << 20) && isatty(STDERR_FILENO)) {}
  // The drawn line has no line end of its own, so one is added before other output follows.
  ~ProgressBar() {
    if (shown_ && drawn_) fmt::print(stderr, "\n");
  }
  void operator()(uint64_t done, uint64_t total) {
    if (!shown_) return;
    const int width = 40;
    // With 3 of 8 MiB done, 3 * 40 / 8 gives 15 filled cells, 25 dots and 37%. The format pads
    // empty strings with '#' and '.' to those widths, and the carriage return redraws the same
    // line.
    const int filled = static_cast<int>(done * width / total);
    fmt::print(stderr, "\r{:<8}[{:#<{}}{:.<{}}] {:3}%", what_, "", filled, "", width - filled, done * 100 / total);
    drawn_ = true;
  }

 private:
  const char* what_;
  bool shown_;
  bool drawn_ = false;
};

// Rows hold 16 bytes at three characters each, hence the width of 48. For 20 bytes the second row
// has only 12 characters of hex, and the padding keeps its text column in line.
std::string HexDump(uint64_t address, std::span<const uint8_t> data) {
  std::string text;
  for (size_t row = 0; row < data.size(); row += 16) {
    std::string hex, ascii;
    for (size_t i = row; i < std::min(row + 16, data.size()); ++i) {
      hex += fmt::format("{:02X} ", data[i]);
      ascii += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
    }
    text += fmt::format("  {:08X}  {:<48} {}\n", address + row, hex, ascii);
  }
  return text;
}

// Checks the arguments that need no board access, runs the library start-up, then performs one
// operation and reports it. Bad input and a fault during start-up leave as exceptions. A failure
// of the operation itself is recorded in the report and the exit code, so the sections after it
// are still produced.
int RunFlash(const FlashOptions& options) {
  BoardSession session(options.board, options.state);
  sim::Board& board = session.board();
  const bool list_spi = std::find(options.logs.begin(), options.logs.end(), "spi") != options.logs.end();

  const uint64_t length = options.length.empty() ? 0 : ParseNumber(options.length, "LEN");
  // The casts to uint32_t in the read and erase calls rely on this limit. LEN is absent for info
  // and program and then counts as zero.
  if (length > UINT32_MAX) throw InputError(fmt::format("LEN: {:#x} is more than a 32-bit size word holds", length));
  std::vector<uint8_t> program_data;
  if (options.operation == "program") {
    program_data = ReadFileBytes(options.file);
    if (program_data.size() > UINT32_MAX) throw InputError(fmt::format("{}: too large for a 32-bit size word", options.file));
  }
  if (options.operation == "read" && !options.file.empty()) {
    // Checked before the part is used, so that a long read is not lost for want of a folder.
    // Making the path absolute gives a bare file name a parent folder to test.
    const auto folder = std::filesystem::absolute(options.file).parent_path();
    if (!std::filesystem::is_directory(folder)) throw InputError(fmt::format("--out {}: no such folder", options.file));
  }

  // Info shows the start-up itself; the other operations what they took beyond it. The log
  // goes out while the part takes the commands.
  const bool info = options.operation == "info";
  // Declared before log because the log's callback refers to it, so it is destroyed after the log.
  std::optional<StreamedJsonReport> json_log;
  std::optional<SpiLogFolder> log;
  const auto listen = [&] {
    if (!list_spi) return;
    // Taken when listening begins, so each line is formatted against the start of the logged
    // stretch.
    const uint64_t from = board.machine().now_ns();
    if (options.json) {
      json_log.emplace(stdout, "spi_commands");
      log.emplace([&json_log, from](const SpiLogLine& line) { json_log->Add(SpiLogJson(line, from)); });
    } else {
      fmt::print("SPI log\n");
      log.emplace([from](const SpiLogLine& line) { fmt::print("{}", SpiLogText(line, from)); });
    }
    board.spi().part().SetCommandSink(&*log);
  };

  const uint64_t started_ns = board.machine().now_ns();
  const sim::SpiCommandCounts before_startup = board.spi().part().counts();
  if (info) listen();
  std::unique_ptr<FlashClient> client;
  // Creating the client runs the library start-up. A fault here ends the command before any report
  // or save, unlike a fault during the operation below.
  try {
    client = std::make_unique<FlashClient>(board);
  } catch (const sim::MachineFault& fault) {
    throw std::runtime_error(fmt::format("the library start-up ended in a machine fault: {}", fault.what()));
  }
  const sim::SpiCommandCounts after_startup = board.spi().part().counts();
  const uint64_t startup_ns = board.machine().now_ns() - started_ns;
  // For info the measured time includes the start-up; for the other operations it begins after it.
  const uint64_t operation_ns = info ? started_ns : board.machine().now_ns();
  if (!info) listen();

  Report report;
  int exit_code = kExitSuccess;
  Json operation = {{"name", options.operation}};
  std::string text;
  std::optional<sim::SpiTraffic> least;  // what the operation needs at the least
  try {
    if (options.operation == "info") {
      text = fmt::format("start-up       {} SPI commands, {:.3f} us\n", after_startup.Since(before_startup).commands,
                         Microseconds(startup_ns));
    } else {
      const uint64_t address = ParseNumber(options.address, "ADDR");
      // Program takes its size from the file, the others from LEN.
      const uint64_t size = options.operation == "program" ? program_data.size() : length;
      const Target target = Locate(board, client->capacity(), address, size);
      operation["address"] = address;
      operation["length"] = size;
      operation["translate"] = target.translate;
      // Worked out before the operation runs, while the part still has its old contents.
      least = LeastFlashTraffic(board, options.operation, address, size, target.translate, program_data);
      const std::string where = fmt::format("{} bytes at {} 0x{:X}", size, target.translate ? "address" : "flash offset", address);
      if (options.operation == "read") {
        ProgressBar bar("read", size);
        // std::ref passes this bar itself. A copy would keep its own drawn_ flag and print its own
        // line end when destroyed.
        const ReadOutcome outcome = client->Read(address, static_cast<uint32_t>(size), target.translate, std::ref(bar));
        const auto& data = outcome.data;
        operation["unread"] = outcome.unread;
        if (outcome.unread != 0) {
          // The fallback device reads only processor addresses (Translate TRUE).
          text = fmt::format("read           {}: PartRead left {} bytes unread\n", where, outcome.unread);
          exit_code = kExitFirmwareError;
        } else if (!options.file.empty()) {
          // Reached only when no byte was left unread, so a short read leaves an existing output
          // file alone.
          WriteFileAtomically(options.file, data);
          operation["out"] = options.file;
          text = fmt::format("read           {} into {}\n", where, options.file);
        } else {
          operation["data"] = HexString(data);
          text = fmt::format("read           {}\n{}", where, HexDump(address, data));
        }
      } else if (options.operation == "erase") {
        ProgressBar bar("erase", size);
        const EraseOutcome outcome = client->Erase(address, static_cast<uint32_t>(size), target.translate, std::ref(bar));
        operation["status"] = outcome.status;
        operation["status_name"] = sim::StatusName(outcome.status);
        operation["erased"] = outcome.erased;
        // EFI_ERROR tests the top bit of the status, so a warning code does not count as a
        // failure. The erased length appears in the text only on an error, but in the JSON either
        // way.
        text = fmt::format("erase          {}: {}{}\n", where, sim::StatusName(outcome.status),
                           EFI_ERROR(outcome.status) ? fmt::format(" after {:#x} bytes", outcome.erased) : "");
        if (EFI_ERROR(outcome.status)) exit_code = kExitFirmwareError;
      } else {
        ProgressBar bar("program", size);
        const ProgramOutcome outcome = client->Program(address, program_data, target.translate, std::ref(bar));
        operation["ok"] = outcome.ok;
        operation["programmed"] = outcome.programmed;
        operation["calls"] = outcome.calls;
        // The failing address is the start plus what was programmed: 0x300 bytes done from 0x1000
        // gives 0x1300.
        text = fmt::format("program        {} from {}: {} in {} PartProgram calls\n", where, options.file,
                           outcome.ok ? "done" : fmt::format("failed at 0x{:X}", address + outcome.programmed),
                           outcome.calls);
        if (!outcome.ok) exit_code = kExitFirmwareError;
      }
    }
  } catch (const sim::MachineFault& fault) {
    // Fields set before the fault, such as the address and length, stay in the report beside it.
    operation["fault"] = fault.what();
    text += fmt::format("machine fault  {}\n", fault.what());
    exit_code = kExitFirmwareError;
  }
  if (log) {
    // The part holds a plain pointer to the log, and the session that owns the part outlives the
    // log, so the sink is detached here once the log is flushed.
    log->Flush();
    board.spi().part().SetCommandSink(nullptr);
  }
  report.Add({"operation", operation, text});
  report.Add(FlashPartSection(board));
  report.Add(WindowsSection(board));
  const uint64_t duration = board.machine().now_ns() - operation_ns;
  report.Add({"simulated_us", Microseconds(duration), fmt::format("simulated time {:.3f} us\n", Microseconds(duration))});
  // SPI efficiency: what the operation took on the bus beside the least it needs.
  report.Add(SpiTrafficSection(board.spi().part().counts().Since(info ? before_startup : after_startup), duration, least));

  // Saving also happens after a failed operation or a fault in it, so the folder then shows what
  // the part was left with, such as a half-erased range.
  if (session.keeps_state()) {
    const auto written = session.Save();
    report.Add({"state",
                {{"folder", session.state()->folder().string()}, {"written", written}},
                fmt::format("kept state     {}: wrote {}\n", session.state()->folder().string(),
                            written.empty() ? std::string("nothing") : fmt::format("{}", fmt::join(written, ", ")))});
  }
  // With both --json and --log spi, the commands have already gone to standard output, so the
  // report is finished through the same writer instead of being printed as a second object.
  if (json_log) {
    json_log->Finish(report);
  } else if (options.json) {
    fmt::print("{}\n", report.ToJson().dump(2));
  } else {
    fmt::print("{}", report.ToText());
  }
  return exit_code;
}

}  // namespace

// Parsing only fills the shared options and stores the chosen work in run. The callbacks hold the
// options by shared pointer, which keeps them alive after this function returns.
void AddFlashCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<FlashOptions>();
  CLI::App* flash = app.add_subcommand(
      "flash", "Run the flash library's start-up, then read, erase or program the part through its operations table");
  // Exactly one operation must be named.
  flash->require_subcommand(1, 1);
  flash->add_option("--board", options->board, "Board file (JSON); without it, the built-in default board")
      ->check(CLI::ExistingFile);
  flash->add_option("--state", options->state, "Folder of kept state; without it, changes are not kept");
  flash->add_flag("--json", options->json, "One JSON object instead of text");
  flash->add_option("--log", options->logs,
                    "spi: list every SPI command the operation took, as it runs, the part's busy polls one line per wait")
      ->delimiter(',')
      ->check(CLI::IsMember({"spi"}));

  const auto on = [&run, options](CLI::App* sub, const char* name) {
    // Lets the options of flash also follow the operation's name, as in "flash read 0 16 --json".
    sub->fallthrough();
    sub->callback([&run, options, name] {
      options->operation = name;
      // Captures its own shared pointer to the options, so run does not depend on the parser
      // staying alive.
      run = [options] { return RunFlash(*options); };
    });
  };
  CLI::App* info = flash->add_subcommand("info", "Show the identified part, the windows and the start-up's SPI commands");
  on(info, "info");
  const char* address_help = "A flash offset below the capacity, or a processor address in a flash window";
  CLI::App* read = flash->add_subcommand("read", "Read LEN bytes with PartRead");
  read->add_option("ADDR", options->address, address_help)->required();
  read->add_option("LEN", options->length, "Bytes to read")->required();
  // Not required to exist, unlike the input of program, because the read may create it.
  read->add_option("--out", options->file, "Write the bytes to this file instead of showing them");
  on(read, "read");
  CLI::App* erase = flash->add_subcommand("erase", "Erase LEN bytes with PartEraseRange (sector-aligned)");
  erase->add_option("ADDR", options->address, address_help)->required();
  erase->add_option("LEN", options->length, "Bytes to erase")->required();
  on(erase, "erase");
  CLI::App* program = flash->add_subcommand("program", "Program FILE's bytes with PartProgram, piece by piece");
  program->add_option("ADDR", options->address, address_help)->required();
  program->add_option("FILE", options->file, "The bytes to program")->required()->check(CLI::ExistingFile);
  on(program, "program");
}

}  // namespace lvdsdxe::tool
