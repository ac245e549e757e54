#!/usr/bin/python3
"""A program that shows windows keeps no shader cache on disk unless its environment asks for one.
Mesa writes that cache from a thread of its own run at the lowest priority, and a process ends only
once each of its threads has run once more: on a busy machine the program would linger seconds
after its exit, also after its X server has gone. MESA_SHADER_CACHE_DISABLE set by the user is the
user's choice and holds."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xsession  # noqa: E402

DEMO = os.environ.get("TOKORA_GUI_DEMO", "")
SHADER_CACHE_SWITCH = "MESA_SHADER_CACHE_DISABLE"


def thread_names(pid):
    names = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as source:
                names.append(source.read().strip())
        except OSError:
            pass  # a thread that ended meanwhile
    return names


@unittest.skipUnless(DEMO and os.path.exists(DEMO) and shutil.which("Xvfb"), "TOKORA_GUI_DEMO or Xvfb missing")
class ShaderCache(unittest.TestCase):
    def test_no_disk_cache_unless_the_environment_asks_for_one(self):
        # (row, the variable's value in the program's environment, None: not set; whether Mesa
        # keeps its disk cache)
        rows = (
            ("not set", None, False),
            ("set to false by the user", "false", True),
            ("set to true by the user", "true", False),
        )
        for row, value, cached in rows:
            with self.subTest(row=row), xsession.XvfbServer() as server, xsession.FrameFolder() as frames, \
                    tempfile.TemporaryDirectory(prefix="tokora-gui-home-") as home:
                env = server.environment(frames, home=home)
                env.pop(SHADER_CACHE_SWITCH, None)
                # Where the cache would go (else Mesa takes the passwd entry's home, not HOME).
                cache = os.path.join(home, "mesa-shader-cache")
                env["MESA_SHADER_CACHE_DIR"] = cache
                if value is not None:
                    env[SHADER_CACHE_SWITCH] = value
                process = subprocess.Popen([DEMO], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                try:
                    # Drawn: the renderer, and with it any cache, is in place.
                    frames.wait_for_object("demo.red", timeout=60)
                    writers = [name for name in thread_names(process.pid) if "disk$" in name]
                    self.assertEqual(bool(writers), cached, thread_names(process.pid))
                finally:
                    process.kill()
                    process.wait()
                self.assertEqual(os.path.isdir(cache), cached)


if __name__ == "__main__":
    unittest.main()
