// Runs the lvdsdxe program as a process, as a user would, and collects what it printed and its
// exit code. Board files and state folders live in a fresh temporary folder per fixture.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

extern char** environ;

namespace lvdsdxe::testing {

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;

  nlohmann::json Json() const { return nlohmann::json::parse(out); }
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lvdsdxe-tool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A run started and not yet waited for; several may run at once.
  struct Started {
    pid_t pid = 0;
    std::string out_path;
    std::string err_path;
  };

  Started Start(std::vector<std::string> args) const {
    args.insert(args.begin(), LVDSDXE_TOOL_PATH);
    return StartProgram(std::move(args), -1);
  }

  // Runs argv[0]; standard output goes to `terminal` when it is not -1, else to a file.
  Started StartProgram(std::vector<std::string> args, int terminal) const {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Started started;
    const std::string stem = (dir_ / ".run").string() + std::to_string(next_run_++);
    started.out_path = stem + ".out";
    started.err_path = stem + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (terminal >= 0) {
      posix_spawn_file_actions_adddup2(&actions, terminal, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, started.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, started.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) started.pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return started;
  }

  ToolRun Wait(const Started& started) const {
    ToolRun run;
    if (started.pid != 0) {
      int status = 0;
      waitpid(started.pid, &status, 0);
      run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.out = ReadText(started.out_path);
    run.err = ReadText(started.err_path);
    std::filesystem::remove(started.out_path);
    std::filesystem::remove(started.err_path);
    return run;
  }

  ToolRun Run(std::vector<std::string> args) const { return Wait(Start(std::move(args))); }

  // A bash script run as a user types it, with the tool as "$T" (for pipes, "-" and process
  // substitution).
  ToolRun RunShell(const std::string& script) const {
    const std::string with_tool = std::string("T=") + LVDSDXE_TOOL_PATH + "; cd " + dir_.string() + " && " + script;
    return Wait(StartProgram({"/bin/bash", "-c", with_tool}, -1));
  }

  // A run whose standard output is a terminal; `out` is what reached the terminal.
  ToolRun RunOnTerminal(std::vector<std::string> args) const {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    args.insert(args.begin(), LVDSDXE_TOOL_PATH);
    ToolRun run = Wait(StartProgram(std::move(args), terminal));
    close(terminal);
    fcntl(master, F_SETFL, O_NONBLOCK);
    run.out.clear();
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
    close(master);
    return run;
  }

  // Writes a board file into the fixture's folder and returns its path.
  std::string Board(const std::string& name, const std::string& json) const {
    const auto path = dir_ / name;
    std::ofstream(path) << json;
    return path.string();
  }

  std::filesystem::path dir_;
  mutable int next_run_ = 0;
};

}  // namespace lvdsdxe::testing
