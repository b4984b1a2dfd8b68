// A kept state is one unit and one writer's: commands that change it take turns, it knows the
// part and the board it was made with, and a killed writer's temporary files go at the next start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "tests/support/ToolProcess.h"
#include "tools/common/StateLock.h"

namespace lvdsdxe {
namespace {

using testing::ReadText;
using testing::ToolRun;

class ToolState : public testing::ToolTest {
 protected:
  std::string State() const { return (dir_ / "state").string(); }
  std::string File(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  std::vector<std::string> Flash(std::vector<std::string> args) const {
    args.insert(args.begin(), {"flash", "--state", State()});
    return args;
  }
};

// The state folder locked as the tool locks it, by this process.
class HeldLock {
 public:
  HeldLock(const std::string& folder, int how) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(flock(fd_, how | LOCK_NB), 0);
  }
  ~HeldLock() { close(fd_); }

 private:
  int fd_;
};

TEST_F(ToolState, WritersAtOnceTakeTurnsAndLoseNoUpdate) {
  ASSERT_EQ(Run(Flash({"erase"})).exit_code, 0);
  constexpr int kWriters = 4;
  std::mt19937 random(7);
  std::vector<std::string> patches;
  std::vector<testing::ToolTest::Started> started;
  for (int i = 0; i < kWriters; ++i) {
    std::string patch(16, '\0');
    for (char& c : patch) c = static_cast<char>(random());
    patches.push_back(patch);
    const std::string file = File("patch" + std::to_string(i) + ".bin", patch);
    started.push_back(Start(Flash({"write", file, "--range", std::to_string(0x10000 * (i + 1)), "16"})));
  }
  for (const auto& run : started) {
    const ToolRun done = Wait(run);
    EXPECT_EQ(done.exit_code, 0) << done.err;
  }
  const std::string flash = ReadText(dir_ / "state" / "flash.bin");
  for (int i = 0; i < kWriters; ++i) EXPECT_EQ(flash.substr(0x10000 * (i + 1), 16), patches[i]) << "writer " << i;
}

TEST_F(ToolState, AWriterWaitsABoundedTimeThenNamesTheHolder) {
  ASSERT_EQ(Run(Flash({"erase"})).exit_code, 0);
  const std::string flash = ReadText(dir_ / "state" / "flash.bin");
  const std::string self = std::to_string(getpid());
  for (const int held : {LOCK_EX, LOCK_SH}) {
    const HeldLock lock(State(), held);
    const ToolRun writer = Run(Flash({"--lock-wait", "0.2", "erase", "--range", "0", "0x1000"}));
    EXPECT_EQ(writer.exit_code, 3);
    EXPECT_NE(writer.err.find("is in use by pid " + self + " ("), std::string::npos) << writer.err;
    EXPECT_NE(writer.err.find("waited 0.2 s"), std::string::npos) << writer.err;
    // Readers share the lock with readers only.
    const ToolRun reader = Run(Flash({"--lock-wait", "0.2", "read", "--range", "0", "16", "--out", "-"}));
    EXPECT_EQ(reader.exit_code, held == LOCK_SH ? 0 : 3) << reader.err;
  }
  EXPECT_EQ(ReadText(dir_ / "state" / "flash.bin"), flash);
}

TEST_F(ToolState, TheStateKnowsItsPartAndBoardAndRefusesOthers) {
  const std::string locked = Board("locked.json", R"({"flash": {"part": "Macronix MX25L12835F", "power_up_status": "0x3C"}})");
  ASSERT_EQ(Run(Flash({"--board", locked, "erase", "--range", "0", "0x1000"})).exit_code, 1) << "protected";
  // Later commands need no --board: the state's own board, its protection kept too.
  const ToolRun info = Run(Flash({"--json", "read", "--range", "0", "16", "--out", (dir_ / "r.bin").string()}));
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_EQ(info.Json()["part"]["name"], "Macronix MX25L12835F");
  const ToolRun boot = Run({"boot", "--json", "--state", State()});
  EXPECT_EQ(boot.Json()["flash"]["jedec_id"], "C22018") << boot.err;
  const std::string same = Board("same.json", ReadText(locked) + "\n");
  EXPECT_EQ(Run(Flash({"--board", same, "info"})).exit_code, 0) << "the same board, written otherwise";

  struct Mismatch {
    std::vector<std::string> source;
    std::string difference;
  };
  const std::string other_status = Board("other.json", R"({"flash": {"part": "Macronix MX25L12835F"}})");
  for (const Mismatch& m : std::vector<Mismatch>{
           {{"--part", "Winbond W25Q128JV"},
            "lvdsdxe: --state " + State() + ": made with part \"Macronix MX25L12835F\" (C22018, 16 MiB); here part "
            "\"Winbond W25Q128JV\" (EF4018, 16 MiB); leave out --board, --part and --jedec-id to use the state's own "
            "board, or give another --state\n"},
           {{"--jedec-id", "EF4018"}, "here part \"Winbond W25Q128JV\""},
           {{"--board", other_status}, "flash.power_up_status: \"0x3C\" in the state's board, null here"}}) {
    for (const char* command : {"read", "erase"}) {
      std::vector<std::string> args = m.source;
      args.push_back(command);
      if (std::string(command) == "read") args.insert(args.end(), {"--out", (dir_ / "r.bin").string()});
      const ToolRun run = Run(Flash(args));
      EXPECT_EQ(run.exit_code, 2) << command;
      EXPECT_NE(run.err.find(m.difference), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(ReadText(dir_ / "state" / "flash-status.bin"), std::string("\x3C\x00", 2));
}

TEST_F(ToolState, ARecordThatIsNotOneIsRefusedAndLeftAsItIs) {
  ASSERT_EQ(Run(Flash({"erase", "--range", "0", "4K"})).exit_code, 0);
  const auto record_path = dir_ / "state" / "state.json";
  auto edited = nlohmann::json::parse(ReadText(record_path));
  edited["board"]["description"]["flash"]["power_up_status"] = "0x00";
  struct Case {
    std::string record;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{{"nope", "state.json: not valid JSON"},
                                         {R"({"lvdsdxe_state": "1"})", "state.json\": not a kept state's record: type must be number"},
                                         {R"({"lvdsdxe_state": 2})", "not a kept state's record of format 1"},
                                         {edited.dump(), "the board's digest does not match its description"}}) {
    std::ofstream(record_path, std::ios::trunc) << c.record;
    const ToolRun run = Run(Flash({"erase", "--range", "0", "4K"}));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(record_path), c.record);
  }
}

TEST_F(ToolState, AKilledWritersTemporaryFilesGoAtTheNextWriter) {
  ASSERT_EQ(Run(Flash({"erase"})).exit_code, 0);
  const auto stale = dir_ / "state" / "flash.bin.q7Zk2A";
  const std::vector<std::string> stale_names = {"cmos.bin.Zk2Aq7", "flash-status.bin.2Aq7Zk", "flash.bin.q7Zk2A",
                                                "state.json.7Zk2Aq"};
  for (const auto& name : stale_names) std::ofstream(dir_ / "state" / name) << "left by a killed writer";
  const std::vector<std::filesystem::path> others = {dir_ / "state" / "flash.bin.bak", dir_ / "state" / "notes.txt"};
  for (const auto& path : others) std::ofstream(path) << "the user's";

  EXPECT_EQ(Run(Flash({"read", "--range", "0", "16", "--out", (dir_ / "r.bin").string()})).exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(stale)) << "a reader changes nothing";
  const ToolRun writer = Run(Flash({"--json", "erase", "--range", "0", "0x1000"}));
  ASSERT_EQ(writer.exit_code, 0) << writer.err;
  EXPECT_EQ(writer.Json()["state"]["removed"], nlohmann::json(stale_names)) << "each once, by name";
  for (const auto& name : stale_names) EXPECT_FALSE(std::filesystem::exists(dir_ / "state" / name)) << name;
  for (const auto& path : others) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// How many of this process's descriptors are open on `folder`.
int OpenOn(const std::filesystem::path& folder) {
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    count += std::filesystem::read_symlink(fd.path(), error) == folder;
  }
  return count;
}

// A reader that waits for a writer who then removes the folder (a writer whose folder stayed
// empty) holds nothing, and at its end closes no descriptor it has given back.
TEST_F(ToolState, AReaderWhoseFolderWentWhileItWaitedHoldsNothing) {
  const std::filesystem::path folder = dir_ / "gone";
  std::filesystem::create_directory(folder);
  const int writer = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
  std::optional<tool::StateLock> reader;
  std::thread waiting([&] { reader.emplace(folder, tool::StateAccess::kRead, std::chrono::seconds(20)); });
  while (OpenOn(folder) < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::filesystem::remove(folder);
  flock(writer, LOCK_UN);
  waiting.join();
  EXPECT_FALSE(reader->holds());
  const int later = open("/dev/null", O_RDONLY);  // takes the lowest free number, the one the reader gave back
  reader.reset();
  EXPECT_NE(fcntl(later, F_GETFD), -1) << "the reader closed a descriptor that is no longer its own";
  close(later);
  close(writer);
}

}  // namespace
}  // namespace lvdsdxe
