// A board to work on: built from a board file (or the default board, or the default board with
// another part in the socket) and, with a state folder, started from the state the last run
// left there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/Board.h"
#include "tools/common/KeptState.h"

namespace lvdsdxe::tool {

// Where the board comes from: a board file, or the default board with a catalogue part chosen
// by name or by JEDEC id (as the part sends it, "EF4018"); all empty: the default board.
struct BoardSource {
  std::string board_file;
  std::string part;
  std::string jedec_id;
};

class BoardSession {
 public:
  // An empty state_dir means no kept state. Throws InputError, naming the file and the field,
  // for a bad board file, part or kept state.
  BoardSession(const BoardSource& source, const std::string& state_dir);

  sim::Board& board() { return *board_; }
  const std::string& source() const { return source_; }  // what the board was built from, in words
  bool keeps_state() const { return state_.has_value(); }
  const std::optional<KeptState>& state() const { return state_; }
  // The kept files that were read.
  const std::vector<std::string>& loaded() const { return loaded_; }

  // Writes the board's state back to the folder; returns the files written (only those that
  // changed).
  std::vector<std::string> Save();

 private:
  std::vector<KeptFile> KeptFiles(std::vector<uint8_t>& status, std::vector<uint8_t>& cmos);

  std::string source_;
  std::unique_ptr<sim::Board> board_;
  std::optional<KeptState> state_;
  std::vector<std::string> loaded_;
};

}  // namespace lvdsdxe::tool
