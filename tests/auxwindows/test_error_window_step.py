#!/usr/bin/python3
"""Two error windows of Tokora_AUX at once: the second stands 30 pixels right of and below the
first instead of hiding it, with no window manager and under window managers that put a window
where its program chose. twm frames every window with a title bar, so a window's real corner lies
right of and below the place its program chose (WM_NORMAL_HINTS); openbox leaves our borderless
windows where they are put. Each row has an X server of its own, and a window manager reads a
configuration of the test's own, never the user's."""

import contextlib
import json
import shutil
import signal
import subprocess
import unittest

from aux_session import ERROR_FORM, WINDOW_WAIT, WindowHomeTest
from xsession import WindowManager, XvfbServer, window_names

STEP = 30
# The most a window manager's frame (border and title bar) moves a window from its program's place.
FRAME_MOST = 64


class ErrorWindowStepTest(WindowHomeTest):
    install_certificates = False
    stored_tokens = ()

    def start_error_window(self, server, stack, info):
        """Tokora_AUX ERROR on the server, ended with the stack (before the server goes)."""
        message = json.dumps({"Titulo": "Falha", "Info": info}).encode()
        process = subprocess.Popen([self.aux, "ERROR", message.hex().upper()],
                                   env=server.environment(self.frames, base=self.home.env), cwd=self.home.root,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stack.callback(self.end_process, process)
        return process

    @staticmethod
    def end_process(process):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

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

    def test_second_error_window_steps_past_the_first(self):
        # (row, window manager, whether it frames the window so that its corner moves)
        rows = (
            ("no window manager", None, False),
            ("twm, a title bar on every window", "twm", True),
            ("openbox", "openbox", False),
        )
        for row, manager, framed in rows:
            with self.subTest(row=row), contextlib.ExitStack() as stack:
                if manager and not shutil.which(manager):
                    self.skipTest("%s not installed" % manager)
                server = stack.enter_context(XvfbServer())
                if manager:
                    stack.enter_context(WindowManager(manager, server))
                first = self.start_error_window(server, stack, "Primeira janela")
                at_first, placed_first, size = self.shown_window(server, first)
                second = self.start_error_window(server, stack, "Segunda janela")
                at_second, placed_second, _ = self.shown_window(server, second)

                # The first is centred where its program put it: the window manager did not ask
                # for a place nor choose one, and its frame moved it by its border and title bar.
                self.assertEqual(placed_first, ((server.width - size[0]) // 2, (server.height - size[1]) // 2))
                offset = (at_first[0] - placed_first[0], at_first[1] - placed_first[1])
                if framed:
                    self.assertTrue(0 <= offset[0] < FRAME_MOST and 0 < offset[1] < FRAME_MOST, offset)
                else:
                    self.assertEqual(offset, (0, 0))
                # The second steps past it, as its program put it and as it stands on the screen.
                self.assertEqual(placed_second, (placed_first[0] + STEP, placed_first[1] + STEP))
                self.assertEqual(at_second, (at_first[0] + STEP, at_first[1] + STEP))


if __name__ == "__main__":
    unittest.main()
