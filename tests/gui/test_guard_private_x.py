#!/usr/bin/python3
"""The guard's private X folder (scripts/loopback-only.sh --private-x), as the test stages run it:
an X server outside the guarded run is neither listed nor reachable inside, one started inside is
not reachable outside, and a run without the option (the demonstration's) still reaches the
display outside. Each server has a screen size of its own, so a connection tells whose it is.
Each guarded run here is a new one (the guard variables of the run around it are dropped); where
the machine cannot make its namespaces, the cases are skipped with the guard's reason."""

import os
import re
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import xsession  # noqa: E402

GUARD = os.path.join(HERE, "..", "..", "scripts", "loopback-only.sh")
X_FOLDER = "/tmp/.X11-unix"
OUTSIDE_SIZE = (336, 224)
INSIDE_SIZE = (320, 208)


def fresh_environment():
    env = dict(os.environ)
    for name in ("TOKORA_NETWORK_GUARD", "TOKORA_X_GUARD", "DISPLAY"):
        env.pop(name, None)
    return env


def screen_size(display):
    """The screen size xdpyinfo reads on display, or None when no server answers there (or one
    that hangs: not the test's own)."""
    try:
        done = subprocess.run(["xdpyinfo", "-display", display], capture_output=True, text=True, timeout=20)
    except subprocess.TimeoutExpired:
        return None
    found = re.search(r"dimensions:\s+(\d+)x(\d+) pixels", done.stdout)
    return (int(found.group(1)), int(found.group(2))) if done.returncode == 0 and found else None


def guarded(script, private_x, stdin=None, stdout=subprocess.PIPE):
    """A new guarded run of a shell script; it starts with one line naming both guards."""
    command = [GUARD] + (["--private-x"] if private_x else [])
    command += ["/bin/sh", "-c", 'echo "guards ${TOKORA_NETWORK_GUARD:-} ${TOKORA_X_GUARD:-}"; ' + script]
    return subprocess.Popen(command, env=fresh_environment(), stdin=stdin, stdout=stdout,
                            stderr=subprocess.PIPE, text=True)


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdpyinfo"), "Xvfb or xdpyinfo missing")
class PrivateXFolder(unittest.TestCase):
    def setUp(self):
        self.outside = xsession.XvfbServer(*OUTSIDE_SIZE)
        self.outside.start()
        self.addCleanup(self.outside.stop)
        self.assertEqual(screen_size(self.outside.display), OUTSIDE_SIZE)

    def skip_unless_guarded(self, first_line, stderr):
        guards = first_line.split()
        if guards[1:2] != ["namespace"]:
            self.skipTest("no network namespace can be made here: " + stderr.strip())
        if guards[2:3] != ["private"]:
            self.skipTest("no private X folder can be made here: " + stderr.strip())

    def test_a_server_outside_is_neither_listed_nor_reached_inside(self):
        number = self.outside.display.lstrip(":")
        run = guarded('ls -A %s; xdpyinfo -display %s > /dev/null 2>&1 && echo reached || echo refused'
                      % (X_FOLDER, self.outside.display), private_x=True)
        out, err = run.communicate(timeout=120)
        lines = out.splitlines()
        self.skip_unless_guarded(lines[0], err)
        self.assertEqual(run.returncode, 0, err)
        self.assertNotIn("X" + number, lines[1:-1])
        self.assertEqual(lines[1:-1], [], "the private folder starts empty")
        self.assertEqual(lines[-1], "refused")

    def test_a_server_inside_is_not_reached_outside(self):
        # The server inside reports its number, then runs until the test closes its input.
        script = ('exec 4>&1; Xvfb -displayfd 4 -screen 0 %dx%dx24 -nolisten tcp -noreset 2> /dev/null & server=$!; '
                  'read -r _; kill $server; wait $server' % INSIDE_SIZE)
        run = guarded(script, private_x=True, stdin=subprocess.PIPE)
        self.addCleanup(run.communicate, timeout=60)
        first = run.stdout.readline()
        if first.split()[1:3] != ["namespace", "private"]:
            self.skip_unless_guarded(first, run.communicate(timeout=60)[1])
        number = run.stdout.readline().strip()
        self.assertRegex(number, r"^\d+$", "the server inside did not report its display")
        # Whatever answers at that number outside (perhaps another test's server) is not it.
        self.assertNotEqual(screen_size(":" + number), INSIDE_SIZE)

    def test_a_run_without_the_option_reaches_the_display_outside(self):
        run = guarded("xdpyinfo -display %s | grep dimensions:" % self.outside.display, private_x=False)
        out, err = run.communicate(timeout=120)
        lines = out.splitlines()
        if lines[0].split()[1:2] != ["namespace"]:
            self.skipTest("no network namespace can be made here: " + err.strip())
        self.assertEqual(run.returncode, 0, err)
        self.assertIn("%dx%d pixels" % OUTSIDE_SIZE, lines[1])


if __name__ == "__main__":
    unittest.main()
