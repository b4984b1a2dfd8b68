// A board to work on: built from a board file (or the default board) and, with a state folder,
// started from the state the last run left there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/Board.h"
#include "tools/KeptState.h"

namespace lvdsdxe::tool {

class BoardSession {
 public:
  // An empty board_file means the default board, an empty state_dir no kept state. Throws
  // InputError, naming the file and the field, for a bad board file or kept state.
  BoardSession(const std::string& board_file, const std::string& state_dir);

  sim::Board& board() { return *board_; }
  const std::string& source() const { return source_; }  // the board file, or "the default board"
  bool keeps_state() const { return state_.has_value(); }
  const std::optional<KeptState>& state() const { return state_; }
  // The kept files that were read.
  std::vector<std::string> loaded() const;

  // Writes the board's state back to the folder; returns the files written (only those that
  // changed).
  std::vector<std::string> Save();

 private:
  std::string source_;
  std::unique_ptr<sim::Board> board_;
  std::optional<KeptState> state_;
  KeptFiles loaded_;
};

}  // namespace lvdsdxe::tool
