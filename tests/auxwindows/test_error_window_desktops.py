#!/usr/bin/python3
"""Tokora_AUX's error window on the desktops users have, each on an X server of the test's own:
two monitors side by side (the window opens whole and centred on the one that holds the pointer),
a monitor narrower than the window (it opens at the monitor's left edge),
a tiling window manager (i3 keeps the window at the size it is drawn at, also one grown for a long
message), and a window made smaller than its form (its frames show the window as the X server has
it, pixel for pixel, the form drawn from its top left corner)."""

import contextlib
import shutil
import unittest

from aux_session import CLOSE_BUTTON, ERROR_FORM, WINDOW_WAIT, WindowHomeTest
from xsession import (WindowManager, XvfbServer, capture_window, read_png_pixels, window_names, window_of_frame,
                      xdotool)

MONITORS = ((0, 0, 1280, 800), (1280, 0, 1280, 800))
FORM_SIZE = (600, 240)
# Wraps to more lines than the window's first height holds: the window grows.
LONG_MESSAGE = ("O servi\u00e7o de assinatura do provedor est\u00e1 temporariamente indispon\u00edvel por "
                "manuten\u00e7\u00e3o programada; tente novamente em alguns minutos ou procure o suporte.")


class ErrorWindowOnDesktops(WindowHomeTest):
    install_certificates = False
    stored_tokens = ()

    def shown_frame(self, server, process, condition=lambda frame: True):
        """The newest frame of the process's error window once its window is shown (and the
        condition holds), with the window's X id."""
        def shown():
            found = self.newest_frame(ERROR_FORM, pid=process.pid, name="lInfo")
            if found is None or not condition(found[1]):
                return None
            window = window_of_frame(server.display, found[1])
            return (found[1], window) if window else None
        return self.wait_until(shown, WINDOW_WAIT, "the error window of %d shown" % process.pid)

    def test_opens_centred_on_the_monitor_that_holds_the_pointer(self):
        with XvfbServer(2560, 800) as server:
            server.set_monitors(MONITORS)
            # (row, where the pointer is, the monitor that holds it)
            rows = (
                ("pointer on the left monitor", (300, 300), MONITORS[0]),
                ("pointer on the right monitor", (1900, 500), MONITORS[1]),
                ("pointer in the right monitor's last column", (2559, 0), MONITORS[1]),
            )
            for row, pointer, monitor in rows:
                with self.subTest(row=row), contextlib.ExitStack() as stack:
                    server.move_pointer(*pointer)
                    process = self.start_error_window(server, stack, row)
                    frame, _ = self.shown_frame(server, process)
                    left, top, width, height = monitor
                    self.assertEqual(frame.window, (left + (width - FORM_SIZE[0]) // 2,
                                                    top + (height - FORM_SIZE[1]) // 2) + FORM_SIZE)

    def test_window_wider_than_its_monitor_opens_at_its_left_edge(self):
        # 600 x 240 on a screen of 500 x 400: its left part, with the title, stays on the screen and
        # it is centred from top to bottom; under a window manager too, which keeps it where its
        # program put it (openbox) or floats it there in a frame (i3).
        rows = (
            ("no window manager", None, False),
            ("openbox", "openbox", False),
            ("i3, floating in a frame with a title bar", "i3", True),
        )
        for row, manager, framed in rows:
            with self.subTest(row=row), contextlib.ExitStack() as stack:
                server = self.start_desktop(stack, manager, 500, 400)
                process = self.start_error_window(server, stack, row)
                frame, _ = self.shown_frame(server, process)
                placed = window_names(server.display, frame).hints["program specified location"]
                self.assertEqual(placed, (0, (400 - FORM_SIZE[1]) // 2))
                self.assertEqual(tuple(frame.window[2:]), FORM_SIZE)
                if framed:
                    self.assertTrue(0 <= frame.window[0] < 64 and placed[1] < frame.window[1] < placed[1] + 64,
                                    frame.window)
                else:
                    self.assertEqual(tuple(frame.window[:2]), placed)

    def test_tiling_window_manager_keeps_the_size_it_is_drawn_at(self):
        if not shutil.which("i3"):
            self.skipTest("i3 not installed")
        with XvfbServer() as server, WindowManager("i3", server):
            # (row, message, whether the window grew for it)
            rows = (
                ("a short message", "Falha na assinatura", False),
                ("a message the window grows for", LONG_MESSAGE, True),
            )
            for row, info, grows in rows:
                with self.subTest(row=row), contextlib.ExitStack() as stack:
                    process = self.start_error_window(server, stack, info)
                    frame, window = self.shown_frame(server, process)
                    size = frame.window[2:]
                    self.assertEqual(size[0], FORM_SIZE[0])
                    self.assertEqual(size[1] > FORM_SIZE[1], grows, size)
                    hints = window_names(server.display, frame).hints
                    self.assertEqual(hints["program specified size"], size)
                    self.assertEqual(hints["program specified minimum size"], size)
                    self.assertEqual(hints["program specified maximum size"], size)
                    # The whole form is on the screen: its close button and the end of its text.
                    self.assertTrue(0 <= frame.window[0] and frame.window[0] + size[0] <= server.width, frame.window)
                    self.assertTrue(0 <= frame.window[1] and frame.window[1] + size[1] <= server.height, frame.window)
                    self.assertIsNotNone(frame.find(CLOSE_BUTTON))

    def test_frame_of_a_window_smaller_than_its_form_shows_the_window(self):
        # As a window manager that ignores the size hints would make it: (row, new width, new
        # height). The form stays drawn from the window's top left corner, its title bar on top.
        rows = (
            ("narrower", FORM_SIZE[0] - 200, None),
            ("shorter", FORM_SIZE[0], 150),
        )
        with XvfbServer() as server:
            for row, width, height in rows:
                with self.subTest(row=row), contextlib.ExitStack() as stack:
                    process = self.start_error_window(server, stack, LONG_MESSAGE)
                    first, window = self.shown_frame(server, process)
                    size = (width, height or first.window[3])
                    xdotool(server.display, "windowsize", window, *size)
                    frame, _ = self.shown_frame(server, process, lambda f: tuple(f.window[2:]) == size)
                    # The screen is read between two looks at the newest frame that agree: no
                    # paint came between the frame and the screen.
                    for _ in range(20):
                        screen_width, screen_height, on_screen = capture_window(server.display, window)
                        newest = self.newest_frame(ERROR_FORM, pid=process.pid, name="lInfo")[1]
                        if newest.number == frame.number:
                            break
                        frame = newest
                    self.assertEqual((screen_width, screen_height), size)
                    frame_width, frame_height, in_frame = read_png_pixels(frame.png_path)
                    self.assertEqual((frame_width, frame_height), size)
                    different = [(x, y) for y in range(size[1]) for x in range(size[0])
                                 if in_frame(x, y) != on_screen(x, y)]
                    self.assertEqual(different[:10], [], "%d pixels differ" % len(different))
                    close = frame.find(CLOSE_BUTTON)
                    if close.left + close.width <= size[0]:
                        # The close button where it was in the whole window.
                        x, y = close.centre()
                        self.assertEqual(in_frame(x, y), first.pixel(x, y))
                    else:
                        # At the form's right edge, cut off with the window's right part.
                        self.assertGreaterEqual(close.left, size[0])


if __name__ == "__main__":
    unittest.main()
