#!/usr/bin/python3
"""Error windows of Tokora_AUX at once: each later one stands 30 pixels right of and below the one
before instead of hiding it, with no window manager and under window managers that put a window
where its program chose. twm frames every window with a title bar and i3 floats it in a frame with
one, so a window's real corner lies right of and below the place its program chose
(WM_NORMAL_HINTS); openbox, icewm and pekwm leave our borderless windows where they are put, icewm
two levels below the root (frame, then an inner window). twm keeps no list of its clients (the
windows are found by WM_STATE), the others do (_NET_CLIENT_LIST), pekwm one window late. A list
that lags or that a killed window manager left behind hides no window. The steps end where the
next would put part of a window off the screen. Each row has an X server of its own, and a window
manager reads a configuration of the test's own, never the user's."""

import contextlib
import subprocess
import unittest

from aux_session import ERROR_FORM, WINDOW_WAIT, WindowHomeTest, end_process
from xsession import (WindowManager, XvfbServer, client_list, set_client_list, shown_window_of_class,
                      window_manager_runs, window_names)

STEP = 30
# The most a window manager's frame (border and title bar) moves a window from its program's place.
FRAME_MOST = 64


class ErrorWindowStepTest(WindowHomeTest):
    install_certificates = False
    stored_tokens = ()

    def shown_window(self, server, process):
        """(where the window is on the screen, where its program put it, its size) once the process's
        error window has painted and is shown. Under a window manager the first frame may come before
        the window is framed: the frame painted once it is shown gives its place."""
        def shown():
            found = self.newest_frame(ERROR_FORM, pid=process.pid, name="lInfo")
            if found is None:
                return None
            frame = found[1]
            try:
                names = window_names(server.display, frame)
            except LookupError:
                return None
            return frame.window[:2], names.hints.get("program specified location"), frame.window[2:]
        return self.wait_until(shown, WINDOW_WAIT, "the error window of %d shown" % process.pid)

    def show_error_windows(self, server, stack, count):
        """count error windows, one after the other, each once the one before is shown: their
        shown_window()s."""
        shown = []
        for number in range(count):
            process = self.start_error_window(server, stack, "Janela %d" % (number + 1))
            shown.append(self.shown_window(server, process))
        return shown

    def assert_each_steps(self, server, shown, framed):
        at_first, placed_first, size = shown[0]
        # The first is centred where its program put it: the window manager did not ask for a place
        # nor choose one, and its frame moved it by its border and title bar.
        self.assertEqual(placed_first, ((server.width - size[0]) // 2, (server.height - size[1]) // 2))
        offset = (at_first[0] - placed_first[0], at_first[1] - placed_first[1])
        if framed:
            self.assertTrue(0 <= offset[0] < FRAME_MOST and 0 < offset[1] < FRAME_MOST, offset)
        else:
            self.assertEqual(offset, (0, 0))
        # Each later one steps past the one before, as its program put it and as it stands on the
        # screen, at the size it was made.
        for number, (at, placed, later_size) in enumerate(shown[1:], start=1):
            step = number * STEP
            self.assertEqual(placed, (placed_first[0] + step, placed_first[1] + step), number)
            self.assertEqual(at, (at_first[0] + step, at_first[1] + step), number)
            self.assertEqual(later_size, size)

    def test_each_error_window_steps_past_the_one_before(self):
        # (row, window manager, whether it frames the window so that its corner moves)
        rows = (
            ("no window manager", None, False),
            ("twm, a title bar on every window", "twm", True),
            ("openbox", "openbox", False),
            ("icewm, the window two levels below the root", "icewm", False),
            ("i3, floating in a frame with a title bar", "i3", True),
            ("pekwm, which lists a window only once the next one is shown", "pekwm", False),
        )
        for row, manager, framed in rows:
            with self.subTest(row=row), contextlib.ExitStack() as stack:
                server = self.start_desktop(stack, manager)
                self.assert_each_steps(server, self.show_error_windows(server, stack, 3), framed)

    def test_steps_when_the_client_list_lags_a_shown_window(self):
        # openbox lists its clients at once: the test empties the list behind the first window, as
        # a window manager that lags one window behind has it.
        with contextlib.ExitStack() as stack:
            server = stack.enter_context(XvfbServer())
            stack.enter_context(WindowManager("openbox", server))
            shown = self.show_error_windows(server, stack, 1)
            set_client_list(server.display, [])
            self.assertEqual(client_list(server.display), [])
            shown += self.show_error_windows(server, stack, 1)
            self.assert_each_steps(server, shown, framed=False)

    def test_steps_after_the_window_manager_was_killed(self):
        # openbox killed while another program's window is shown leaves its client list on the root,
        # naming that window, and the window its WM_STATE; the windows shown since have neither.
        with contextlib.ExitStack() as stack:
            server = stack.enter_context(XvfbServer())
            # Shown before openbox starts, which takes in the windows it finds (one mapped while it
            # starts up can be passed by).
            other = subprocess.Popen(["xlogo", "-geometry", "100x100+20+20"], env=server.environment(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            stack.callback(end_process, other)
            self.wait_until(lambda: shown_window_of_class(server.display, "XLogo"), WINDOW_WAIT, "xlogo shown")
            manager = WindowManager("openbox", server)
            manager.start()
            stack.callback(manager.stop)
            self.wait_until(lambda: client_list(server.display), WINDOW_WAIT, "xlogo in openbox's client list")
            manager.process.kill()
            manager.process.wait()
            self.wait_until(lambda: not window_manager_runs(server.display), 10, "openbox gone from the screen")
            stale = client_list(server.display)
            self.assertEqual(len(stale), 1, stale)
            self.assert_each_steps(server, self.show_error_windows(server, stack, 3), framed=False)

    def test_steps_end_where_a_window_would_leave_the_screen(self):
        # From (340, 280), 600 x 240 on 1280 x 800: the ninth step puts a window's bottom at 790,
        # a tenth would put it at 820. The eleventh window has no room left: it opens on the tenth.
        with contextlib.ExitStack() as stack:
            server = stack.enter_context(XvfbServer())
            shown = self.show_error_windows(server, stack, 11)
            self.assert_each_steps(server, shown[:10], framed=False)
            self.assertEqual(shown[10], shown[9])
            for at, placed, size in shown:
                self.assertEqual(at, placed)
                self.assertTrue(0 <= at[0] and at[0] + size[0] <= server.width, (at, size))
                self.assertTrue(0 <= at[1] and at[1] + size[1] <= server.height, (at, size))


if __name__ == "__main__":
    unittest.main()
