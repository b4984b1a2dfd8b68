/*
 * Turns a JSON board file into the simulator's configuration, and a board description back into
 * JSON. ReadBoardFile reads the text, ParseJsonStrictly parses it and ParseBoardJson puts it
 * through the schema into a BoardDescription; BuildBoardConfig then merges the flash part's
 * overrides, checks values that depend on each other and loads the image. One schema table ties
 * each field's path, help text, storage and codec together, so reading, writing and the field list
 * share it. Limits on a single value mostly sit in its codec, and the others in BuildBoardConfig.
 */
#include "tools/board/BoardFile.h"

#include <algorithm>
#include <bit>
#include <set>

#include <fmt/format.h>
#include <fmt/std.h>

#include "sim/cmos/CmosRtc.h"
#include "sim/spi/FlashPartDatasheet.h"
#include "sim/uefi/NvramStores.h"
#include "tools/common/Codecs.h"
#include "tools/parts/PartNames.h"
#include "tools/common/Files.h"

namespace lvdsdxe::tool {
namespace {

// Far beyond any board a person writes, so a wrong file is refused before it is read.
constexpr uint64_t kBoardFileLimit = 16 << 20;

// Deeper than any board file's fields, far from what a parser's stack holds.
constexpr int kMaxJsonDepth = 64;

// Frequencies are counted in hertz.
constexpr uint64_t kMHz = 1'000'000;
// This constant and the times after it count nanoseconds. They are 64-bit because kHour is
// 3,600,000,000,000, far more than 32 bits hold.
constexpr uint64_t kMicrosecond = 1'000;
constexpr uint64_t kSecond = 1'000'000'000;
constexpr uint64_t kHour = 3600 * kSecond;
constexpr uint64_t kLongestWrite = 1000 * kSecond;  // beyond any datasheet's chip erase
constexpr uint32_t kLargestPart = 256 << 20;        // what the part model holds

using sim::BoardConfig;

// A number that must lie in [low, high].
template <class V>
Codec<V> Ranged(Codec<V> codec, V low, V high) {
  // Both bounds are allowed values. The number is read into a local first, so a refused one never
  // reaches `into`. Writing is the inner codec's own and checks nothing.
  return {codec.write, [codec, low, high](const Json& json, V& into, const std::string& path) {
            V value{};
            codec.read(json, value, path);
            if (value < low || value > high) FieldError(path, fmt::format("expected {} to {}, got {}", low, high, value));
            into = value;
          }};
}

// Exactly `size` bytes in hex, or null for none (an empty list).
Codec<std::vector<uint8_t>> SizedHexBytesOrNull(size_t size) {
  // The configuration stores "none" as an empty list, and this codec maps that to null and back.
  const auto hex = HexBytes();
  return {[hex](const std::vector<uint8_t>& bytes) { return bytes.empty() ? Json(nullptr) : hex.write(bytes); },
          [hex, size](const Json& json, std::vector<uint8_t>& into, const std::string& path) {
            std::vector<uint8_t> bytes;
            if (!json.is_null()) {
              hex.read(json, bytes, path);
              // Null skips this test, so only a given string is held to the size: with a size of
              // 3, "EF40" is refused as two bytes.
              if (bytes.size() != size) FieldError(path, fmt::format("expected {} bytes, got {}", size, bytes.size()));
            }
            // Assigned in both cases, so null also clears an identification that was set before.
            into = std::move(bytes);
          }};
}

// The inverse of a flag, for a field that says what the configuration denies.
Codec<bool> Not() {
  // Flips the value in both directions: "spi.present": true in the file is `absent` = false in the
  // configuration, and the default is written back the same way.
  return {[](const bool& value) { return Json(!value); },
          [](const Json& json, bool& into, const std::string& path) {
            Bool().read(json, into, path);
            into = !into;
          }};
}

// One CMOS bank inside the kept image: an object of the bytes that are not zero, by index.
Codec<std::vector<uint8_t>> CmosBank(size_t first, size_t size) {
  // Both banks share one image, and `first` is where this bank starts in it; with a standard bank
  // of 128 bytes, extended index 0x98 is image byte 0x118. The image must already hold first +
  // size bytes, since neither direction resizes it.
  return {[first, size](const std::vector<uint8_t>& image) {
            Json json = Json::object();
            for (size_t i = 0; i < size; ++i) {
              if (image[first + i] != 0) json[HexText(i, 2)] = HexText(image[first + i], 2);
            }
            return json;
          },
          [first, size](const Json& json, std::vector<uint8_t>& image, const std::string& path) {
            std::map<uint64_t, uint8_t> bytes;
            // Read into a separate map and then laid over the image, so the bytes the file does
            // not list keep the values they had.
            NumberMap<uint64_t, uint8_t>(2, Byte()).read(json, bytes, path);
            for (const auto& [index, value] : bytes) {
              // Without this test, index 0x80 of the standard bank would land on the first byte of
              // the extended one.
              if (index >= size) FieldError(fmt::format("{}.{}", path, HexText(index, 2)), fmt::format("the bank has {} bytes", size));
              image[first + index] = value;
            }
          }};
}

// Accepts whatever LookUpPart resolves to a part, and stores the catalogue's own name rather than
// the text given, so a board written back shows the catalogue's spelling.
Codec<std::string> CatalogPart() {
  return {Text().write, [](const Json& json, std::string& into, const std::string& path) {
            std::string name;
            Text().read(json, name, path);
            const PartLookup found = LookUpPart(name);
            // The next line dereferences the part, so this depends on FieldError throwing and
            // never returning.
            if (found.part == nullptr) FieldError(path, found.why);
            into = found.part->name;
          }};
}

// Used both for the single nvram.record and for each entry of nvram.patches. Whether the bytes fit
// the store is checked in BuildBoardConfig, because the length that counts differs between the
// two.
Schema<sim::NvramBytes> NvramBytesSchema() {
  Schema<sim::NvramBytes> s;
  // The accessors here and below are generic lambdas that return a reference, so one of them can
  // serve a const object being written as well as one being filled.
  s.Add("store", "\"main\" or \"backup\"", [](auto& b) -> auto& { return b.store; },
        Enum<sim::NvramStore>({{sim::NvramStore::kMain, "main"}, {sim::NvramStore::kBackup, "backup"}}));
  s.Add("offset", "offset in the store", [](auto& b) -> auto& { return b.offset; }, Number<uint64_t>(5));
  s.Add("bytes", "the bytes", [](auto& b) -> auto& { return b.bytes; }, ByteList());
  return s;
}

// The help texts of this record are empty; the text of flash.erase lists its members instead, so a
// new member belongs there too. The other small records below follow the same pattern.
Schema<sim::EraseCommand> EraseSchema() {
  Schema<sim::EraseCommand> s;
  s.Add("opcode", "", [](auto& e) -> auto& { return e.opcode; }, Byte());
  // Sizes are checked in BuildBoardConfig, where the part's final capacity and the command's
  // addressing are known.
  s.Add("size", "", [](auto& e) -> auto& { return e.size; }, Number<uint32_t>(0));
  s.Add("addressing", "", [](auto& e) -> auto& { return e.addressing; },
        Enum<sim::EraseAddressing>({{sim::EraseAddressing::kCurrentMode, "current-mode"},
                                    {sim::EraseAddressing::kFourByte, "4-byte"},
                                    {sim::EraseAddressing::kNone, "none"}}));
  s.Add("time_ns", "", [](auto& e) -> auto& { return e.time_ns; }, Ranged<uint64_t>(Number<uint64_t>(), 0, kLongestWrite));
  s.Add("max_ns", "", [](auto& e) -> auto& { return e.max_ns; }, Ranged<uint64_t>(Number<uint64_t>(), 0, kLongestWrite));
  return s;
}

// The shape behind flash.protect, whose help text names the three members.
Schema<sim::BlockProtect> ProtectSchema() {
  Schema<sim::BlockProtect> s;
  s.Add("bits", "", [](auto& p) -> auto& { return p.bits; }, Number<uint16_t>(2));
  s.Add("bottom_bit", "", [](auto& p) -> auto& { return p.bottom_bit; }, Number<uint16_t>(2));
  s.Add("unit", "", [](auto& p) -> auto& { return p.unit; }, Number<uint32_t>(0));
  return s;
}

Schema<sim::AddressModeRegister> ModeRegisterSchema() {
  Schema<sim::AddressModeRegister> s;
  s.Add("opcode", "", [](auto& r) -> auto& { return r.opcode; }, Byte());
  s.Add("bit", "", [](auto& r) -> auto& { return r.bit; }, Byte());
  return s;
}

Schema<sim::HobDescription> HobSchema() {
  Schema<sim::HobDescription> s;
  s.Add("type", "", [](auto& h) -> auto& { return h.type; }, Number<uint16_t>(4));
  s.Add("body", "", [](auto& h) -> auto& { return h.body; }, HexBytes());
  return s;
}

// The value is read as a 64-bit number whichever type is named beside it.
Schema<sim::PcdToken> PcdTokenSchema() {
  Schema<sim::PcdToken> s;
  s.Add("type", "", [](auto& t) -> auto& { return t.type; },
        Enum<sim::PcdType>({{sim::PcdType::kBool, "bool"},
                            {sim::PcdType::kUint8, "uint8"},
                            {sim::PcdType::kUint16, "uint16"},
                            {sim::PcdType::kUint32, "uint32"},
                            {sim::PcdType::kUint64, "uint64"}}));
  s.Add("value", "", [](auto& t) -> auto& { return t.value; }, Number<uint64_t>(0));
  return s;
}

Schema<sim::PspMailboxConfig> PspSchema() {
  Schema<sim::PspMailboxConfig> s;
  s.Add("use_psp", "", [](auto& p) -> auto& { return p.use_psp; }, Bool());
  // Zero is allowed and the upper bound is one second of virtual time.
  s.Add("latency_ns", "", [](auto& p) -> auto& { return p.latency_ns; }, Ranged<uint64_t>(Number<uint64_t>(), 0, kSecond));
  s.Add("status", "", [](auto& p) -> auto& { return p.status; }, Status());
  s.Add("result", "", [](auto& p) -> auto& { return p.result; }, Number<uint16_t>(4));
  return s;
}

Schema<sim::StuckBits> StuckBitsSchema() {
  Schema<sim::StuckBits> s;
  s.Add("offset", "", [](auto& b) -> auto& { return b.offset; }, Number<uint32_t>(6));
  s.Add("mask", "", [](auto& b) -> auto& { return b.mask; }, Byte());
  s.Add("value", "", [](auto& b) -> auto& { return b.value; }, Byte());
  return s;
}

// Lists the fields of a board file. Each path's dots give the nesting in the JSON, and each
// accessor says where the value is stored, which need not follow the path. Most values go to
// `config`; the custom part's overrides and the image path stay beside it in the description until
// BuildBoardConfig applies them.
Schema<BoardDescription> BuildSchema() {
  Schema<BoardDescription> s;
  // The section comments are fixed text about the default board and are not derived from its
  // values, so a changed default may need its comment changed too.
  s.Comment("cpu",
            "Family 17h model 31h: the 64 MiB flash addressing with its ROM3 window exists from family 17h "
            "model 30h on, but only where the SPI controller allows it (see spi).");
  s.Add("cpu.signature", "CPUID leaf 1 EAX: family, model and stepping",
        [](auto& d) -> auto& { return d.config.cpu.signature; }, Number<uint32_t>(8));
  s.Add("cpu.extended_signature", "CPUID leaf 0x80000001 EAX",
        [](auto& d) -> auto& { return d.config.cpu.extended_signature; }, Number<uint32_t>(8));
  s.Add("cpu.msrs", "the MSRs the board has, by index (the P-state status and definitions); null removes one",
        [](auto& d) -> auto& { return d.config.cpu.msrs; }, NumberMap<uint32_t, uint64_t>(8, Number<uint64_t>(4)));
  // From 1,000,000 to 100,000,000,000 Hz; the upper bound does not fit in 32 bits.
  s.Add("cpu.tsc_hz", "rate of the time-stamp counter in virtual time, 1 MHz to 100 GHz",
        [](auto& d) -> auto& { return d.config.cpu.tsc_hz; }, Ranged<uint64_t>(Number<uint64_t>(), kMHz, 100'000 * kMHz));
  s.Add("boot.time_limit_ns", "a boot that runs longer in virtual time is stopped with a diagnostic (1 us to 1 h)",
        [](auto& d) -> auto& { return d.config.boot_time_limit_ns; }, Ranged<uint64_t>(Number<uint64_t>(), kMicrosecond, kHour));

  s.Comment("spi",
            "Register 0x50 bit 0 is clear: this controller does not allow ROM3, so the part is reached "
            "through the 16 MiB ROM2 window at 0xFF000000 alone.");
  s.Add("spi.present", "false: there is no controller and every register reads all ones",
        [](auto& d) -> auto& { return d.config.spi.controller.absent; }, Not());
  // The codec takes any 32-bit offset; BuildBoardConfig refuses those outside the register range
  // or not on a 4-byte step.
  s.Add("spi.registers", "32-bit register values by offset (0x00 to 0x64); unlisted ones read 0; null removes one",
        [](auto& d) -> auto& { return d.config.spi.controller.registers; },
        NumberMap<uint32_t, uint32_t>(2, Number<uint32_t>(8)));
  s.Add("spi.byte_ns", "virtual time of one byte on the bus, at most 1 s",
        [](auto& d) -> auto& { return d.config.spi.controller.byte_ns; }, Ranged<uint64_t>(Number<uint64_t>(), 0, kSecond));
  s.Add("spi.command_overhead_ns", "virtual time a command takes beyond its bytes, at most 1 s",
        [](auto& d) -> auto& { return d.config.spi.controller.command_overhead_ns; }, Ranged<uint64_t>(Number<uint64_t>(), 0, kSecond));
  s.Add("spi.psp", "the PSP mailbox record {use_psp, latency_ns, status, result}, or null for none",
        [](auto& d) -> auto& { return d.config.spi.psp; }, Optional(Record(PspSchema())));

  s.Add("flash.part", "the catalogue part on the board, by name",
        [](auto& d) -> auto& { return d.config.spi.part; }, CatalogPart());
  // Stored as a plain list that is empty for "none", unlike its neighbours, hence the special
  // codec in place of Optional.
  s.Add("flash.jedec_id",
        "the identification bytes as the part sends them (\"EF4018\"): a catalogue part when one answers so, "
        "else a generic part of the capacity the id implies; null: the named part's own",
        [](auto& d) -> auto& { return d.config.spi.jedec_id; }, SizedHexBytesOrNull(3));
  // From here the custom part's fields go to `part` as optionals. Null leaves the value of the
  // part chosen by name or id, and a set value replaces it in BuildBoardConfig.
  s.Add("flash.id_90", "the part's answer to 0x90 (manufacturer, device), hex; null: the part's own",
        [](auto& d) -> auto& { return d.part.id_90; }, Optional(HexBytes()));
  s.Add("flash.name", "a custom part's name; null: the part's own",
        [](auto& d) -> auto& { return d.part.name; }, Optional(Text()));
  // Only the type is checked here. The power-of-two rule and the limits of 4 KiB and 256 MiB are
  // applied when the override is merged.
  s.Add("flash.capacity", "a custom part's size in bytes, a power of two; null: the part's own",
        [](auto& d) -> auto& { return d.part.capacity; }, Optional(Number<uint32_t>(8)));
  s.Add("flash.page_size", "a custom part's program page (1: one byte per command); null: the part's own",
        [](auto& d) -> auto& { return d.part.page_size; }, Optional(Number<uint32_t>()));
  s.Add("flash.erase", "a custom part's erase commands [{opcode, size, addressing, time_ns, max_ns}]; null: the part's own",
        [](auto& d) -> auto& { return d.part.erase; }, Optional(List(Record(EraseSchema()))));
  s.Add("flash.protect", "a custom part's block protection {bits, bottom_bit, unit}; null: the part's own",
        [](auto& d) -> auto& { return d.part.protect; }, Optional(Record(ProtectSchema())));
  s.Add("flash.mode_register", "a custom part's register read that shows 4-byte addressing {opcode, bit}; null: the part's own",
        [](auto& d) -> auto& { return d.part.mode_register; }, Optional(Record(ModeRegisterSchema())));
  // Null and 0 mean different things: null keeps the base part's opcode, while 0 replaces it with
  // none.
  s.Add("flash.enter_4byte", "a custom part's opcode entering 4-byte addressing (0: none); null: the part's own",
        [](auto& d) -> auto& { return d.part.enter_4byte; }, Optional(Byte()));
  s.Add("flash.exit_4byte", "a custom part's opcode leaving 4-byte addressing (0: none); null: the part's own",
        [](auto& d) -> auto& { return d.part.exit_4byte; }, Optional(Byte()));
  s.Add("flash.four_byte_read_program", "whether a custom part knows 0x13 and 0x12; null: the part's own",
        [](auto& d) -> auto& { return d.part.four_byte_read_program; }, Optional(Bool()));
  // A set time may be 0 and at most 1,000,000,000,000 ns, which is 1000 seconds.
  s.Add("flash.program_ns", "a custom part's typical page program time; null: the part's own",
        [](auto& d) -> auto& { return d.part.program_ns; }, Optional(Ranged<uint64_t>(Number<uint64_t>(), 0, kLongestWrite)));
  s.Add("flash.program_max_ns", "a custom part's maximum page program time; null: the part's own",
        [](auto& d) -> auto& { return d.part.program_max_ns; }, Optional(Ranged<uint64_t>(Number<uint64_t>(), 0, kLongestWrite)));
  s.Add("flash.write_times",
        "how long programs, erases and status writes take: \"typical\" or \"maximum\" (the datasheet's), or "
        "\"spread\" (drawn between the two from write_times_seed, the same for the same seed)",
        [](auto& d) -> auto& { return d.config.spi.write_timing.times; },
        Enum<sim::WriteTimes>({{sim::WriteTimes::kTypical, "typical"},
                               {sim::WriteTimes::kMaximum, "maximum"},
                               {sim::WriteTimes::kSpread, "spread"}}));
  s.Add("flash.write_times_seed", "the seed of the \"spread\" write times",
        [](auto& d) -> auto& { return d.config.spi.write_timing.seed; }, Number<uint64_t>());
  // Only the path is kept here. The file is opened in BuildBoardConfig, which knows the board
  // file's folder and the part's capacity.
  s.Add("flash.image", "a file of initial contents from offset 0, relative to the board file; null: the part reads erased",
        [](auto& d) -> auto& { return d.flash_image; }, Optional(Text()));
  s.Add("flash.power_up_status",
        "status register 1 at power-up (on a part with non-volatile protection bits, what it holds until a kept "
        "flash-status.bin says otherwise); null: the part's own",
        [](auto& d) -> auto& { return d.config.spi.power_up.status; }, Optional(Byte()));
  s.Add("flash.power_up_four_byte_mode", "whether the part powers up in 4-byte addressing",
        [](auto& d) -> auto& { return d.config.spi.power_up.four_byte_mode; }, Bool());
  s.Add("flash.write_protect_pin_low",
        "whether the board holds WP# low, so that the status register's SRWD/SRP0 bit locks it",
        [](auto& d) -> auto& { return d.config.spi.power_up.write_protect_pin_low; }, Bool());

  // The register counts 64 KiB units: a start of 0xFF00 is address 0xFF000000. With 0xFFFF as the
  // last unit, the window spans 256 units, or 16 MiB.
  s.Add("lpc.rom2_start", "LPC bridge register 0x6C: the ROM2 window's start in 64 KiB units",
        [](auto& d) -> auto& { return d.config.spi.lpc.rom2_start; }, Number<uint16_t>(4));
  s.Add("lpc.rom2_end", "LPC bridge register 0x6E: the ROM2 window's last 64 KiB unit",
        [](auto& d) -> auto& { return d.config.spi.lpc.rom2_end; }, Number<uint16_t>(4));

  // The bounds are plain ints, so the type is deduced. The 64-bit fields above spell out
  // Ranged<uint64_t>, because a literal 0 there would be deduced as int and clash with the codec.
  s.Add("rtc.year", "the RTC's year, 2000 to 2099 (the clock stands still during a boot)",
        [](auto& d) -> auto& { return d.config.cmos.time.year; }, Ranged(Number<int>(), 2000, 2099));
  s.Add("rtc.month", "month, 1 to 12", [](auto& d) -> auto& { return d.config.cmos.time.month; }, Ranged(Number<int>(), 1, 12));
  s.Add("rtc.day", "day of the month, 1 to 31", [](auto& d) -> auto& { return d.config.cmos.time.day; }, Ranged(Number<int>(), 1, 31));
  s.Add("rtc.hours", "hours, 0 to 23", [](auto& d) -> auto& { return d.config.cmos.time.hours; }, Ranged(Number<int>(), 0, 23));
  s.Add("rtc.minutes", "minutes, 0 to 59", [](auto& d) -> auto& { return d.config.cmos.time.minutes; }, Ranged(Number<int>(), 0, 59));
  s.Add("rtc.seconds", "seconds, 0 to 59", [](auto& d) -> auto& { return d.config.cmos.time.seconds; }, Ranged(Number<int>(), 0, 59));

  s.Comment("cmos", "An earlier boot initialised the trace area: TraceEnable (extended 0x98) is 1.");
  // This field and the next are stored in the same image; only the start and size given to
  // CmosBank keep them apart.
  s.Add("cmos.standard", "the standard bank's bytes that are not zero, by index (0x00 to 0x7F)",
        [](auto& d) -> auto& { return d.config.cmos.image; }, CmosBank(0, sim::CmosRtc::kStandardSize));
  s.Add("cmos.extended", "the extended bank's bytes that are not zero, by index (0x00 to 0xFF)",
        [](auto& d) -> auto& { return d.config.cmos.image; },
        CmosBank(sim::CmosRtc::kStandardSize, sim::CmosRtc::kExtendedSize));

  s.Add("hob.published", "false: the configuration table holds no HOB list",
        [](auto& d) -> auto& { return d.config.hob.published; }, Bool());
  s.Add("hob.lvds_setup", "the LVDS setup HOB's two bytes [LvdsControl, PanelType], or null for no such HOB",
        [](auto& d) -> auto& { return d.config.hob.lvds_setup; }, Optional(FixedBytes<2>()));
  s.Add("hob.others", "further HOBs [{type, body (hex)}] placed before the LVDS setup HOB",
        [](auto& d) -> auto& { return d.config.hob.others; }, List(Record(HobSchema())));
  s.Add("hob.raw", "the whole HOB list as a hex string, in place of one built from the other keys; null: built",
        [](auto& d) -> auto& { return d.config.hob.raw; }, Optional(HexBytes()));

  // Null and an empty list differ: null means there is no variable, an empty list one without
  // bytes.
  s.Add("variables.LVDSSetupData", "the variable's bytes, a list; null for no such variable",
        [](auto& d) -> auto& { return d.config.lvds_setup_variable; }, Optional(ByteList()));

  s.Add("nvram.main_flag", "the main store's flag byte (0xFFBE008F)",
        [](auto& d) -> auto& { return d.config.nvram.main_flag; }, Byte());
  s.Add("nvram.backup_flag", "the backup store's flag byte (0xFFC0008F)",
        [](auto& d) -> auto& { return d.config.nvram.backup_flag; }, Byte());
  // The offset is that of the name, not of the data: the data follows after the name and its NUL.
  s.Add("nvram.record",
        "the \"LVDSSetupData\" record {store, offset of the name, bytes after its NUL}, or null for no record",
        [](auto& d) -> auto& { return d.config.nvram.record; },
        Optional(Record(NvramBytesSchema()), sim::NvramBytes{sim::NvramStore::kMain, 0x200, {}}));
  // A patch has no name in front of it, so its offset is where its own first byte goes.
  s.Add("nvram.patches", "raw bytes [{store, offset, bytes}] laid over both stores last",
        [](auto& d) -> auto& { return d.config.nvram.patches; }, List(Record(NvramBytesSchema())));
  s.Add("nvram.fill", "every other byte of both stores",
        [](auto& d) -> auto& { return d.config.nvram.fill; }, Byte());

  s.Add("pcd", "the PCD token database by token number: {type, value}; null removes a token",
        [](auto& d) -> auto& { return d.config.pcd; },
        NumberMap<uint64_t, sim::PcdToken>(0, Record(PcdTokenSchema()), sim::PcdToken{sim::PcdType::kUint8, 0}));

  s.Add("protocols.pcd", "PCD_PROTOCOL is installed", [](auto& d) -> auto& { return d.config.protocols.pcd; }, Bool());
  s.Add("protocols.efi_pcd", "EFI_PCD_PROTOCOL is installed",
        [](auto& d) -> auto& { return d.config.protocols.efi_pcd; }, Bool());
  s.Add("protocols.flash_service", "the platform's flash service protocol is installed",
        [](auto& d) -> auto& { return d.config.protocols.flash_service; }, Bool());
  s.Add("protocols.debug_service", "the outside debug service protocol is installed",
        [](auto& d) -> auto& { return d.config.protocols.debug_service; }, Bool());

  s.Add("faults.pool.failing_calls", "AllocatePool calls that fail, by number (1 is the boot's first)",
        [](auto& d) -> auto& { return d.config.faults.pool.failing_calls; }, SetOf(Number<uint32_t>()));
  s.Add("faults.pool.failing_sizes", "sizes whose every allocation fails",
        [](auto& d) -> auto& { return d.config.faults.pool.failing_sizes; }, SetOf(Number<uint64_t>()));
  s.Add("faults.pool.status", "what a failing allocation returns",
        [](auto& d) -> auto& { return d.config.faults.pool.status; }, Status());
  s.Add("faults.flash_service.read_error", "Read returns this and fills nothing; null: no fault",
        [](auto& d) -> auto& { return d.config.faults.flash_service.read_error; }, Optional(Status()));
  s.Add("faults.flash_service.short_read", "Read fills only this many bytes; null: no fault",
        [](auto& d) -> auto& { return d.config.faults.flash_service.short_read; }, Optional(Number<uint64_t>()));
  s.Add("faults.flash_service.short_read_status", "what a short Read returns",
        [](auto& d) -> auto& { return d.config.faults.flash_service.short_read_status; }, Status());
  s.Add("faults.flash_service.write_error", "WriteBack returns this and writes nothing; null: no fault",
        [](auto& d) -> auto& { return d.config.faults.flash_service.write_error; }, Optional(Status()));
  s.Add("faults.get_variable", "every GetVariable returns this; null: no fault",
        [](auto& d) -> auto& { return d.config.faults.get_variable; }, Optional(Status()));
  s.Add("faults.debug_service_status", "what the debug service returns",
        [](auto& d) -> auto& { return d.config.faults.debug_service_status; }, Status());
  // The file groups these under "faults", but they are stored with the SPI controller's settings,
  // and the flash faults below with the part's.
  s.Add("faults.spi.busy_readings", "the controller's busy bit reads set for this many readings",
        [](auto& d) -> auto& { return d.config.spi.controller.busy_readings; }, Number<uint32_t>());
  s.Add("faults.spi.busy_forever", "the controller's busy bit never clears",
        [](auto& d) -> auto& { return d.config.spi.controller.busy_forever; }, Bool());
  s.Add("faults.spi.execute_never_clears", "commands run, but the execute bit keeps reading 1",
        [](auto& d) -> auto& { return d.config.spi.controller.execute_never_clears; }, Bool());
  s.Add("faults.flash.stuck_bits", "bits that read as a fixed value [{offset, mask, value}]",
        [](auto& d) -> auto& { return d.config.spi.part_faults.stuck_bits; }, List(Record(StuckBitsSchema())));
  s.Add("faults.flash.ignored_opcodes", "opcodes the part takes as unknown",
        [](auto& d) -> auto& { return d.config.spi.part_faults.ignored_opcodes; }, List(Byte()));
  s.Add("faults.flash.never_ready", "write-in-progress never clears after a write",
        [](auto& d) -> auto& { return d.config.spi.part_faults.never_ready; }, Bool());
  return s;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// language makes the initialisation of a local static happen once, even with several threads.
const Schema<BoardDescription>& BoardSchema() {
  static const Schema<BoardDescription> schema = BuildSchema();
  return schema;
}

// The defaults have a single source, the default-constructed description, which is also what
// ParseBoardJson starts from.
Json DefaultBoardJson() { return BoardSchema().Write(BoardDescription{}); }

// Starts from the default board and reads the JSON over it. A refused field ends the read with an
// exception, so a half-filled description is never returned.
BoardDescription ParseBoardJson(const Json& json, const std::string& source) {
  BoardDescription description;
  try {
    BoardSchema().Read(json, description);
  } catch (const InputError& error) {
    // Puts the file's name in front of the message, which the schema's reader cannot know.
    throw InputError(source + ": " + error.what());
  }
  return description;
}

// Parses with a callback that watches the events as they arrive, because duplicate keys can no
// longer be seen in the finished value. `open` mirrors the parser's nesting: a start event pushes
// a level and an end event pops it.
Json ParseJsonStrictly(const std::string& text, const std::string& source) {
  // Where the parser stands: per open object, its keys so far; per open array, none.
  struct Open {
    bool object;
    std::set<std::string> keys;
    std::string key;  // the member being read
  };
  std::vector<Open> open;
  const auto where = [&open] {
    std::string path;
    // Joins the current member of each open object with dots and marks an array as [], without an
    // index. A member "size" in an entry of the erase list gives "flash.erase[].size".
    for (const Open& level : open) path += level.object ? (path.empty() ? "" : ".") + level.key : "[]";
    return path;
  };
  const auto check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    using Event = Json::parse_event_t;
    // Tested on every event before anything else, so the parse stops while the nesting grows
    // instead of after the whole text.
    if (depth > kMaxJsonDepth) {
      throw InputError(fmt::format("{}: nested deeper than {} levels", source, kMaxJsonDepth));
    }
    if (event == Event::object_start || event == Event::array_start) open.push_back({event == Event::object_start, {}, {}});
    if (event == Event::object_end || event == Event::array_end) open.pop_back();
    if (event == Event::key) {
      // A key event comes only inside an object, after its start event, so the innermost level
      // exists and is that object.
      Open& object = open.back();
      object.key = parsed.get<std::string>();
      // The key is stored in the level before the insert, so where() names the repeated key
      // itself. Without this test the parser would keep just one of the two values and say
      // nothing.
      if (!object.keys.insert(object.key).second) throw InputError(fmt::format("{}: {}: the key appears twice", source, where()));
    }
    // Returning false would tell the parser to drop the element from the result.
    return true;
  };
  try {
    // An InputError thrown by the callback is not a Json::exception, so it passes the handler
    // below with its own message.
    return Json::parse(text, check);
  } catch (const Json::exception& error) {
    // A syntax error or a number too large for a double. The library's message names the
    // position ("... at line 3, column 7: ...") or the number.
    std::string what = error.what();
    // The library's text starts with a tag such as "[json.exception.parse_error.101] ". Everything
    // through the first "] " is cut; a message without it stays whole.
    if (const auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
    throw InputError(fmt::format("{}: not valid JSON: {}", source, what));
  }
}

BoardDescription ReadBoardFile(const std::filesystem::path& path) {
  // The same name goes to both steps, so syntax errors and refused fields are reported against the
  // same source.
  const std::string name = path == "-" ? "standard input" : path.string();
  return ParseBoardJson(ParseJsonStrictly(ReadFileText(path, kBoardFileLimit), name), name);
}

// Works on a copy, so the description can be used again. The order matters: the overrides settle
// the part first, and the image is read last because it needs the final capacity. `base` is the
// folder that a relative image path starts from.
sim::BoardConfig BuildBoardConfig(const BoardDescription& description, const std::filesystem::path& base) {
  BoardConfig config = description.config;
  const FlashPartOverrides& o = description.part;
  // Tests whether each override is present, not its value, so a four_byte_read_program of false
  // still counts. With none set, no custom part is made. A new override has to be added to this
  // condition as well as to the merge below, or it would be ignored when given alone.
  if (o.name || o.id_90 || o.capacity || o.page_size || o.erase || o.protect || o.mode_register || o.enter_4byte ||
      o.exit_4byte || o.four_byte_read_program || o.program_ns || o.program_max_ns) {
    // The merge starts from the part the board already names, so every member without an override
    // keeps that part's value.
    sim::FlashPartDatasheet part = sim::ResolveFlashPart(config.spi);
    if (o.name) part.name = *o.name;
    if (o.id_90) part.id90 = *o.id_90;
    if (o.capacity) {
      // 0x300000 (3 MiB) lies within the range but has two bits set, so it is refused; 0 has no
      // bit set and is below the minimum too.
      if (*o.capacity < 4096 || *o.capacity > kLargestPart || !std::has_single_bit(*o.capacity)) {
        FieldError("flash.capacity", fmt::format("{:#x} is not a power of two from 4 KiB to 256 MiB", *o.capacity));
      }
      part.capacity = *o.capacity;
    }
    if (o.page_size) part.page_size = *o.page_size;
    // Checks the merged part, not just the override, since a smaller capacity can clash with a
    // page size that was left alone. A page size of 1 passes, as it has a single bit set.
    if (!std::has_single_bit(part.page_size) || part.page_size > part.capacity) {
      FieldError("flash.page_size", fmt::format("{} is not a power of two within the part", part.page_size));
    }
    if (o.erase) part.erase = *o.erase;
    // Runs after the capacity is final and covers the base part's own commands as well. Cutting a
    // part with a 64 KiB erase down to 4 KiB is refused here unless flash.erase is given too.
    for (size_t i = 0; i < part.erase.size(); ++i) {
      const sim::EraseCommand& erase = part.erase[i];
      // A command without an address is exempt, so its size is not compared with anything.
      if (erase.addressing != sim::EraseAddressing::kNone &&
          (!std::has_single_bit(erase.size) || erase.size < 256 || erase.size > part.capacity)) {
        FieldError(fmt::format("flash.erase[{}].size", i),
                   fmt::format("{:#x} is not a power of two from 256 bytes to the part's size", erase.size));
      }
    }
    if (o.protect) part.protect = *o.protect;
    if (o.mode_register) part.mode_register = *o.mode_register;
    if (o.enter_4byte) part.enter_4byte = *o.enter_4byte;
    if (o.exit_4byte) part.exit_4byte = *o.exit_4byte;
    if (o.four_byte_read_program) part.four_byte_read_program = *o.four_byte_read_program;
    if (o.program_ns) part.program_ns = *o.program_ns;
    if (o.program_max_ns) part.program_max_ns = *o.program_max_ns;
    config.spi.custom_part = std::move(part);
  }
  for (const auto& [offset, value] : config.spi.controller.registers) {
    // 0x64 itself is allowed as the last register; 0x62 is within the range but not a multiple of
    // 4, so it is refused.
    if (offset % 4 != 0 || offset > 0x64) {
      FieldError(fmt::format("spi.registers.{}", HexText(offset, 2)), "register offsets are multiples of 4 from 0x00 to 0x64");
    }
  }
  const auto check_in_store = [](const sim::NvramBytes& bytes, uint64_t length, const std::string& path) {
    if (bytes.offset + length > sim::kNvramStoreSize) {
      FieldError(path, fmt::format("{} bytes at offset {:#x} run past the end of the {:#x}-byte store", length,
                                   bytes.offset, sim::kNvramStoreSize));
    }
  };
  if (config.nvram.record) {
    // The record takes up the name, its NUL and the bytes: with the 13 characters of LVDSSetupData
    // and two bytes that is 16, so at offset 0x200 it ends at 0x20F.
    check_in_store(*config.nvram.record, sim::kLvdsSetupName.size() + 1 + config.nvram.record->bytes.size(),
                   "nvram.record");
  }
  for (size_t i = 0; i < config.nvram.patches.size(); ++i) {
    // A patch counts only its own bytes, and the index in the path tells which entry of the list
    // was refused.
    check_in_store(config.nvram.patches[i], config.nvram.patches[i].bytes.size(), fmt::format("nvram.patches[{}]", i));
  }
  if (description.flash_image) {
    // An absolute image path replaces `base` entirely, as the path operator / is defined to do.
    const std::filesystem::path path = base / *description.flash_image;
    // Resolved again here rather than reused, and only after custom_part has been stored, so that
    // an overridden capacity can take effect.
    const uint32_t capacity = sim::ResolveFlashPart(config.spi).capacity;
    try {
      config.spi.contents = ReadFileBytes(path, capacity);
    } catch (const InputError& error) {
      // Reports the problem under the field's path instead of the bare file error. Only InputError
      // is converted; other exceptions pass through unchanged.
      FieldError("flash.image", error.what());
    }
  }
  return config;
}

}  // namespace lvdsdxe::tool
