// lvdsdxe board: the default board, or the whole board a file describes, as a board file; and
// the list of every field.
#include <fmt/format.h>

#include "tools/board/BoardFile.h"
#include "tools/common/Commands.h"

namespace lvdsdxe::tool {

void AddBoardCommand(CLI::App& app, CommandRun& run) {
  struct Options {
    std::string file;
    bool defaults = false;
    bool fields = false;
  };
  // Shared with the stored lambda, because the options are filled during parsing and read when
  // `run` is called, both after this function has returned.
  auto options = std::make_shared<Options>();
  CLI::App* board = app.add_subcommand(
      "board", "Print the default board as a board file (a start for your own), or the whole board a file describes");
  auto* defaults = board->add_flag("--default", options->defaults, "Print the default board (the typical boot); the same as no FILE");
  auto* file = board->add_option("FILE", options->file, "Check a board file and print the whole board it describes");
  auto* fields = board->add_flag("--fields", options->fields, "List every field of a board file with its meaning");
  file->excludes(defaults);
  // With the rule above, at most one of the three can be given, so the order of the tests in the
  // lambda settles no conflict.
  fields->excludes(defaults)->excludes(file);
  board->callback([options, &run] {
    run = [options] {
      if (options->fields) {
        for (const auto& field : BoardSchema().fields) {
          fmt::print("{:<36} {}\n", field.path, field.doc);
        }
        return 0;
      }
      // A file goes through the schema's reader and is written back from the resulting
      // description, so the output has the same form as the default board rather than the file's
      // own layout.
      const Json json =
          options->file.empty() ? DefaultBoardJson() : BoardSchema().Write(ReadBoardFile(options->file));
      fmt::print("{}\n", json.dump(2));
      return 0;
    };
  });
}

}  // namespace lvdsdxe::tool
