"""The mutation generator on a small source that holds one site of each operator and the places
that must never be mutated."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import tempfile  # noqa: E402

from equivalents import Equivalents  # noqa: E402
from mutants import change_text, constant_variants, generate  # noqa: E402

SOURCE = r'''#include <stdint.h>
#define LIMIT 10
extern "C" {
// a comment: 1 < 2 && "text"
constexpr UINT8 kRows[][2] = {
    {1, 2},
    {1, 4},
    {3, 4},
};
static_assert(sizeof(kRows) == 6);

EFI_STATUS Check(UINTN Count, UINT8* Out) {
  UINT8 Local = static_cast<UINT8>(Count);
  if (Count < 0x30 && Out != nullptr) return EFI_NOT_FOUND;
  Out[0] = Local;
  Emit("Count %d of %a\n", Count);
  for (UINTN i = 0; i < Count; ++i) { Out[i] = 0; }
  Out[1] = 2;
  return EFI_SUCCESS;
}

bool Ready() { return true; }
}
'''


def changes(operator):
    return [(m.line, m.change) for m in generate("Sample.cpp", SOURCE) if m.operator == operator]


class GeneratorTest(unittest.TestCase):
    def test_every_operator_at_its_sites(self):
        self.assertEqual(changes("relational"), [(14, "'<' -> '<='"), (14, "'!=' -> '=='"), (17, "'<' -> '<='")])
        self.assertEqual(changes("logical"), [(14, "'&&' -> '||'")])
        self.assertEqual(changes("row"), [(6, "row '{1, 2}' swapped with the next")])  # not '{1, 4}', keyed apart
        self.assertEqual(changes("remove"), [(15, "removed 'Out[0] = Local;'"),
                                             (16, "removed 'Emit(\"Count %d of %a\\n\", Count);'"),
                                             (17, "removed 'Out[i] = 0;'"), (18, "removed 'Out[1] = 2;'")])
        # No swap reaches across the loop.
        self.assertEqual(changes("swap"), [(15, "'Out[0] = Local;' swapped with the next statement")])
        self.assertEqual(changes("return"), [(14, "return EFI_NOT_FOUND -> EFI_SUCCESS"),
                                             (19, "return EFI_SUCCESS -> EFI_DEVICE_ERROR"),
                                             (22, "return true -> false")])
        self.assertEqual(changes("text"), [(16, '"Count %d of %a\\n" -> "count %d of %a\\n"')])
        self.assertEqual([c for line, c in changes("constant") if line == 14],
                         ["0x30 -> 0x31", "0x30 -> 0x2F", "0x30 -> 0x10"])

    def test_preprocessor_comments_asserts_and_templates_are_left_alone(self):
        lines = {m.line for m in generate("Sample.cpp", SOURCE)}
        self.assertFalse(lines & {1, 2, 3, 4, 10})
        self.assertNotIn(13, {m.line for m in generate("Sample.cpp", SOURCE) if m.operator == "relational"})

    def test_a_mutant_replaces_only_its_range(self):
        for mutant in generate("Sample.cpp", SOURCE):
            mutated = mutant.apply(SOURCE)
            self.assertEqual(mutated[: mutant.start], SOURCE[: mutant.start])
            self.assertEqual(mutated[mutant.start + len(mutant.replacement) :], SOURCE[mutant.end :])
            self.assertEqual(mutated.count("\n"), SOURCE.count("\n"), mutant.describe())

    def test_constants_keep_base_and_suffix(self):
        self.assertEqual(constant_variants("0x3Fu"), ["0x40u", "0x3Eu", "0x1Fu"])
        self.assertEqual(constant_variants("8"), ["9", "7", "24"])
        self.assertEqual(constant_variants("0"), ["1"])
        self.assertEqual(constant_variants("1ULL"), ["2ULL", "0ULL", "3ULL"])
        self.assertEqual(constant_variants("0b101"), ["0b110", "0b100", "0b1"])

    def test_text_changes_a_letter_outside_conversions(self):
        self.assertEqual(change_text('"%-08lx = Value"'), '"%-08lx = value"')
        self.assertEqual(change_text('u"LVDS"'), 'u"lVDS"')
        self.assertIsNone(change_text('"%d\\n"'))


class EquivalentsTest(unittest.TestCase):
    def test_an_entry_names_file_source_line_and_change_with_wildcards(self):
        with tempfile.TemporaryDirectory() as root:
            Path(root, "Sample.cpp").write_text(SOURCE)
            Path(root, "equivalent.txt").write_text(
                "# comment\n"
                "Sample.cpp: if (Count < 0x30 && * return EFI_NOT_FOUND;\n"
                "  0x30 -> * -- reason one\n"
                "*.cpp: {1, 2},\n"
                "  row * swapped with the next -- reason two\n")
            equivalents = Equivalents.load(Path(root, "equivalent.txt"), Path(root))
            reasons = {m.change: equivalents.reason(m) for m in generate("Sample.cpp", SOURCE)}
        self.assertEqual([reasons[c] for c in ("0x30 -> 0x31", "0x30 -> 0x2F", "0x30 -> 0x10")], ["reason one"] * 3)
        self.assertEqual(reasons["row '{1, 2}' swapped with the next"], "reason two")
        self.assertIsNone(reasons["'<' -> '<='"])


if __name__ == "__main__":
    unittest.main()
