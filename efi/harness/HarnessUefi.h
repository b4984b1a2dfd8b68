// The UEFI and PI interfaces the test application uses and the firmware does not: console
// output, the application's own loaded image and volume, files on that volume, device-path
// nodes to name the driver's file, and the DXE services and firmware volume protocol through
// which the firmware's dispatcher is given the driver's volume. Spelled from the public UEFI and
// PI specifications; only the members called are typed, the others hold their places.
#pragma once

#include "platform/Uefi.h"

inline constexpr bool SameGuid(const EFI_GUID& A, const EFI_GUID& B) {
  if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3) {
    return false;
  }
  for (UINTN Index = 0; Index < 8; Index++) {
    if (A.Data4[Index] != B.Data4[Index]) {
      return false;
    }
  }
  return true;
}

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  EFI_UNUSED_SERVICE Reset;
  EFI_STATUS(EFIAPI* OutputString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
};

// 5B1B31A1-9562-11D2-8E3F-00A0C969723B
inline constexpr EFI_GUID gEfiLoadedImageProtocolGuid = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// The leading members of the loaded-image protocol; only read, through the firmware's pointer.
struct EFI_LOADED_IMAGE_PROTOCOL {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE* SystemTable;
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL* FilePath;
  VOID* Reserved;
  UINT32 LoadOptionsSize;
  VOID* LoadOptions;  // the shell's command line, UTF-16
};
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 24);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptionsSize) == 48);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptions) == 56);

// 09576E91-6D3F-11D2-8E39-00A0C969723B
inline constexpr EFI_GUID gEfiDevicePathProtocolGuid = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

inline constexpr UINT8 kMediaDevicePath = 0x04;
inline constexpr UINT8 kMediaFilePathSubType = 0x04;
inline constexpr UINT8 kMediaFirmwareFileSubType = 0x06;  // a file of a firmware volume, by GUID
inline constexpr UINT8 kEndDevicePath = 0x7F;
inline constexpr UINT8 kEndEntireDevicePathSubType = 0xFF;

// The device-path node of a firmware volume's file.
struct MEDIA_FW_VOL_FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvFileName;
};
static_assert(sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20);

// ---------------------------------------------------------------------------------------------
// Files on the application's own volume
// ---------------------------------------------------------------------------------------------
// 964E5B22-6459-11D2-8E39-00A0C969723B
inline constexpr EFI_GUID gEfiSimpleFileSystemProtocolGuid = {
    0x964E5B22, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

inline constexpr UINT64 EFI_FILE_MODE_READ = 0x0000000000000001;
inline constexpr UINT64 kEndOfFilePosition = 0xFFFFFFFFFFFFFFFF;  // SetPosition: to the end

struct EFI_FILE_PROTOCOL {
  UINT64 Revision;
  EFI_STATUS(EFIAPI* Open)(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                           const CHAR16* FileName, UINT64 OpenMode, UINT64 Attributes);
  EFI_STATUS(EFIAPI* Close)(EFI_FILE_PROTOCOL* This);
  EFI_UNUSED_SERVICE Delete;
  EFI_STATUS(EFIAPI* Read)(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
  EFI_UNUSED_SERVICE Write;
  EFI_STATUS(EFIAPI* GetPosition)(EFI_FILE_PROTOCOL* This, UINT64* Position);
  EFI_STATUS(EFIAPI* SetPosition)(EFI_FILE_PROTOCOL* This, UINT64 Position);
};
static_assert(offsetof(EFI_FILE_PROTOCOL, Read) == 32);
static_assert(offsetof(EFI_FILE_PROTOCOL, SetPosition) == 56);

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  UINT64 Revision;
  EFI_STATUS(EFIAPI* OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root);
};
static_assert(offsetof(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, OpenVolume) == 8);

// ---------------------------------------------------------------------------------------------
// The DXE dispatcher and firmware volumes (PI)
// ---------------------------------------------------------------------------------------------
// The DXE services table, in the configuration table under this GUID.
// 05AD34BA-6F02-4214-952E-4DA0398E2BB9
inline constexpr EFI_GUID gEfiDxeServicesTableGuid = {
    0x05AD34BA, 0x6F02, 0x4214, {0x95, 0x2E, 0x4D, 0xA0, 0x39, 0x8E, 0x2B, 0xB9}};

struct EFI_DXE_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_UNUSED_SERVICE AddMemorySpace;
  EFI_UNUSED_SERVICE AllocateMemorySpace;
  EFI_UNUSED_SERVICE FreeMemorySpace;
  EFI_UNUSED_SERVICE RemoveMemorySpace;
  EFI_UNUSED_SERVICE GetMemorySpaceDescriptor;
  EFI_UNUSED_SERVICE SetMemorySpaceAttributes;
  EFI_UNUSED_SERVICE GetMemorySpaceMap;
  EFI_UNUSED_SERVICE AddIoSpace;
  EFI_UNUSED_SERVICE AllocateIoSpace;
  EFI_UNUSED_SERVICE FreeIoSpace;
  EFI_UNUSED_SERVICE RemoveIoSpace;
  EFI_UNUSED_SERVICE GetIoSpaceDescriptor;
  EFI_UNUSED_SERVICE GetIoSpaceMap;
  // Starts every driver whose dependency expression now holds; EFI_NOT_FOUND when none started.
  EFI_STATUS(EFIAPI* Dispatch)();
  EFI_UNUSED_SERVICE Schedule;
  EFI_UNUSED_SERVICE Trust;
  // Publishes a volume in memory (which must stay allocated) so that the dispatcher sees its
  // files; the handle carries the firmware volume protocol.
  EFI_STATUS(EFIAPI* ProcessFirmwareVolume)(const VOID* FirmwareVolumeHeader, UINTN Size,
                                            EFI_HANDLE* FirmwareVolumeHandle);
  EFI_UNUSED_SERVICE SetMemorySpaceCapabilities;
};
static_assert(offsetof(EFI_DXE_SERVICES, Dispatch) == 0x80);
static_assert(offsetof(EFI_DXE_SERVICES, ProcessFirmwareVolume) == 0x98);
static_assert(sizeof(EFI_DXE_SERVICES) == 0xA8);

// 220E73B6-6BDB-4413-8405-B974B108619A
inline constexpr EFI_GUID gEfiFirmwareVolume2ProtocolGuid = {
    0x220E73B6, 0x6BDB, 0x4413, {0x84, 0x05, 0xB9, 0x74, 0xB1, 0x08, 0x61, 0x9A}};

inline constexpr UINT8 EFI_FV_FILETYPE_DRIVER = 0x07;
inline constexpr UINT8 EFI_SECTION_USER_INTERFACE = 0x15;

struct EFI_FIRMWARE_VOLUME2_PROTOCOL {
  EFI_UNUSED_SERVICE GetVolumeAttributes;
  EFI_UNUSED_SERVICE SetVolumeAttributes;
  // With Buffer NULL only the file's size, type and attributes are returned.
  EFI_STATUS(EFIAPI* ReadFile)(const EFI_FIRMWARE_VOLUME2_PROTOCOL* This, const EFI_GUID* NameGuid,
                               VOID** Buffer, UINTN* BufferSize, UINT8* FoundType,
                               UINT32* FileAttributes, UINT32* AuthenticationStatus);
  // With *Buffer NULL the firmware allocates the section's content from pool.
  EFI_STATUS(EFIAPI* ReadSection)(const EFI_FIRMWARE_VOLUME2_PROTOCOL* This,
                                  const EFI_GUID* NameGuid, UINT8 SectionType,
                                  UINTN SectionInstance, VOID** Buffer, UINTN* BufferSize,
                                  UINT32* AuthenticationStatus);
  EFI_UNUSED_SERVICE WriteFile;
  EFI_UNUSED_SERVICE GetNextFile;
  UINT32 KeySize;
  EFI_HANDLE ParentHandle;
  EFI_UNUSED_SERVICE GetInfo;
  EFI_UNUSED_SERVICE SetInfo;
};
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ReadSection) == 0x18);
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ParentHandle) == 0x38);
static_assert(sizeof(EFI_FIRMWARE_VOLUME2_PROTOCOL) == 0x50);

// The variable services' architectural protocol, installed once GetVariable works.
// 1E5668E2-8481-11D4-BCF1-0080C73C8881
inline constexpr EFI_GUID gEfiVariableArchProtocolGuid = {
    0x1E5668E2, 0x8481, 0x11D4, {0xBC, 0xF1, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

inline constexpr UINT32 EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x00000002;
inline constexpr UINT32 EFI_VARIABLE_RUNTIME_ACCESS = 0x00000004;

inline constexpr EFI_STATUS EFI_ABORTED = EfiErrorCode(21);
