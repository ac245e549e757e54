"""The Python session helper against a real program: tokora_gui_demo (path in TOKORA_GUI_DEMO)
shown on an Xvfb of the test's own, clicked by object names, its pixels read from its frames."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xsession  # noqa: E402

DEMO = os.environ.get("TOKORA_GUI_DEMO", "")


@unittest.skipUnless(DEMO and os.path.exists(DEMO), "TOKORA_GUI_DEMO not built")
class DemoProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = xsession.XvfbServer()
        cls.server.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.frames = xsession.FrameFolder()
        self.home = tempfile.TemporaryDirectory(prefix="tokora-gui-home-")

    def tearDown(self):
        self.frames.remove()
        self.home.cleanup()

    def start_demo(self, env=None):
        return subprocess.Popen([DEMO], env=env or self.server.environment(self.frames, home=self.home.name),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_click_by_name_closes_with_the_buttons_result(self):
        demo = self.start_demo()
        frame = self.frames.wait_for_object("demo.bClose")
        self.assertEqual(frame.form[0], "demo")
        self.assertEqual(frame.pixel_at_object("demo.red"), (255, 0, 0))
        self.assertEqual(frame.pixel_at_object("demo.bClose"), (0, 0, 255))
        self.assertEqual(frame.pixel_at_object("demo.bWorker"), (0, 255, 0))
        # Centred on the 1280 x 800 screen.
        self.assertEqual(frame.window, (440, 250, 400, 300))
        xsession.click_object(self.server.display, frame, "demo.bClose")
        self.assertEqual(demo.wait(timeout=20), 21)

    def test_window_names_read_with_xprop(self):
        demo = self.start_demo()
        frame = self.frames.wait_for_object("demo")
        names = xsession.window_names(self.server.display, frame)
        # A form without a title of its own is named after the product; the class names the
        # program (as its table names it) and the product.
        self.assertEqual((names.name_type, names.name), ("STRING", "Tokora"))
        self.assertEqual((names.net_name_type, names.net_name), ("UTF8_STRING", "Tokora"))
        self.assertEqual((names.res_name, names.res_class), ("tokora_gui_demo", "Tokora"))
        self.assertEqual(names.window_type, ("_NET_WM_WINDOW_TYPE_NORMAL",))
        self.assertEqual(names.hints, {"program specified location": (440, 250),
                                       "program specified size": (400, 300),
                                       "program specified minimum size": (400, 300),
                                       "program specified maximum size": (400, 300)})
        xsession.click_object(self.server.display, frame, "demo.bClose")
        self.assertEqual(demo.wait(timeout=20), 21)

    def test_worker_close_after_a_click(self):
        demo = self.start_demo()
        frame = self.frames.wait_for_object("demo.bWorker")
        xsession.click_object(self.server.display, frame, "demo.bWorker")
        self.assertEqual(demo.wait(timeout=20), 22)

    def test_centred_below_a_panel(self):
        self.server.set_work_area(0, 24, 1280, 776)
        self.addCleanup(self.server.remove_work_area)
        demo = self.start_demo()
        frame = self.frames.wait_for_object("demo")
        # 800/2 - 300/2 = 250 from the bottom edge counted up, Top 226 below the panel.
        self.assertEqual(frame.window[:2], (440, 250))
        self.assertEqual(frame.form, ("demo", 440, 226))
        xsession.click_object(self.server.display, frame, "demo.bClose")
        self.assertEqual(demo.wait(timeout=20), 21)

    def test_without_display_the_result_is_18_at_once(self):
        env = self.server.environment(self.frames, home=self.home.name)
        del env["DISPLAY"]
        started = time.monotonic()
        demo = self.start_demo(env)
        self.assertEqual(demo.wait(timeout=20), 18)
        self.assertLess(time.monotonic() - started, 5.0)
        self.assertEqual(self.frames.frames(), [])


if __name__ == "__main__":
    unittest.main()
