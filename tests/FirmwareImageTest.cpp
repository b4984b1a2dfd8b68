// Loading firmware images one after another: the module stays mapped, and every image starts
// from its load image, whatever the image before it changed.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"
#include "core/TscTimer.h"
#include "tests/support/SpiBoard.h"

namespace lvdsdxe {
namespace {

// What a Cypress 25FS-S identification leaves behind: a changed template, a name, a descriptor.
sim::SpiSubsystemConfig Cypress() { return {.jedec_id = {0x01, 0x02, 0x20}}; }

TEST(FirmwareImage, StartsFromTheLoadValuesInTheSameModule) {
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

  // The fresh image runs on the new board: an unknown part leaves everything as loaded.
  board.Start();
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFlashPart), nullptr);
  EXPECT_EQ(d.Part.Name, nullptr);
}

TEST(FirmwareImage, AnImageOfAnotherFileUnmapsTheModuleBefore) {
  const std::filesystem::path copy = testing::TempDir() + "lvdsdxe_image_copy.so";
  std::filesystem::copy_file(sim::FirmwareImage::DefaultPath(), copy, std::filesystem::copy_options::overwrite_existing);
  sim::Machine machine;
  {
    sim::FirmwareImage image(machine);
    *IMAGE_SYMBOL(image, gTscFrequency) = 42;
  }
  {
    sim::FirmwareImage image(machine, copy);
    void* first = dlopen(sim::FirmwareImage::DefaultPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(first, nullptr) << "the first module is still mapped";
    if (first != nullptr) dlclose(first);
    EXPECT_EQ(*IMAGE_SYMBOL(image, gTscFrequency), 0u);
  }
  sim::FirmwareImage image(machine);  // and back, for the tests after this one
  std::filesystem::remove(copy);
}

}  // namespace
}  // namespace lvdsdxe
