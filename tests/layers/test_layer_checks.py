"""The layer checks themselves, on small trees and archives made here: an include across the layers,
a cycle between two archives, a function defined in two archives and a use that the layer map
does not allow must each fail the check, and a clean layering must pass it."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
CHECK_LAYERS = os.path.join(SCRIPTS, "check_layers.py")
CHECK_LINK_CYCLES = os.path.join(SCRIPTS, "check_link_cycles.py")


def run(*arguments):
    done = subprocess.run([sys.executable, "-B", *arguments], capture_output=True, text=True)
    return done.returncode, done.stdout


class Scratch(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="tokora-layers-")
        self.addCleanup(shutil.rmtree, self.top)

    def write(self, relative, text):
        path = os.path.join(self.top, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
        return path


class IncludeCheck(Scratch):
    """Three folders: Base (used by all), Mid (uses Base) and Top (uses Mid)."""

    def setUp(self):
        super().setUp()
        self.write("Base/Base.h", "#pragma once\n")
        self.write("Base/Base.cpp", '#include "Base.h"\n#include <cstdio>\n#include "openssl/evp.h"\n')
        self.write("Mid/Mid.h", '#pragma once\n#include "Base.h"\n')
        self.write("Mid/Mid.cpp", '#include "Mid.h"\n')
        self.write("Top/Top.cpp", '#include "Mid.h"\n#include "Base.h"\n')
        self.map = self.write("layers.txt", "Base|STATIC_LIBRARY|Base|\nMid|STATIC_LIBRARY|Mid|Base\n"
                                            "Top|EXECUTABLE|Top|Mid\n")

    def test_includes_within_the_layers_pass(self):
        code, output = run(CHECK_LAYERS, self.map, self.top)
        self.assertEqual(code, 0, output)
        self.assertIn("0 include(s) across the layers", output)

    def test_an_include_of_a_higher_layer_fails(self):
        self.write("Base/Base.cpp", '#include "Base.h"\n#include "Mid.h"\n')
        code, output = run(CHECK_LAYERS, self.map, self.top)
        self.assertEqual(code, 1, output)
        self.assertIn("Base/Base.cpp:2 includes Mid.h of Mid", output)

    def test_an_include_of_a_layer_not_linked_fails(self):
        self.write("Side/Side.h", "#pragma once\n")
        self.write("Side/Side.cpp", '#include "Side.h"\n')
        with open(self.map, "a", encoding="utf-8") as handle:
            handle.write("Side|STATIC_LIBRARY|Side|Base\n")
        self.write("Mid/MidMore.h", '#pragma once\n#include "Side.h"\n')
        code, output = run(CHECK_LAYERS, self.map, self.top)
        self.assertEqual(code, 1, output)
        self.assertIn("Mid/MidMore.h:2 includes Side.h of Side", output)


class LinkCheck(Scratch):
    def archive(self, name, source):
        c_file = self.write(name + ".c", source)
        obj = os.path.join(self.top, name + ".o")
        subprocess.run(["cc", "-c", c_file, "-o", obj], check=True)
        path = os.path.join(self.top, "lib%s.a" % name)
        subprocess.run(["ar", "rcs", path, obj], check=True)
        return path

    def test_a_layered_pair_passes(self):
        low = self.archive("Low", "int low(void) { return 1; }\n")
        high = self.archive("High", "int low(void);\nint high(void) { return low(); }\n")
        code, output = run(CHECK_LINK_CYCLES, high, low)
        self.assertEqual(code, 0, output)
        self.assertIn("High -> Low", output)

    def test_a_use_its_cmakelists_does_not_link_fails(self):
        low = self.archive("Low", "int low(void) { return 1; }\n")
        high = self.archive("High", "int low(void);\nint high(void) { return low(); }\n")
        layers = self.write("layers.txt", "Low|STATIC_LIBRARY|Low|\nHigh|STATIC_LIBRARY|High|\n")
        code, output = run(CHECK_LINK_CYCLES, "--layers", layers, high, low)
        self.assertEqual(code, 1, output)
        self.assertIn("not allowed: High uses Low", output)
        self.write("layers.txt", "Low|STATIC_LIBRARY|Low|\nHigh|STATIC_LIBRARY|High|Low\n")
        code, output = run(CHECK_LINK_CYCLES, "--layers", layers, high, low)
        self.assertEqual(code, 0, output)

    def test_a_cycle_fails(self):
        one = self.archive("One", "int two(void);\nint one(void) { return two(); }\n")
        two = self.archive("Two", "int one(void);\nint two(void) { return one(); }\n")
        code, output = run(CHECK_LINK_CYCLES, one, two)
        self.assertEqual(code, 1, output)
        self.assertIn("cycle: One <-> Two", output)

    def test_a_function_defined_in_two_libraries_fails(self):
        first = self.archive("First", "int start(void) { return 1; }\n")
        second = self.archive("Second", "int start(void) { return 2; }\n")
        code, output = run(CHECK_LINK_CYCLES, first, second)
        self.assertEqual(code, 1, output)
        self.assertIn("defined twice: start in First and Second", output)


if __name__ == "__main__":
    unittest.main()
