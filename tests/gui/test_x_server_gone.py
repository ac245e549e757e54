#!/usr/bin/python3
"""The X server killed under a window (0, 20, 50, 100 and 300 ms after its first frame, 20 rounds
each): the toolkit's demo program and Tokora_AUX's error window end within 5 s every time, with
no sanitizer report. The demo ends with 18, ShowModal's result for no display; the error window's
program with 4, as for any error window."""

import json
import os
import shutil
import unittest

from xloss import first_frame, run_kill_table, start_logged


def build_dir():
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.abspath(os.environ.get("TOKORA_BUILD_DIR") or os.path.join(here, "..", "..", "build"))


class XServerGone(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [name for name in ("Xvfb",) if not shutil.which(name)]
        if missing:
            raise unittest.SkipTest("programs not installed: %s" % ", ".join(missing))

    def check(self, command, extra_env, expected_status):
        statuses = []

        def start(env, workdir):
            env = dict(env)
            env.update(extra_env)
            process = start_logged(command, env, workdir)
            statuses.append(process)
            return process

        failures = run_kill_table(start, first_frame)
        self.assertEqual(failures, [])
        ended = [p.returncode for p in statuses
                 if p.returncode is not None and not getattr(p, "killed_by_harness", False)]
        self.assertTrue(ended)
        self.assertEqual(set(ended), {expected_status})

    def test_demo_window(self):
        demo = os.environ.get("TOKORA_GUI_DEMO") or os.path.join(build_dir(), "tests", "gui", "tokora_gui_demo")
        self.check([demo], {}, 18)

    def test_error_window(self):
        aux = os.path.join(build_dir(), "bundles", "Tokora_AUX.app", "Contents", "MacOS", "Tokora_AUX")
        message = json.dumps({"Titulo": "Falha", "Info": "O certificado foi revogado."}).encode()
        self.check([aux], {"ParamAction": "ERROR", "ParamHashInfo": message.hex().upper()}, 4)


if __name__ == "__main__":
    unittest.main()
