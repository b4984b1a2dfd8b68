"""The packaging tool and the reader as programs: the driver's package description, what they
write and print, and the one-line errors for bad input, after which nothing was written."""
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from firmware_fixtures import EFI, FILE_GUID, FLASH_SERVICE, TINY_IMAGE, VARIABLE_ARCH
from pi import depex, ffs, volume

PACKAGE = EFI / "LvdsDxe.package.toml"
ROOT = EFI.parent


def run(script: str, *arguments: str | Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(EFI / script), *map(str, arguments)],
                          capture_output=True, text=True)


def firmware_guid(header: Path, name: str) -> bytes:
    """A GUID as a firmware header initialises it: {Data1, Data2, Data3, {Data4...}}."""
    match = re.search(rf"{name} = \{{\s*([^;]*)\}};", header.read_text())
    numbers = [int(number, 16) for number in re.findall(r"0x[0-9A-Fa-f]+", match.group(1))]
    return (numbers[0].to_bytes(4, "little") + numbers[1].to_bytes(2, "little") +
            numbers[2].to_bytes(2, "little") + bytes(numbers[3:]))


class Packaging(unittest.TestCase):
    def setUp(self):
        self.folder = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.image = self.folder / "LvdsDxe.efi"
        self.image.write_bytes(TINY_IMAGE)

    def package(self, *options: str | Path) -> subprocess.CompletedProcess:
        return run("package_driver.py", "--image", self.image, "--package", PACKAGE,
                   "--ffs", self.folder / "LvdsDxe.ffs", "--fv", self.folder / "LvdsDxe.fv",
                   *options)

    def test_the_driver_file_and_its_volume(self):
        self.assertEqual(self.package().returncode, 0)
        stored = (self.folder / "LvdsDxe.ffs").read_bytes()
        parsed = ffs.parse_file(stored)
        self.assertEqual((parsed.name, parsed.type), (FILE_GUID, ffs.DRIVER))
        self.assertEqual([s.type for s in parsed.sections],
                         [ffs.PE32, ffs.DXE_DEPEX, ffs.USER_INTERFACE, ffs.VERSION])
        self.assertEqual(parsed.section(ffs.PE32).content, TINY_IMAGE)
        self.assertEqual(ffs.section_text(parsed.section(ffs.USER_INTERFACE)), "LvdsDxe")
        # The flash service and the variable services, both required, and nothing else.
        self.assertEqual(parsed.section(ffs.DXE_DEPEX).content,
                         depex.all_of([FLASH_SERVICE, VARIABLE_ARCH]))
        # Readable by all as any built file is, whatever mode the temporary file had.
        umask = os.umask(0o022)
        os.umask(umask)
        for name in ("LvdsDxe.ffs", "LvdsDxe.fv"):
            self.assertEqual((self.folder / name).stat().st_mode & 0o777, 0o666 & ~umask, name)
        held = volume.parse_volume((self.folder / "LvdsDxe.fv").read_bytes())
        self.assertEqual([(offset, f.size) for offset, f in held.files], [(0x48, len(stored))])

        shown = run("read_firmware.py", self.folder / "LvdsDxe.ffs", self.folder / "LvdsDxe.fv")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertRegex(shown.stdout, r"^LvdsDxe\.ffs: \d+ bytes, DRIVER 2ECD3AFF-[^\n]*\n"
                                       r"LvdsDxe\.fv: 4096 bytes, FFS2, 1 blocks of 4096,[^\n]*\n$")

    def test_depex_protocols_match_the_firmware_definition(self):
        self.assertEqual(FLASH_SERVICE, firmware_guid(ROOT / "LVDS/FlashServiceProtocol.h",
                                                      "gFlashServiceProtocolGuid"))

    def test_depex_left_out_or_replaced(self):
        self.assertEqual(self.package("--without-depex").returncode, 0)
        parsed = ffs.parse_file((self.folder / "LvdsDxe.ffs").read_bytes())
        self.assertIsNone(parsed.section(ffs.DXE_DEPEX))
        self.assertEqual(self.package("--depex-protocol", "1E5668E2-8481-11D4-BCF1-0080C73C8881")
                         .returncode, 0)
        parsed = ffs.parse_file((self.folder / "LvdsDxe.ffs").read_bytes())
        self.assertEqual(parsed.section(ffs.DXE_DEPEX).content, depex.all_of([VARIABLE_ARCH]))

    def test_bad_input_one_line_and_nothing_written(self):
        package = self.folder / "bad.toml"
        good = PACKAGE.read_text()
        cases = {
            "not an image": ([], b"MZ not a PE", None, "LvdsDxe.efi: not a PE image"),
            "no image": (["--image", self.folder / "absent.efi"], None, None,
                         "absent.efi: No such file or directory"),
            "bad depex GUID": (["--depex-protocol", "755B6596-6896"], None, None,
                               "'755B6596-6896' is not a GUID"),
            "bad file GUID": (["--package", package], None,
                              good.replace("2ECD3AFF-2C9C", "2ECD3AFF2C9C"), "is not a GUID"),
            "no name": (["--package", package], None,
                        good.replace('name = "LvdsDxe"', ""), "no 'name' entry"),
            "build number": (["--package", package], None,
                             good.replace("build-number = 1", "build-number = 70000"),
                             "build-number must be a number from 0 to 65535"),
            "not TOML": (["--package", package], None, "[file", "bad.toml: "),
        }
        for case, (options, image, description, message) in cases.items():
            with self.subTest(case):
                (self.folder / "LvdsDxe.ffs").write_bytes(b"kept")
                (self.folder / "LvdsDxe.fv").unlink(missing_ok=True)
                self.image.write_bytes(TINY_IMAGE if image is None else image)
                if description is not None:
                    package.write_text(description)
                result = self.package(*options)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual((self.folder / "LvdsDxe.ffs").read_bytes(), b"kept")
                self.assertFalse((self.folder / "LvdsDxe.fv").exists())

    def test_reader_names_the_bad_file_in_one_line(self):
        self.assertEqual(self.package().returncode, 0)
        stored = (self.folder / "LvdsDxe.ffs").read_bytes()
        held = bytearray((self.folder / "LvdsDxe.fv").read_bytes())
        held[50] ^= 1
        (self.folder / "cut.ffs").write_bytes(stored[:40])
        (self.folder / "summed.fv").write_bytes(held)
        cases = (("cut.ffs", f"file at 0x0: truncated: size {len(stored)}, 40 bytes present"),
                 ("summed.fv", "wrong header checksum"))
        for name, message in cases:
            with self.subTest(name):
                result = run("read_firmware.py", self.folder / name)
                self.assertEqual((result.returncode, result.stdout), (1, ""))
                self.assertEqual(result.stderr, f"{name}: {message}\n")


if __name__ == "__main__":
    unittest.main()
