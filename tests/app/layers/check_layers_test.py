"""Tests of scripts/check-layers: the order's table and the baseline over a small tree."""

import importlib.machinery
import importlib.util
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[3] / "scripts" / "check-layers"
loader = importlib.machinery.SourceFileLoader("check_layers", str(SCRIPT))
spec = importlib.util.spec_from_loader("check_layers", loader)
check_layers = importlib.util.module_from_spec(spec)
loader.exec_module(check_layers)


class OrderTest(unittest.TestCase):
    def test_includes(self):
        cases = [
            # source, included, allowed
            ("app/locations/A.cpp", "app/core/B.h", True),
            ("app/core/A.cpp", "app/locations/B.h", False),
            ("app/ui/settings/A.h", "app/ui/main/B.h", False),
            ("app/ui/main/A.h", "app/ui/settings/B.h", True),
            ("app/core/A.cpp", "app/core/screens/B.h", False),
            ("app/core/screens/A.cpp", "app/ui/main/B.h", True),
            ("app/core/screens/A.cpp", "app/locations/screens/B.h", False),
            ("app/cloud/screens/A.cpp", "app/core/screens/B.h", True),
            ("app/cloud/screens/A.cpp", "app/ui/settings/screens/B.h", False),
            ("app/cloud/screens/plugin/A.cpp", "app/cloud/screens/B.h", True),
            ("app/ui/main/screens/A.cpp", "app/cloud/screens/B.h", True),
            ("app/main.cpp", "app/ui/main/screens/B.h", True),
            ("app/ui/main/screens/A.cpp", "app/main.cpp", False),
        ]
        for source, included, expected in cases:
            with self.subTest(source=source, included=included):
                self.assertEqual(
                    check_layers.allowed(check_layers.layer(source), check_layers.layer(included)),
                    expected)

    def test_folders_outside_the_order_are_not_checked(self):
        for path in ["app/README.md.h", "app/other/A.h", "app/core/inner/A.h", "platform/A.h"]:
            with self.subTest(path=path):
                self.assertIsNone(check_layers.layer(path))


class TreeTest(unittest.TestCase):
    def run_check(self, root, *args):
        saved = sys.argv
        sys.argv = ["check-layers", "--root", str(root), *args]
        try:
            return check_layers.main()
        finally:
            sys.argv = saved

    def test_baseline_tolerates_known_lines_and_only_shrinks(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "app/core").mkdir(parents=True)
            (root / "app/ui/main").mkdir(parents=True)
            (root / "tests/app/layers").mkdir(parents=True)
            (root / "app/ui/main/W.h").write_text("#pragma once\n")
            low = root / "app/core/A.cpp"
            low.write_text('#include "app/ui/main/W.h"\n#include "app/core/B.h"\n')
            self.assertEqual(self.run_check(root), 1)  # new line
            self.assertEqual(self.run_check(root, "--write-baseline"), 0)
            self.assertEqual(self.run_check(root), 0)
            low.write_text('#include "app/core/B.h"\n')
            self.assertEqual(self.run_check(root), 1)  # stale line
            (root / "tests/app/layers/baseline.txt").write_text("# empty\n")
            self.assertEqual(self.run_check(root), 0)


if __name__ == "__main__":
    unittest.main()
