// lvdsdxe boot: one boot of a fresh driver image on a board, and its report.
#include <fmt/format.h>

#include "tools/common/BoardSession.h"
#include "tools/boot/BootReport.h"
#include "tools/common/Commands.h"
#include "tools/common/Files.h"
#include "tools/common/InputError.h"
#include "tools/boot/Timeline.h"

namespace lvdsdxe::tool {
namespace {

struct BootOptions {
  BoardSource source;
  StateOptions state;
  bool json = false;
  std::vector<std::string> logs;
  std::string timeline;
};

LogSelection SelectLogs(const std::vector<std::string>& names) {
  LogSelection logs;
  for (const auto& name : names) {
    if (name == "spi") logs.spi = true;
    if (name == "cmos") logs.cmos = true;
    if (name == "uefi") logs.uefi = true;
  }
  return logs;
}

int Boot(const BootOptions& options) {
  std::optional<OutputFile> timeline;  // checked before the boot, written after it
  if (!options.timeline.empty()) timeline.emplace(options.timeline, "--timeline");
  // A timeline on standard output sends the report to standard error, as a read's bytes do; under
  // --json the report is standard output.
  if (timeline && timeline->is_stdout() && options.json) {
    throw InputError("--json: the report is standard output, so the timeline needs a file of its own");
  }
  std::FILE* report_out = timeline && timeline->is_stdout() ? stderr : stdout;
  BoardSession session(options.source, options.state, StateAccess::kWrite);
  sim::Board& board = session.board();
  const BeforeBoot before = BeforeBoot::Take(board);
  const sim::BootResult result = board.Boot();
  Report report = BuildBootReport(board, result, before, SelectLogs(options.logs));

  if (timeline) {
    timeline->Write(BootTimelineSvg(result));
    timeline->Commit();
    report.Add({"timeline", options.timeline, fmt::format("timeline       {}\n", options.timeline)});
  }
  if (session.keeps_state()) report.Add(KeptStateSection(session, session.Save()));

  if (options.json) {
    fmt::print(report_out, "{}\n", report.ToJson().dump(2));
  } else {
    fmt::print(report_out, "LvdsDxe on {}\n{}", session.source(), report.ToText());
  }
  return BootExitCode(result);
}

}  // namespace

void AddBootCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<BootOptions>();
  CLI::App* boot = app.add_subcommand("boot", "Load a fresh driver image onto the board, call its entry point, and report");
  AddBoardSourceOptions(*boot, options->source);
  AddStateOptions(*boot, options->state,
                  "Folder of kept state: flash.bin, flash-status.bin and cmos.bin are read when present and written "
                  "back after the boot; state.json keeps the part and board it was made with, so later commands need "
                  "no --board or --part");
  boot->add_flag("--json", options->json, "One JSON object instead of text");
  boot->add_option("--log", options->logs, "Also list, in order: spi (commands), cmos (accesses), uefi (service calls)")
      ->delimiter(',')
      ->check(CLI::IsMember({"spi", "cmos", "uefi"}));
  boot->add_option("--timeline", options->timeline,
                   "Draw the boot against simulated time into this SVG file (-: standard output; the report then goes "
                   "to standard error)");
  boot->callback([options, &run] { run = [options] { return Boot(*options); }; });
}

}  // namespace lvdsdxe::tool
