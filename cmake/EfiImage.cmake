# The firmware image (efi/), a cross build of its own with efi/toolchain.cmake, run as an
# external project of every host build so that `make test` always builds and checks it.
include(ExternalProject)

set(LVDSDXE_EFI_DIR ${CMAKE_BINARY_DIR}/efi)
ExternalProject_Add(lvdsdxe_efi
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/efi
  BINARY_DIR ${LVDSDXE_EFI_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/efi/toolchain.cmake
  # The cross build tracks its own sources; it is asked every time and is quick when current.
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# Every image must be one that UEFI firmware loads: PE32+ for x86-64, its subsystem, its entry
# function, no imports, base relocations, no initialiser sections, and small.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(add_efi_image_check test image entry subsystem)
  add_test(NAME ${test}
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/efi/check_image.py
                   --image ${LVDSDXE_EFI_DIR}/${image}.efi --map ${LVDSDXE_EFI_DIR}/${image}.map
                   --entry ${entry} --subsystem ${subsystem} --max-size 65536)
  set_tests_properties(${test} PROPERTIES LABELS efi)
endfunction()

add_efi_image_check(HarnessImageIsALoadableApplication LvdsDxeHarness HarnessMain 10)
