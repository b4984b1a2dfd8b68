// The chipset's flash windows: ROM2 below 4 GiB (range from the LPC bridge) and ROM3, 64 MiB
// anywhere in 40 bits (base from the SPI controller). Both are made of 16 MiB segments, and the
// decoder picks the flash segment each window segment shows. The windows are read-only memory
// views onto the part's own bytes, so they are coherent with every change of the contents.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "sim/spi/FlashStorage.h"

namespace lvdsdxe::sim {

class Machine;

// The board state the decoder works from.
struct FlashDecoderInputs {
  uint32_t cpu_signature;  // CPUID leaf 1 EAX
  uint16_t rom2_start;     // LPC bridge 0x6C: window start in 64 KiB units
  uint16_t rom2_end;       // LPC bridge 0x6E: last 64 KiB unit of the window
  uint32_t spi_30;         // SPI controller registers
  uint32_t spi_50;
  uint32_t spi_5c;
  uint32_t spi_60;
  uint32_t spi_64;
};

class FlashDecoder {
 public:
  static constexpr uint64_t kSegment = 1 << 24;
  static constexpr uint64_t kRom3Size = 64 << 20;
  // A ROM2 range wider than this is taken as misprogrammed and decodes nothing.
  static constexpr uint64_t kMaxRom2Size = 256 << 20;

  explicit FlashDecoder(const FlashDecoderInputs& inputs);

  uint64_t rom2_base() const { return rom2_base_; }
  uint64_t rom2_size() const { return rom2_size_; }  // 0: no ROM2 window
  // 64 MiB flash addressing: present on family 17h from model 30h on and on later families,
  // when SPI register 0x50 bit 0 allows it. It brings the ROM3 window and ROM2 segment mapping.
  bool rom3_present() const { return rom3_present_; }
  uint64_t rom3_base() const { return rom3_base_; }

  // The address in the controller's flash address space (before the part wraps it to its own
  // size) that a processor address shows, or nothing when no window covers it.
  std::optional<uint64_t> FlashAddress(uint64_t cpu_address) const;

 private:
  uint64_t rom2_base_ = 0;
  uint64_t rom2_size_ = 0;
  bool rom3_present_ = false;
  uint64_t rom3_base_ = 0;
  uint8_t rom2_select_ = 0;  // register 0x30 bits 3-0
  uint8_t swizzle_ = 0;      // register 0x5C bits 7-0
};

// The windows of one decoder mapped onto a machine for as long as this object lives.
class FlashWindows {
 public:
  FlashWindows(Machine& machine, const FlashStorage& storage, const FlashDecoder& decoder);
  ~FlashWindows();
  FlashWindows(const FlashWindows&) = delete;
  FlashWindows& operator=(const FlashWindows&) = delete;

  const FlashDecoder& decoder() const { return decoder_; }

 private:
  std::unique_ptr<AliasedView> MapWindow(const char* name, uint64_t base, uint64_t size);

  Machine& machine_;
  const FlashStorage& storage_;
  FlashDecoder decoder_;
  std::unique_ptr<AliasedView> rom2_;
  std::unique_ptr<AliasedView> rom3_;
};

}  // namespace lvdsdxe::sim
