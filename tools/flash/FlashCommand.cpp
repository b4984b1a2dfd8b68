// lvdsdxe flash: the board's flash part, as a flash programmer drives it (read, write, verify,
// erase) and as a flash client of the loaded image uses it (info, client ...), with the SPI
// traffic each took.
#include <unistd.h>

#include <fmt/format.h>

#include "tools/common/BoardSession.h"
#include "tools/common/Codecs.h"
#include "tools/common/Commands.h"
#include "tools/common/FirmwareSections.h"
#include "tools/flash/FlashOperations.h"
#include "tools/common/InputError.h"
#include "tools/common/SpiLog.h"
#include "tools/common/SpiTrafficSection.h"

namespace lvdsdxe::tool {
namespace {

// The command-line parser writes straight into these fields, so the object has to outlive the
// parsing; AddFlashCommand holds it in a shared pointer for that.
struct FlashCommandOptions {
  BoardSource source;
  StateOptions state;
  bool json = false;
  std::vector<std::string> logs;
  FlashOptions operation;
};

// Settles where bytes and report go, runs the operation through the runner its kind names, then
// builds the report from what the runner returns. The exit code is the runner's; errors in the
// input or the operation leave as exceptions before any report is printed.
int RunFlash(const FlashCommandOptions& options) {
  const FlashOptions& op = options.operation;
  // The kind's reads_only flag picks the access here and decides again below whether to save, so
  // an operation marked wrongly in the table would go wrong in both places.
  BoardSession session(options.source, options.state, KindOf(op.operation).reads_only ? StateAccess::kRead : StateAccess::kWrite);
  sim::Board& board = session.board();
  const bool list_spi = std::ranges::find(options.logs, "spi") != options.logs.end();

  // A read's bytes go to --out, else to standard output; the report then goes to standard error,
  // but under --json it is always standard output, so the bytes need a file of their own.
  std::optional<OutputFile> data;
  // The output is set up before the operation starts, so the checks on it below stop the command
  // before the part sees any traffic.
  if (KindOf(op.operation).gives_bytes) data.emplace(op.out.empty() ? "-" : op.out, "--out");
  if (data && data->is_stdout()) {
    if (options.json) {
      throw InputError("--json: the report is standard output, so the bytes need --out FILE (--out /dev/fd/3 for "
                       "a descriptor of their own)");
    }
    // Only an empty --out is held back from a terminal. An explicit \"-\" is taken as the user's
    // wish, and a hex dump is readable there.
    if (op.out.empty() && !op.hex && isatty(STDOUT_FILENO)) {
      throw InputError("the bytes would go to a terminal: give --out FILE, pipe them on, add --hex to see them, or "
                       "send them anyway with --out -");
    }
  }
  std::FILE* report_out = data && data->is_stdout() ? stderr : stdout;

  // The log goes out while the part takes the commands: text straight away, JSON entries into a
  // temporary file that the report takes up at its end.
  std::optional<StreamedJsonReport> json_log;
  // Declared after json_log, so it is destroyed first: its callback writes into json_log.
  std::optional<SpiLogFolder> log;
  uint64_t log_from = 0;
  // The runner calls this at the moment its own traffic begins, which leaves a client's start-up
  // out of the log except for info. log_from is captured by reference, so the log's times count
  // from that moment and not from the start of the command.
  const auto listen = [&] {
    if (!list_spi) return;
    log_from = board.machine().now_ns();
    if (options.json) {
      json_log.emplace("spi_commands");
      log.emplace([&](const SpiLogLine& line) { json_log->Add(SpiLogJson(line, log_from)); });
    } else {
      fmt::print(report_out, "SPI log\n");
      log.emplace([&](const SpiLogLine& line) { fmt::print(report_out, "{}", SpiLogText(line, log_from)); });
    }
    // The part is handed the address of the object inside log, so that object must stay in place
    // until the sink is taken off again below.
    board.spi().part().SetCommandSink(&*log);
  };

  // std::ref lets the runner report to this one bar instead of a copy of it.
  ProgressBar bar;
  OperationReport result;
  switch (KindOf(op.operation).runner) {
    case FlashRunner::kProgrammer:
      result = RunProgrammerOperation(board, op, data ? &*data : nullptr, listen, std::ref(bar));
      break;
    case FlashRunner::kClient:
      result = RunClientOperation(board, op, data ? &*data : nullptr, listen, std::ref(bar));
      break;
    case FlashRunner::kProtection:
      result = RunProtectionOperation(board, op, listen);
      break;
  }
  // log is empty when no SPI log was asked for. The flush comes before the report is written, so a
  // line the folder still holds lands in the log ahead of it, and the sink is cleared before log
  // goes out of scope.
  if (log) {
    log->Flush();
    board.spi().part().SetCommandSink(nullptr);
  }

  Report report;
  report.Add(result.operation);
  for (auto& section : result.sections) report.Add(std::move(section));
  // The runner chose started_ns and counts_before together, so duration and traffic describe the
  // same stretch; for client operations other than info that leaves out the start-up.
  const uint64_t duration = board.machine().now_ns() - result.started_ns;
  report.Add({"simulated_us", Microseconds(duration), "simulated time " + ReadableDuration(duration) + "\n"});
  // SPI efficiency: what the operation took on the bus beside the least it needs.
  report.Add(SpiTrafficSection(board.spi().part().counts().Since(result.counts_before), duration, result.least));

  // A failure that comes back as an exit code is saved as well, since the part may already be
  // partly erased or programmed. A failure that comes as an exception never gets here.
  if (session.keeps_state() && !KindOf(op.operation).reads_only) {
    const auto written = session.Save();
    report.Add(KeptStateSection(session, written));
  }
  // With a streamed log the report has to close the JSON object that already holds the entries.
  // Without one the whole object is printed at once.
  if (json_log) {
    json_log->Finish(report_out, report);
  } else if (options.json) {
    fmt::print(report_out, "{}\n", report.ToJson().dump(2));
  } else {
    fmt::print(report_out, "{}", report.ToText());
  }
  return result.exit_code;
}

}  // namespace

// The dump's callback keeps this object's address, so a DataWriter must not be moved or copied
// once it is built with hex.
DataWriter::DataWriter(OutputFile& file, bool hex, uint64_t offset) : file_(file) {
  if (hex) dump_.emplace(offset, [this](std::string_view text) { file_.Write(text); });
}

void DataWriter::Add(std::span<const uint8_t> bytes) {
  if (dump_) {
    dump_->Add(bytes);
  } else {
    file_.Write(bytes);
  }
}

// The dump's end has to reach the file before the commit. A caller that skips Finish after a
// failed read leaves the output uncommitted.
void DataWriter::Finish() {
  if (dump_) dump_->Finish();
  file_.Commit();
}

uint64_t ParseNumber(const std::string& text, const char* what) {
  const auto value = ParseSize(text);
  if (!value) throw InputError(fmt::format("{}: expected a number such as 0x1000, 4096 or 64K, got \"{}\"", what, text));
  return *value;
}

// Relies on range holding either nothing or two strings, which expected(2) on the option ensures.
// The capacity is known only once there is a part, so the strings are turned into numbers here and
// not while the command line is parsed.
FlashRange ParseRange(const FlashOptions& options, uint64_t capacity, std::string_view empty_note) {
  if (options.range.empty()) return {0, capacity};
  const uint64_t offset = ParseNumber(options.range[0], "--range ADDR");
  const uint64_t length = ParseNumber(options.range[1], "--range LEN");
  if (length == 0) throw InputError(fmt::format("--range: LEN is 0{}", empty_note));
  // Written as a subtraction so that a huge LEN cannot wrap the sum, and the first test keeps the
  // subtraction from going below zero. With a capacity of 0x1000000 and offset 0xFFF000, 0x1000
  // bytes remain: LEN 0x1000 passes and 0x2000 is refused.
  if (offset >= capacity || length > capacity - offset) {
    throw InputError(fmt::format("--range: 0x{:X} bytes at 0x{:X} run past the part's end at 0x{:X}", length, offset,
                                 capacity));
  }
  return {offset, length};
}

// Only declares the commands. Parsing fills the shared options, the chosen subcommand's callback
// stores a closure in run, and the caller starts the work by calling it. run is captured by
// reference and has to stay alive until parsing is over.
void AddFlashCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<FlashCommandOptions>();
  FlashOptions& op = options->operation;
  CLI::App* flash = app.add_subcommand(
      "flash", "Read, write, verify or erase the board's flash part as a flash programmer does, read or set its write "
               "protection (wp, status), or use it through the loaded image's operations table as a flash client");
  // Exactly one subcommand must be given. That is also why several subcommands can share fields
  // such as op.file and op.address: a single one of them fills them.
  flash->require_subcommand(1, 1);
  AddBoardSourceOptions(*flash, options->source);
  AddStateOptions(*flash, options->state,
                  "Folder of kept state: flash.bin, flash-status.bin, cmos.bin and state.json (the part and board it "
                  "was made with, so later commands need no --board or --part); without it, changes are not kept. "
                  "Commands that only read never change it");
  flash->add_flag("--json", options->json, "One JSON object instead of text");
  flash->add_option("--log", options->logs,
                    "spi: list every SPI command the operation took, as it runs, the part's busy polls one line per wait")
      ->delimiter(',')
      ->check(CLI::IsMember({"spi"}));

  // Ties a subcommand that does work to its operation. The operation is set inside the callback,
  // so it takes effect just for the subcommand that was parsed. fallthrough passes options the
  // subcommand does not know to its parent, so --json may follow it.
  const auto on = [&run, options](CLI::App* sub, FlashOperation operation) {
    sub->fallthrough();
    // The shared pointer is captured by value, here and in run, which keeps the options alive
    // after AddFlashCommand has returned.
    sub->callback([&run, options, operation] {
      options->operation.operation = operation;
      run = [options] { return RunFlash(*options); };
    });
  };
  const auto range = [&op](CLI::App* sub, const char* what) {
    sub->add_option("--range", op.range, fmt::format("{} only LEN bytes at flash offset ADDR", what))
        ->expected(2)
        ->type_name("ADDR LEN");
  };
  const auto out = [&op](CLI::App* sub) {
    sub->add_option("--out", op.out, "Write the bytes to this file; - or none: standard output (the report then goes "
                                     "to standard error)");
    sub->add_flag("--hex", op.hex, "The bytes as hexdump -C shows them, instead of as they are");
  };

  // flashrom's short forms stand for the subcommands: -r FILE, -w FILE, -v FILE, -E.
  CLI::App* read = flash->add_subcommand("read", "Read the whole part (or --range) into FILE, --out or standard output")
                       ->alias("-r");
  range(read, "Read");
  out(read);
  // Fills the same field as --out, so the two exclude each other. out(read) has to come first,
  // because get_option throws when the option does not exist yet.
  read->add_option("FILE", op.out, "The same as --out FILE (flashrom's -r FILE)")->excludes(read->get_option("--out"));
  on(read, FlashOperation::kRead);
  CLI::App* write = flash->add_subcommand(
      "write", "Make the part hold FILE: erase only the blocks that must change, program the pages that differ, verify")
      ->alias("-w");
  write->add_option("FILE", op.file, "The image: the whole part, or with --range the range's bytes (or the whole part's)")
      ->required();
  range(write, "Write");
  on(write, FlashOperation::kWrite);
  CLI::App* verify = flash->add_subcommand("verify", "Compare the part with FILE; the first difference fails it")->alias("-v");
  verify->add_option("FILE", op.file, "The image, as for write")->required();
  range(verify, "Verify");
  on(verify, FlashOperation::kVerify);
  CLI::App* erase = flash->add_subcommand("erase", "Erase the whole part (or --range, in whole erase units)")->alias("-E");
  range(erase, "Erase");
  on(erase, FlashOperation::kErase);
  CLI::App* info = flash->add_subcommand("info", "Run the library start-up and show the part it identified and the windows");
  on(info, FlashOperation::kInfo);

  // Write protection, as flashrom's --wp-status, --wp-disable, --wp-enable with --wp-range, --wp-list.
  CLI::App* wp = flash->add_subcommand(
      "wp", "The part's write protection: what its status register(s) protect, and changes to it, read back");
  wp->require_subcommand(1, 1);
  on(wp->add_subcommand("status", "Decode the protection: the protect bits, the protected range, SRWD/SRP0 and WP# (flashrom --wp-status)"),
     FlashOperation::kWpStatus);
  on(wp->add_subcommand("disable", "Protect nothing: clear the protect bits and SRWD/SRP0, Atmel: global unprotect (flashrom --wp-disable "
                           "--wp-range=0,0)"),
     FlashOperation::kWpDisable);
  CLI::App* wp_enable = wp->add_subcommand(
      "enable", "Protect --range (the whole part without it), or the smallest range the part's protection bits "
                "express that covers it, and set SRWD/SRP0 so that WP# low locks the status register (flashrom "
                "--wp-enable --wp-range=ADDR,LEN)");
  wp_enable->add_option("--range", op.range, "Protect LEN bytes at flash offset ADDR")->expected(2)->type_name("ADDR LEN");
  on(wp_enable, FlashOperation::kWpEnable);
  on(wp->add_subcommand("list", "The ranges the part's protection bits can express, as wp enable gives them (flashrom --wp-list)"),
     FlashOperation::kWpList);
  // The subcommand below passes unknown options up to wp, and wp has to pass them on to flash;
  // without this, --json after \"wp status\" would get no further than wp. The status and client
  // groups need the same.
  wp->fallthrough();
  CLI::App* status = flash->add_subcommand("status", "The status register(s) as raw bytes");
  status->require_subcommand(1, 1);
  on(status->add_subcommand("read", "Read status register 1 and the part's second register"), FlashOperation::kStatusRead);
  CLI::App* status_write = status->add_subcommand(
      "write", "Write SR1 (and SR2, the second register, on parts whose status write takes it) with 0x01, and read "
               "them back");
  // One or two values are accepted here; whether the part takes a second one is not known while
  // parsing.
  status_write->add_option("SR1 [SR2]", op.status, "The register values, such as 0x00")->required()->expected(1, 2);
  on(status_write, FlashOperation::kStatusWrite);
  status->fallthrough();

  CLI::App* client = flash->add_subcommand(
      "client", "Use the part through the operations table that the library's start-up published in gFlashPart");
  client->require_subcommand(1, 1);
  const char* address_help = "A flash offset below the capacity, or a processor address in a flash window";
  CLI::App* client_read = client->add_subcommand("read", "Read LEN bytes with PartRead");
  // Kept as text, because telling an offset from a processor address takes the capacity, which is
  // there only after the library's start-up.
  client_read->add_option("ADDR", op.address, address_help)->required();
  client_read->add_option("LEN", op.length, "Bytes to read")->required();
  out(client_read);
  on(client_read, FlashOperation::kClientRead);
  CLI::App* client_erase = client->add_subcommand("erase", "Erase LEN bytes with PartEraseRange (sector-aligned)");
  client_erase->add_option("ADDR", op.address, address_help)->required();
  client_erase->add_option("LEN", op.length, "Bytes to erase")->required();
  on(client_erase, FlashOperation::kClientErase);
  CLI::App* client_program = client->add_subcommand("program", "Program FILE's bytes with PartProgram, piece by piece");
  client_program->add_option("ADDR", op.address, address_help)->required();
  client_program->add_option("FILE", op.file, "The bytes to program")->required();
  on(client_program, FlashOperation::kClientProgram);
  client->fallthrough();
}

}  // namespace lvdsdxe::tool
