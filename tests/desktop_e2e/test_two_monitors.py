#!/usr/bin/python3
"""Tokora_Desktop on a desktop of two monitors side by side (one X screen of 2560 x 800 whose RandR
monitors are its halves): the splash and the main window open whole and centred on the monitor that
holds the pointer, never across the seam between the two."""

import unittest

from desktop_session import MAIN_FORM, SPLASH_FORM, DesktopTest

MONITORS = ((0, 0, 1280, 800), (1280, 0, 1280, 800))
# The splash is 700 x 470, the main window 900 x 500.
SIZES = {SPLASH_FORM: (700, 470), MAIN_FORM: (900, 500)}


def centred_on(monitor, size):
    left, top, width, height = monitor
    return (left + (width - size[0]) // 2, top + (height - size[1]) // 2) + size


class TwoMonitors(DesktopTest):
    screen_size = (2560, 800)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server.set_monitors(MONITORS)

    def test_windows_open_centred_on_the_pointers_monitor(self):
        # (row, where the pointer is, the monitor that holds it)
        rows = (
            ("pointer on the left monitor", (200, 200), MONITORS[0]),
            ("pointer on the right monitor", (2400, 700), MONITORS[1]),
        )
        for row, pointer, monitor in rows:
            with self.subTest(row=row):
                self.server.move_pointer(*pointer)
                run = self.start_desktop(self.new_home())
                splash = run.wait(lambda frame: frame.form[0] == SPLASH_FORM, timeout=60, what="the splash")
                self.assertEqual(splash.window, centred_on(monitor, SIZES[SPLASH_FORM]))
                main = run.wait(lambda frame: frame.form[0] == MAIN_FORM, timeout=60, what="the main window")
                self.assertEqual(main.window, centred_on(monitor, SIZES[MAIN_FORM]))
                run.assert_window_names(main)
                run.close_window(main)


if __name__ == "__main__":
    unittest.main()
