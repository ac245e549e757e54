#!/usr/bin/python3
"""The X server killed under Tokora_AUX's update window (0, 20, 50, 100 and 300 ms after its first
frame, and after it changed to the offer of a new version, 20 rounds each, every run on an Xvfb
of its own): the program always ends within 5 s, with no sanitizer report, instead of blocking
in Xlib.

Runs go a few at a time, each in a copy of the home: the update window is one per user (a
second one started beside it ends at once), so runs sharing one home would not show theirs."""

import os
import shutil
import subprocess
import sys
import time
import unittest

from update_session import UPDATE_TEXT, UpdateWindowTest
from xsession import software_gl_environment

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gui"))
from xloss import trial_environment, first_frame, run_kill_table  # noqa: E402


class UpdateWindowXServerGoneTest(UpdateWindowTest):

    def start(self, env, workdir):
        home = os.path.join(workdir, "home")
        shutil.copytree(self.home.home, home, symlinks=True)
        env = trial_environment(dict(self.home.env, DISPLAY=env["DISPLAY"],
                                     TOKORA_SCREENSHOT_DIR=env["TOKORA_SCREENSHOT_DIR"], HOME=home,
                                     **software_gl_environment()))
        env["PATH"] = self.opener.bin + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        err_path = os.path.join(workdir, "updater.err")
        with open(err_path, "wb") as err:
            process = subprocess.Popen([self.aux, "UPDATER"], env=env, cwd=workdir, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=err)
        process.stderr_path = err_path
        return process

    def test_after_the_first_frame(self):
        self.assertEqual(run_kill_table(self.start, first_frame), [])

    def test_after_the_change_to_the_offer(self):
        def offered(frames, process, display):
            for _ in range(5):
                try:
                    frame = frames.newest()
                    return frame is not None and self.button_text(frame) == UPDATE_TEXT
                except (OSError, ValueError):
                    time.sleep(0.005)  # a frame replaced under the reader
            return False

        self.assertEqual(run_kill_table(self.start, offered), [])


if __name__ == "__main__":
    unittest.main()
