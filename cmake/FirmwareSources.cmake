# The firmware's sources and the flags that keep them freestanding. Shared by the host build
# (cmake/Firmware.cmake) and the firmware image build (efi/), so both compile the same files.

get_filename_component(LVDSDXE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(LVDSDXE_FIRMWARE_FOLDERS core debug LVDS chipset Library Flash)

set(LVDSDXE_FREESTANDING_FLAGS
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector
  -mno-red-zone -fno-builtin -Wframe-larger-than=4096)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Keeps GCC from turning the byte loops of the primitives into calls of memset and memcpy, and
  # from marking inline variables unique, which would keep a closed image resident.
  list(APPEND LVDSDXE_FREESTANDING_FLAGS -fno-tree-loop-distribute-patterns -fno-gnu-unique)
endif()

set(LVDSDXE_FIRMWARE_SOURCES "")
foreach(folder IN LISTS LVDSDXE_FIRMWARE_FOLDERS)
  file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS ${LVDSDXE_ROOT}/${folder}/*.cpp)
  list(APPEND LVDSDXE_FIRMWARE_SOURCES ${folder_sources})
endforeach()
