# The firmware: every firmware folder compiled as freestanding C++20 into lvdsdxe_firmware, and
# the same objects with the host hardware backend linked into lvdsdxe_image, the shared module
# that the simulator opens afresh for every boot.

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
  file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND LVDSDXE_FIRMWARE_SOURCES ${folder_sources})
endforeach()

add_library(lvdsdxe_firmware STATIC ${LVDSDXE_FIRMWARE_SOURCES})
target_include_directories(lvdsdxe_firmware PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(lvdsdxe_firmware PRIVATE ${LVDSDXE_FREESTANDING_FLAGS})
set_target_properties(lvdsdxe_firmware PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The bare-metal backend only runs inside the firmware image; it is compiled here so that CI
# sees it build for x86-64 with the same flags.
add_library(lvdsdxe_baremetal OBJECT ${CMAKE_SOURCE_DIR}/platform/baremetal/Hardware.cpp)
target_include_directories(lvdsdxe_baremetal PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(lvdsdxe_baremetal PRIVATE ${LVDSDXE_FREESTANDING_FLAGS})

add_library(lvdsdxe_image MODULE ${CMAKE_SOURCE_DIR}/platform/host/Hardware.cpp)
target_include_directories(lvdsdxe_image PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(lvdsdxe_image PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,lvdsdxe_firmware>")
# References inside the image bind to the image itself, never to a host program's symbols.
target_link_options(lvdsdxe_image PRIVATE -Wl,-Bsymbolic)
