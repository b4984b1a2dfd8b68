// Restarting a firmware image that stays open: every restart starts from the load image, as a
// fresh open does, whatever the previous run changed.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"
#include "core/TscTimer.h"
#include "tests/support/SpiBoard.h"

namespace lvdsdxe {
namespace {

class ImageRestart : public testing::Test {
 protected:
  void SetUp() override { sim::FirmwareImage::SetLoading(sim::ImageLoading::kRestart); }
  void TearDown() override { sim::FirmwareImage::SetLoading(sim::ImageLoading::kFreshOpen); }
};

// What a Cypress 25FS-S identification leaves behind: a changed template, a name, a descriptor.
sim::SpiSubsystemConfig Cypress() { return {.jedec_id = {0x01, 0x02, 0x20}}; }

TEST_F(ImageRestart, StartsFromTheLoadValuesInTheSameModule) {
  const SpiCommandSet* first_template;
  SpiCommandSet template_at_load;
  {
    test::SpiBoard board(Cypress());
    first_template = IMAGE_SYMBOL(board.image, gJedecCommandSet);
    template_at_load = *first_template;
    board.Start();
    *IMAGE_SYMBOL(board.image, gTscFrequency) = 42;
    ASSERT_STREQ(*IMAGE_SYMBOL(board.image, gFlashPartName), "Cypress 25FS-S Series");
    ASSERT_NE(std::memcmp(first_template, &template_at_load, sizeof template_at_load), 0);
  }

  test::SpiBoard board(sim::SpiSubsystemConfig{.jedec_id = {0x12, 0x34, 0x16}});
  auto& image = board.image;
  EXPECT_EQ(IMAGE_SYMBOL(image, gJedecCommandSet), first_template) << "the module stayed open";
  EXPECT_EQ(std::memcmp(first_template, &template_at_load, sizeof template_at_load), 0);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gTscFrequency), 0u);
  EXPECT_EQ(std::string(*IMAGE_SYMBOL(image, gFlashPartName), 48), std::string(48, '\0'));
  const FlashPartDescriptor& d = *IMAGE_SYMBOL(image, gFlashPartDescriptor);
  EXPECT_EQ(d.Capacity, 0x2000000u);
  EXPECT_EQ(d.JedecId, 0u);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFlashPart), nullptr);

  // The restarted image runs on the new board: an unknown part leaves everything as loaded.
  board.Start();
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFlashPart), nullptr);
  EXPECT_EQ(d.Part.Name, nullptr);
}

TEST_F(ImageRestart, GoingBackToFreshOpensClosesTheKeptModule) {
  const void* kept;
  {
    sim::Machine machine;
    sim::FirmwareImage image(machine);
    kept = IMAGE_SYMBOL(image, gTscFrequency);
    EXPECT_THROW(sim::FirmwareImage::SetLoading(sim::ImageLoading::kFreshOpen), std::logic_error);
  }
  sim::FirmwareImage::SetLoading(sim::ImageLoading::kFreshOpen);
  Dl_info info{};
  EXPECT_EQ(dladdr(kept, &info), 0) << "the module is no longer mapped";
}

}  // namespace
}  // namespace lvdsdxe
