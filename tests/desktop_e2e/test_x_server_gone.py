#!/usr/bin/python3
"""The X server killed under Tokora_Desktop (0, 20, 50, 100 and 300 ms after its first frame, and
after a page change of the association wizard, 20 rounds each, every run on an Xvfb of its own):
the program always ends within 5 s, with no sanitizer report, instead of blocking in Xlib."""

import os
import sys
import time
import unittest

from desktop_session import (ASSOCIAR_TITLE, AVANCAR_TEXT, MAIN_FORM, STEP_TITLES, DesktopTest, caption_object,
                             desktop_program, text_of)
from xsession import xdotool

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gui"))
from xloss import first_frame, run_kill_table, start_logged  # noqa: E402


def newest(frames):
    for _ in range(5):
        try:
            return frames.newest()
        except (OSError, ValueError):
            time.sleep(0.005)  # a frame replaced under the reader
    return None


class XServerGoneTest(DesktopTest):
    programs = ("Xvfb", "xdotool")

    def start(self, env, workdir):
        home = self.new_home()
        env = dict(env)
        env["HOME"] = home.home
        for name in ("TOKORA_BUNDLES_DIR", "USER", "LANG"):
            env[name] = home.env[name]
        return start_logged([desktop_program()], env, workdir)

    # The first frame is the splash's. With its display gone the program goes on to its main window
    # and opens the display again by the same name: it must find no server there (xloss holds the
    # number), and ends with the code for no display.
    def test_after_the_first_frame(self):
        self.assertEqual(run_kill_table(self.start, first_frame), [])

    def test_after_a_page_change(self):
        def page_changed(frames, process, display):
            # The wizard's first step: "AVANÇAR" clicked once; then the step that follows it.
            state = getattr(process, "clicked", None)
            frame = newest(frames)
            if frame is None or frame.form[0] != MAIN_FORM:
                return False
            if state is None:
                if text_of(frame, ASSOCIAR_TITLE) != STEP_TITLES[0]:
                    return False
                button = caption_object(frame, AVANCAR_TEXT)
                if button is None:
                    return False
                x, y = button.centre()
                xdotool(display, "mousemove", frame.window[0] + x, frame.window[1] + y, "click", 1)
                process.clicked = frame.number
                return False
            return frame.number > state and text_of(frame, ASSOCIAR_TITLE) == STEP_TITLES[1]

        self.assertEqual(run_kill_table(self.start, page_changed), [])


if __name__ == "__main__":
    unittest.main()
