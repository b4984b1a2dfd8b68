// Identification of the flash part on any answers to 0x9F and 0x90, through the SPI flash
// library's start-up on the simulated controller: every outcome must be what the part tables
// say (tests/support/ExpectedIdentification), reached with at most the three identification
// commands, in bounded virtual time and without a machine fault.
//
// Input: a mode byte (bit 0: the part answers 0x9F, bit 1: it answers 0x90), then the three
// bytes of the 0x9F answer and the two of the 0x90 answer.
#include <string>
#include <vector>

#include "tests/support/ExpectedIdentification.h"
#include "fuzz/FuzzTarget.h"
#include "tests/support/IdentificationBoard.h"
#include "sim/MachineFault.h"

namespace lvdsdxe::fuzz {

using test::ExpectedIdentification;
using test::IdentificationBoard;
using test::IdentificationMismatch;

namespace {

// The start-up's waits are bounded; a second of virtual time is far beyond all of them.
constexpr uint64_t kVirtualTimeLimitNs = 1'000'000'000;

IdentificationBoard* gBoard = nullptr;

// The three bytes a part drives for an identification command: its answer repeated, or all
// ones when it does not know the command.
uint32_t Received(const std::vector<uint8_t>& answer) {
  uint32_t value = 0;
  for (size_t i = 0; i < 3; ++i) value |= uint32_t{answer.empty() ? uint8_t{0xFF} : answer[i % answer.size()]} << (8 * i);
  return value;
}

}  // namespace
}  // namespace lvdsdxe::fuzz

using namespace lvdsdxe;
using namespace lvdsdxe::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gBoard = new IdentificationBoard();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(data, size);
  const uint8_t mode = input.Take<uint8_t>();
  std::vector<uint8_t> id9f(3), id90(2);
  for (uint8_t& b : id9f) b = input.Take<uint8_t>();
  for (uint8_t& b : id90) b = input.Take<uint8_t>();
  if ((mode & 1) == 0) id9f.clear();
  if ((mode & 2) == 0) id90.clear();
  const auto expected = ExpectedIdentification(Received(id9f), Received(id90));

  try {
    const sim::FirmwareImage& image = gBoard->Identify(id9f, id90);
    const std::string mismatch = IdentificationMismatch(image, expected);
    FUZZ_CHECK(mismatch.empty(), "answers %06x and %06x: %s", Received(id9f), Received(id90), mismatch.c_str());
  } catch (const sim::MachineFault& fault) {
    FUZZ_CHECK(false, "machine fault: %s", fault.what());
  }
  FUZZ_CHECK(gBoard->last_run_ns() < kVirtualTimeLimitNs, "start-up took %llu ns",
             static_cast<unsigned long long>(gBoard->last_run_ns()));
  const auto& sent = gBoard->last_run_commands().by_opcode;
  const uint64_t id_commands = sent[0x9F] + sent[0x90];
  FUZZ_CHECK(id_commands <= 3, "%llu identification commands", static_cast<unsigned long long>(id_commands));
  return 0;
}
