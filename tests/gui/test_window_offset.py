#!/usr/bin/python3
"""A second window of the same kind opens offset from the first: two tokora_gui_demo programs
(the same 400 x 300 centred form) on one X server, a third on top of both; each later window
is 30 pixels right and down of the one it would otherwise hide. When the first goes, a new one
takes the centre again."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xsession  # noqa: E402

DEMO = os.environ.get("TOKORA_GUI_DEMO", "")
STEP = 30


@unittest.skipUnless(DEMO and os.path.exists(DEMO) and shutil.which("Xvfb"), "TOKORA_GUI_DEMO or Xvfb missing")
class WindowOffset(unittest.TestCase):
    def setUp(self):
        self.server = xsession.XvfbServer()
        self.server.start()
        self.addCleanup(self.server.stop)
        self.home = tempfile.TemporaryDirectory(prefix="tokora-gui-home-")
        self.addCleanup(self.home.cleanup)
        self.processes = []
        self.addCleanup(self.stop_all)

    def stop_all(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait()

    def show_demo(self):
        """Starts a demo with a frame folder of its own; its window's position once it has painted."""
        frames = xsession.FrameFolder()
        self.addCleanup(frames.remove)
        process = subprocess.Popen([DEMO], env=self.server.environment(frames, home=self.home.name),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        frame = frames.wait_for_object("demo.red", timeout=60)
        # The window manager is told the place the window was moved to, not where it was made.
        names = xsession.window_names(self.server.display, frame)
        self.assertEqual(names.hints.get("program specified location"), frame.window[:2])
        return process, frame.window[:2]

    def test_each_window_steps_past_the_one_it_would_hide(self):
        first, at_first = self.show_demo()
        self.assertEqual(at_first, ((1280 - 400) // 2, (800 - 300) // 2))
        _, at_second = self.show_demo()
        self.assertEqual(at_second, (at_first[0] + STEP, at_first[1] + STEP))
        _, at_third = self.show_demo()
        self.assertEqual(at_third, (at_first[0] + 2 * STEP, at_first[1] + 2 * STEP))
        # The centre is free again once its window has gone.
        first.kill()
        first.wait()
        _, at_fourth = self.show_demo()
        self.assertEqual(at_fourth, at_first)


if __name__ == "__main__":
    unittest.main()
