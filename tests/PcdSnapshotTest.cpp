// The AMD configuration PCD snapshot: its 27 bytes when both PCD protocols are present, and one
// debug-service report with an all-zero record when either is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chipset/AmdCfgPcdBuf.h"
#include "sim/Board.h"

namespace lvdsdxe {
namespace {

// Copies the record's raw bytes out of the image, so a comparison covers its length and its byte
// layout as well as the values. The copy shows the moment of the call; take it after Boot.
std::vector<uint8_t> Snapshot(sim::Board& board) {
  const auto* record = reinterpret_cast<const uint8_t*>(IMAGE_SYMBOL(board.image(), gAmdCfgPcdBuf));
  return {record, record + sizeof(AMD_CFG_PCD_BUF)};
}

size_t PcdReads(const sim::BootResult& boot) {
  return std::ranges::count_if(boot.service_calls,
                               [](const sim::ServiceCall& c) { return c.member.starts_with("PCD_PROTOCOL."); });
}

TEST(PcdSnapshot, HoldsTheFixedFieldsAndTheElevenTokensInRecordOrder) {
  sim::Board board;  // TRUE, 0x5A and 0x12345678 for the boolean, 8-bit and 32-bit tokens
  const sim::BootResult boot = board.Boot();
  // The record has no padding: the 32-bit values start at offsets 12, 17 and 21 and lie low byte
  // first, so 0x12345678 reads 78 56 34 12. Bytes 0 to 5 and the last one, 0x02, come from no
  // token.
  EXPECT_EQ(Snapshot(board), (std::vector<uint8_t>{0x00, 0x01, 0x03, 0x80, 0x00, 0x01, 0x01, 0x01, 0x5A,
                                                   0x5A, 0x5A, 0x5A, 0x78, 0x56, 0x34, 0x12, 0x01, 0x78,
                                                   0x56, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x5A, 0x02}));
  EXPECT_EQ(board.uefi().log().Count("LocateProtocol", "gPcdProtocolGuid"), 2u);
  EXPECT_EQ(board.uefi().log().Count("LocateProtocol", "gEfiPcdProtocolGuid"), 1u);
  EXPECT_EQ(PcdReads(boot), 11u);
  EXPECT_TRUE(boot.debug_service_calls.empty());

  // The eleven reads in the record's reading order, each with its getter.
  std::vector<std::string> reads;
  for (const sim::ServiceCall& c : boot.service_calls) {
    // 13 is the length of "PCD_PROTOCOL.", so an entry becomes getter and token, such as "GetBool
    // 843".
    if (c.member.starts_with("PCD_PROTOCOL.")) reads.push_back(c.member.substr(13) + " " + c.arguments);
  }
  EXPECT_EQ(reads, (std::vector<std::string>{"GetBool 843", "GetBool 1178", "Get8 1101", "Get8 1177", "Get8 1183",
                                             "Get8 1181", "Get32 1182", "GetBool 1179", "Get32 1111", "Get32 1110",
                                             "Get8 1180"}));
}

TEST(PcdSnapshot, DistinctTokenValuesLandInTheirOwnFields) {
  sim::BoardConfig config;
  // A boolean token gets its lowest bit and any other its own number, so a value read from the
  // wrong token shows. The 8-bit fields keep the low byte: 1101 becomes 77, 1177 becomes 153, 1180
  // becomes 156. This must be done before the board takes the configuration over.
  for (auto& [token, value] : config.pcd) value.value = value.type == sim::PcdType::kBool ? token % 2 : token;
  sim::Board board(std::move(config));
  board.Boot();
  AMD_CFG_PCD_BUF record;
  std::memcpy(&record, IMAGE_SYMBOL(board.image(), gAmdCfgPcdBuf), sizeof record);
  EXPECT_EQ(record.Field5, 843 % 2);
  EXPECT_EQ(record.Field6, 1178 % 2);
  EXPECT_EQ(record.Field7, 1101 & 0xFF);
  EXPECT_EQ(record.Field8, 1177 & 0xFF);
  EXPECT_EQ(record.Field9, 1183 & 0xFF);
  EXPECT_EQ(record.Field10, 1181 & 0xFF);
  EXPECT_EQ(record.Field11, 1182u);
  EXPECT_EQ(record.Field12, 1179 % 2);
  EXPECT_EQ(record.Field13, 1111u);
  EXPECT_EQ(record.Field14, 1110u);
  EXPECT_EQ(record.Field15, 1180 & 0xFF);
}

TEST(PcdSnapshot, AMissingProtocolIsReportedOnceAndLeavesTheRecordZero) {
  struct Case {
    const char* missing;
    bool pcd;
    bool efi_pcd;
    size_t pcd_lookups;
    size_t efi_pcd_lookups;
  };
  // The lookups run in a fixed order and stop at the first that fails. Without gPcdProtocolGuid
  // the second GUID is not asked for; without gEfiPcdProtocolGuid the first has been looked up
  // once, not twice as in a complete boot.
  const Case cases[] = {
      {"gPcdProtocolGuid", false, true, 1, 0},
      {"gEfiPcdProtocolGuid", true, false, 1, 1},
  };
  for (const Case& c : cases) {
    sim::BoardConfig config;
    config.protocols.pcd = c.pcd;
    config.protocols.efi_pcd = c.efi_pcd;
    sim::Board board(std::move(config));
    // Cleared by the constructor itself, not only zero at load.
    const sim::BootResult boot = board.Boot([](sim::FirmwareImage& image) {
      std::memset(IMAGE_SYMBOL(image, gAmdCfgPcdBuf), 0xA5, sizeof(AMD_CFG_PCD_BUF));
    });
    EXPECT_EQ(boot.status, EFI_SUCCESS) << c.missing << ": the start-up goes on";
    // The fixed fields stay zero too, such as the 0x03 and 0x80 at offsets 2 and 3 of a full
    // record.
    EXPECT_EQ(Snapshot(board), std::vector<uint8_t>(27, 0)) << c.missing;
    EXPECT_EQ(board.uefi().log().Count("LocateProtocol", "gPcdProtocolGuid"), c.pcd_lookups) << c.missing;
    EXPECT_EQ(board.uefi().log().Count("LocateProtocol", "gEfiPcdProtocolGuid"), c.efi_pcd_lookups) << c.missing;
    EXPECT_EQ(PcdReads(boot), 0u) << c.missing;
    ASSERT_EQ(boot.debug_service_calls.size(), 1u) << c.missing;
    EXPECT_EQ(boot.debug_service_calls[0].level, 0x80000000u);
    // The format is recorded before expansion, with %a, %r and a bare line feed; the text below
    // shows the same report expanded.
    EXPECT_EQ(boot.debug_service_calls[0].format,
              std::string("[%a] LocateProtocol: ") + c.missing + ", Status: %r\n");
    EXPECT_EQ(boot.debug_service_calls[0].text,  // as the print engine lays it out, line end included
              std::string("[AmdCfgPcdBufLibDxeConstructor] LocateProtocol: ") + c.missing + ", Status: Not Found\r\n");
  }
}

}  // namespace
}  // namespace lvdsdxe
