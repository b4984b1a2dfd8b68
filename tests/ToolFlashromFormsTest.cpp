// flashrom's short forms do what the subcommands do: -r FILE, -w FILE, -v FILE, -E, -c NAME.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/ToolProcess.h"

namespace lvdsdxe {
namespace {

using testing::ReadText;
using testing::ToolRun;

class ToolFlashromForms : public testing::ToolTest {};

TEST_F(ToolFlashromForms, ShortFormsReadWriteVerifyAndErase) {
  const std::string state = (dir_ / "state").string();
  std::string image(32 << 20, '\0');
  // The first byte of each 4 KiB block holds the low 8 bits of its block number, so a neighbouring
  // block read by mistake shows. The marks repeat every 1 MiB: block 0x101 is marked 1 again.
  for (size_t i = 0; i < image.size(); i += 4096) image[i] = static_cast<char>(i >> 12);
  std::ofstream(dir_ / "image.bin", std::ios::binary) << image;
  const std::string file = (dir_ / "image.bin").string();
  const std::string out = (dir_ / "out.bin").string();
  struct Step {
    std::vector<std::string> args;
    int exit_code;
  };
  // The steps share one state directory and must run in this order. The erase sets the first 4 KiB
  // to 0xFF where the image holds zeros, so the second verify has to fail with 1.
  for (const Step& step : std::vector<Step>{{{"-c", "w25q256jv", "-w", file}, 0},
                                            {{"-r", out}, 0},
                                            {{"-v", file}, 0},
                                            {{"-E", "--range", "0", "4K"}, 0},
                                            {{"-v", file}, 1}}) {
    std::vector<std::string> args = {"flash", "--state", state};
    args.insert(args.end(), step.args.begin(), step.args.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, step.exit_code) << step.args.front() << ": " << run.err;
  }
  // The read ran before the erase, so out still holds the whole image.
  EXPECT_TRUE(ReadText(out) == image);
  EXPECT_EQ(ReadText(dir_ / "state" / "flash.bin").substr(0, 4096), std::string(4096, '\xFF'));
}

}  // namespace
}  // namespace lvdsdxe
