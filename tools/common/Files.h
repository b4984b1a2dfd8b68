// The tools' files: inputs read whole after checking what they are, and outputs that never
// replace what a user would not expect replaced. An output to a regular file (or a new one) is
// written to a temporary file beside it and renamed over it, so a reader sees the old or the
// new contents, never a part; a symlink is written through to its target. Standard output
// ("-"), FIFOs, devices and whatever lies under /dev or /proc are written into. A temporary file
// is unnamed (O_TMPFILE) until its commit where the file system allows, so even a killed tool
// leaves none; named ones are removed when the tool is interrupted (SIGINT, SIGTERM, SIGHUP).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lvdsdxe::tool {

// The bytes of an input of at most `limit` bytes: a regular file, a pipe, FIFO or socket
// (/dev/fd/N, as a process substitution names one), or "-", standard input (once per run, and
// not a terminal). An InputError naming the input when it is something else (a folder, a
// device), larger, or cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path, uint64_t limit);
std::string ReadFileText(const std::filesystem::path& path, uint64_t limit);
// A kept file, which must be a regular file, into `out`, whose size it must have exactly.
void ReadFileInto(const std::filesystem::path& path, std::span<uint8_t> out);

// Removes the temporary files of outputs not yet committed when the process gets SIGINT,
// SIGTERM or SIGHUP, then ends it as the signal would. Installed once, by main.
void RemoveTemporaryFilesOnInterrupt();

class OutputFile {
 public:
  // Checks the target and opens what will be written: "-" is standard output. An InputError
  // naming the target for a folder, a read-only file, or a missing folder; nothing is created
  // then. `what` names the option in messages ("--out").
  OutputFile(const std::string& target, std::string_view what);
  ~OutputFile();  // an output not committed is removed; the target stays as it was
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Streams bytes out; an IoError naming the target when they cannot be written.
  void Write(std::span<const uint8_t> bytes);
  void Write(std::string_view text);
  // Makes the written bytes the target's contents.
  void Commit();
  // Commits several outputs as one: the renames run with the interrupting signals held, so an
  // interrupt leaves all targets old or all new.
  static void CommitTogether(std::span<OutputFile* const> outputs);

  bool is_stdout() const { return fd_ == 1; }
  const std::string& target() const { return target_; }

 private:
  void Finish();  // syncs (and closes) the temporary file
  void Name();
  void Rename();

  std::string target_;     // as the user named it
  std::string replaced_;   // the regular file the rename replaces; empty when written into
  std::string temporary_;  // beside replaced_; for an unnamed file, only once it is named
  bool unnamed_ = false;   // an O_TMPFILE file, which a killed process leaves nowhere
  int fd_ = -1;
  bool committed_ = false;
};

// A whole output at once: opened, written and committed.
void WriteOutput(const std::string& target, std::string_view what, std::span<const uint8_t> bytes);
void WriteOutput(const std::string& target, std::string_view what, std::string_view text);

}  // namespace lvdsdxe::tool
