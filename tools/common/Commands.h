// The subcommands of lvdsdxe. Each adds itself to the application; when the command line
// selects it, it sets `run` to the work to do, which returns the exit code.
#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

namespace lvdsdxe::tool {

using CommandRun = std::function<int()>;

struct BoardSource;
// --board FILE, or --part NAME or --jedec-id ID on the default board.
void AddBoardSourceOptions(CLI::App& command, BoardSource& source);
struct StateOptions;
// --state DIR (described by `help`) and --lock-wait SECONDS.
void AddStateOptions(CLI::App& command, StateOptions& state, const std::string& help);

void AddBootCommand(CLI::App& app, CommandRun& run);
void AddBoardCommand(CLI::App& app, CommandRun& run);
void AddFlashCommand(CLI::App& app, CommandRun& run);
void AddCmosCommand(CLI::App& app, CommandRun& run);
void AddPartsCommand(CLI::App& app, CommandRun& run);

// Every command, in the order the help lists them.
inline void AddCommands(CLI::App& app, CommandRun& run) {
  AddBootCommand(app, run);
  AddBoardCommand(app, run);
  AddFlashCommand(app, run);
  AddCmosCommand(app, run);
  AddPartsCommand(app, run);
}

}  // namespace lvdsdxe::tool
