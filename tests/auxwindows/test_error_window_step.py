#!/usr/bin/python3
"""Three error windows of Tokora_AUX at once: each later one stands 30 pixels right of and below the
one before instead of hiding it, with no window manager and under window managers that put a window
where its program chose. twm frames every window with a title bar and i3 floats it in a frame with
one, so a window's real corner lies right of and below the place its program chose
(WM_NORMAL_HINTS); openbox and icewm leave our borderless windows where they are put, icewm two
levels below the root (frame, then an inner window). twm keeps no list of its clients (the windows
are found by WM_STATE), the others do (_NET_CLIENT_LIST). Each row has an X server of its own, and a
window manager reads a configuration of the test's own, never the user's."""

import contextlib
import shutil
import unittest

from aux_session import ERROR_FORM, WINDOW_WAIT, WindowHomeTest
from xsession import WindowManager, XvfbServer, window_names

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

    def test_each_error_window_steps_past_the_one_before(self):
        # (row, window manager, whether it frames the window so that its corner moves)
        rows = (
            ("no window manager", None, False),
            ("twm, a title bar on every window", "twm", True),
            ("openbox", "openbox", False),
            ("icewm, the window two levels below the root", "icewm", False),
            ("i3, floating in a frame with a title bar", "i3", True),
        )
        for row, manager, framed in rows:
            with self.subTest(row=row), contextlib.ExitStack() as stack:
                if manager and not shutil.which(manager):
                    self.skipTest("%s not installed" % manager)
                server = stack.enter_context(XvfbServer())
                if manager:
                    stack.enter_context(WindowManager(manager, server))
                shown = []
                for number in range(3):
                    process = self.start_error_window(server, stack, "Janela %d" % (number + 1))
                    shown.append(self.shown_window(server, process))
                at_first, placed_first, size = shown[0]

                # The first is centred where its program put it: the window manager did not ask
                # for a place nor choose one, and its frame moved it by its border and title bar.
                self.assertEqual(placed_first, ((server.width - size[0]) // 2, (server.height - size[1]) // 2))
                offset = (at_first[0] - placed_first[0], at_first[1] - placed_first[1])
                if framed:
                    self.assertTrue(0 <= offset[0] < FRAME_MOST and 0 < offset[1] < FRAME_MOST, offset)
                else:
                    self.assertEqual(offset, (0, 0))
                # Each later one steps past the one before, as its program put it and as it stands
                # on the screen, at the size it was made.
                for number, (at, placed, later_size) in enumerate(shown[1:], start=1):
                    step = number * STEP
                    self.assertEqual(placed, (placed_first[0] + step, placed_first[1] + step), number)
                    self.assertEqual(at, (at_first[0] + step, at_first[1] + step), number)
                    self.assertEqual(later_size, size)


if __name__ == "__main__":
    unittest.main()
