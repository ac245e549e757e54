#!/usr/bin/python3
"""Tokora_Desktop without an option and without a display shows nothing and says so: a failure
status and a line on standard error, no frame painted, no sanitizer report. The command-line
options still work there."""

import unittest

from desktop_session import DesktopTest, FrameFolder, SANITIZER_REPORTS


class NoDisplayTest(DesktopTest):
    programs = ()

    def test_without_a_display_the_program_fails_with_a_line_on_standard_error(self):
        home = self.new_home()
        frames = FrameFolder()
        self.addCleanup(frames.remove)
        home.env["TOKORA_SCREENSHOT_DIR"] = frames.path
        home.env.pop("DISPLAY", None)
        done = home.run(timeout=60)
        self.assertNotEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("no window can be shown", done.stderr)
        self.assertEqual(frames.frames(), [])
        for marker in SANITIZER_REPORTS:
            self.assertNotIn(marker, done.stderr)

        # The computer is not associated: the command-line installation is refused, with the
        # provider's reason, and installs nothing.
        done = home.run("--install-certificates")
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(home.store(), {})


if __name__ == "__main__":
    unittest.main()
