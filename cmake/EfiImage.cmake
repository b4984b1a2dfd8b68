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

add_efi_image_check(DriverImageIsALoadableBootServiceDriver LvdsDxe LvdsModuleEntry 11)
add_efi_image_check(HarnessImageIsALoadableApplication LvdsDxeHarness HarnessMain 10)

# The driver's firmware file and volume as built, read back field by field.
add_test(NAME DriverFileAndVolumeAreWellFormed
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/efi/read_firmware.py
                 ${LVDSDXE_EFI_DIR}/LvdsDxe.ffs ${LVDSDXE_EFI_DIR}/LvdsDxe.fv)
set_tests_properties(DriverFileAndVolumeAreWellFormed PROPERTIES LABELS efi)

# The packaging tool and the reader of firmware files and volumes (Python's unittest).
foreach(suite FirmwareFile:test_firmware_file FirmwareVolume:test_volume
              DriverPackaging:test_packaging)
  string(REPLACE ":" ";" suite ${suite})
  list(GET suite 0 test)
  list(GET suite 1 module)
  add_test(NAME ${test} COMMAND Python3::Interpreter -m unittest ${module}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/efi/tests)
  set_tests_properties(${test} PROPERTIES LABELS efi)
endforeach()

# Boots of real UEFI firmware, OVMF under QEMU, a few seconds each. In the first the shell
# loads the driver on the firmware's own HOB list, services and PCD protocols; with no flash
# service there, the driver's entry returns EFI_UNSUPPORTED. In the second the test application
# runs the driver end to end. In the others it hands a firmware volume holding the driver to
# the firmware's DXE dispatcher. The image is the same in every preset, so only the unsanitised
# build boots it, and only that build checks that a second build gives the same bytes.
if(NOT LVDSDXE_SANITIZE)
  add_test(NAME FirmwareBuildIsReproducible
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/efi/check_reproducible.py)
  set_tests_properties(FirmwareBuildIsReproducible PROPERTIES LABELS efi TIMEOUT 300)

  function(add_ovmf_run test)
    add_test(NAME ${test}
             COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/efi/run_in_ovmf.py
                     --timeout 50 ${ARGN}
             WORKING_DIRECTORY ${LVDSDXE_EFI_DIR})
    set_tests_properties(${test} PROPERTIES LABELS "efi;qemu" TIMEOUT 60)
  endfunction()
  add_ovmf_run(OvmfShellLoadsTheDriverWhichFindsNoFlashService
               --file LvdsDxe.efi --command "load LvdsDxe.efi"
               --expect "^Image 'FS0:\\\\LvdsDxe\\.efi' error in StartImage: Unsupported$")
  add_ovmf_run(OvmfRunsTheDriverEndToEnd
               --file LvdsDxe.efi --file LvdsDxeHarness.efi --command LvdsDxeHarness.efi
               --expect "^LvdsDxe end-to-end: PASS$")
  add_ovmf_run(OvmfDispatcherStartsTheDriverOnceTheFlashServiceExists
               --file LvdsDxe.fv --file LvdsDxeHarness.efi
               --command "LvdsDxeHarness.efi dispatch LvdsDxe.fv"
               --expect "^LvdsDxe dispatch: PASS$")

  # The same run on volumes built with a wrong dependency expression: the dispatcher starts the
  # driver before the flash service exists, and the run says so.
  set(wrong_depex_dir ${CMAKE_BINARY_DIR}/efi-wrong-depex)
  file(MAKE_DIRECTORY ${wrong_depex_dir})
  function(add_wrong_depex_run test volume)
    add_test(NAME Package${volume}
             COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/efi/package_driver.py
                     --image ${LVDSDXE_EFI_DIR}/LvdsDxe.efi
                     --package ${CMAKE_SOURCE_DIR}/efi/LvdsDxe.package.toml
                     --fv ${wrong_depex_dir}/${volume}.fv ${ARGN})
    set_tests_properties(Package${volume} PROPERTIES LABELS "efi;qemu" FIXTURES_SETUP ${volume})
    add_ovmf_run(${test}
                 --file ${wrong_depex_dir}/${volume}.fv --file LvdsDxeHarness.efi
                 --command "LvdsDxeHarness.efi dispatch ${volume}.fv"
                 --expect "^LvdsDxe dispatch: FAIL: Dispatch started a driver before the flash")
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${volume})
  endfunction()
  add_wrong_depex_run(OvmfDispatchFailsWithoutADependencyExpression NoDepex --without-depex)
  add_wrong_depex_run(OvmfDispatchFailsWhenTheFlashServiceIsNotADependency NoFlashDepex
                      --depex-protocol 1E5668E2-8481-11D4-BCF1-0080C73C8881)
endif()
