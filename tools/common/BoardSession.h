// A board to work on: built from a board file (or the default board, or the default board with
// another part in the socket) and, with a state folder, started from the state the last run
// left there. A state is one unit: the session holds its lock from before it reads the state
// until it ends, and a state that knows its board (state.json) needs no board source and
// refuses another.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/Board.h"
#include "tools/common/KeptState.h"
#include "tools/common/Report.h"
#include "tools/common/Schema.h"
#include "tools/common/StateLock.h"
#include "tools/common/StateRecord.h"

namespace lvdsdxe::tool {

// Where the board comes from: a board file, or the default board with a catalogue part chosen
// by name or by JEDEC id (as the part sends it, "EF4018"); all empty: the kept state's board,
// else the default board.
struct BoardSource {
  std::string board_file;
  std::string part;
  std::string jedec_id;

  bool given() const { return !board_file.empty() || !part.empty() || !jedec_id.empty(); }
};

// --state DIR and how long to wait for it.
struct StateOptions {
  std::string folder;  // empty: no kept state
  double lock_wait_s = 30;
};

class BoardSession {
 public:
  // Throws InputError, naming the file and the field, for a bad board file, part or kept
  // state, and for a board source that is not the one the state was made with; IoError when
  // another command holds the state past the wait.
  BoardSession(const BoardSource& source, const StateOptions& state, StateAccess access);

  sim::Board& board() { return *board_; }
  const std::string& source() const { return source_; }  // what the board was built from, in words
  bool keeps_state() const { return state_.has_value(); }
  const std::optional<KeptState>& state() const { return state_; }
  // The kept files that were read.
  const std::vector<std::string>& loaded() const { return loaded_; }
  // The temporary files of a killed writer that this session removed.
  const std::vector<std::string>& removed() const { return removed_; }

  // Writes the board's state back to the folder, with the state's record when it had none;
  // returns the files written (only those that changed).
  std::vector<std::string> Save();

 private:
  std::vector<KeptFile> KeptFiles(std::vector<uint8_t>& status, std::vector<uint8_t>& cmos);
  void CheckAgainst(const StateRecord& record, bool source_given) const;

  std::string source_;
  std::optional<StateLock> lock_;
  std::optional<StateRecord> record_;  // as read; written when the state had none
  StateRecord made_;                   // what this session's board is, as a record
  std::unique_ptr<sim::Board> board_;
  std::optional<KeptState> state_;
  std::vector<std::string> loaded_;
  std::vector<std::string> removed_;
};

// The report's "state" section: the folder, the files read, written and removed.
ReportSection KeptStateSection(const BoardSession& session, const std::vector<std::string>& written);

}  // namespace lvdsdxe::tool
