#!/usr/bin/python3
"""What the window tests of Tokora_AUX share: a provisioned home whose host programs get DISPLAY
(an Xvfb of the test's own) and TOKORA_SCREENSHOT_DIR, the frames of each Tokora_AUX process read
by form and object, the Tokora_AUX processes of the home, and the hosts that sign."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "hosts"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

from hostcheck import HomeTest  # noqa: E402
from xsession import (Frame, FrameFolder, WindowManager, XvfbServer, click_object, fixed_size_hints,  # noqa: E402
                      window_names)

CLOSE_BUTTON = "TZeltaGUIFormHeader.bClose"
ERROR_FORM = "TFormMessageError"
WINDOW_WAIT = 60
# What task bars and screen readers call each window, by its form.
WINDOW_TITLES = {
    "TFormRequestPin": "Tokora - Aprova\xe7\xe3o",
    ERROR_FORM: "Tokora - Erro",
    "FormUpdate": "Tokora - Atualiza\xe7\xe3o",
}


def end_process(process):
    """SIGTERM, then SIGKILL after 10 s; waits for the end."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def sanitizer_preload(module):
    """The sanitizer runtimes the module needs, for a host program not built with them."""
    done = subprocess.run(["ldd", module], capture_output=True, text=True, check=True)
    found = re.findall(r"=>\s+(\S*lib(?:asan|ubsan)\.so[.\d]*)\s", done.stdout)
    return ":".join(found)


class WindowHomeTest(HomeTest):
    """A provisioned home and an X server; hosts started with window_env() show Tokora_AUX's windows."""

    programs = ("openssl", "Xvfb", "xdotool")
    stored_tokens = ()

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.home.write_configuration("[Log]\nLOG_Enabled=1\n")
        # A device code that outlives the three minutes the window counts down.
        cls.home.provider.configure(polling_interval=0, code_ttl=300)
        cls.server = XvfbServer()
        cls.server.start()
        cls.addClassCleanup(cls.server.stop)
        cls.frames = FrameFolder()
        cls.addClassCleanup(cls.frames.remove)
        cls.aux = os.path.join(cls.home.bundles_dir, "Tokora_AUX.app", "Contents", "MacOS", "Tokora_AUX")
        cls.piv = os.path.join(cls.home.bundles_dir, "Tokora_PIV.app", "Contents", "MacOS", "Tokora_PIV")

    def setUp(self):
        super().setUp()
        # Each test reads only its own windows' frames, and leaves no window of its own behind.
        for entry in os.listdir(self.frames.path):
            os.remove(os.path.join(self.frames.path, entry))
        # A frame's files never change once listed (they are written aside and renamed): each is
        # read once, not at every look of a wait, which on a busy machine starved the programs.
        self.parsed_frames = {}
        self.addCleanup(self.end_leftover_windows)

    def end_leftover_windows(self):
        """Tokora_AUX programs this test's hosts started and a failed test left open."""
        for pid in self.aux_processes():
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass

    def window_env(self, preload=False):
        env = self.server.environment(self.frames, base=self.home.env)
        if preload and os.environ.get("TOKORA_SANITIZE") == "1":
            runtimes = sanitizer_preload(self.home.module)
            if runtimes:
                env["LD_PRELOAD"] = runtimes
                # The host's own allocations are not ours to judge.
                env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        return env

    # ---- Tokora_AUX processes and their frames ----

    def aux_processes(self):
        """Process ids of the Tokora_AUX programs running in this home."""
        found = []
        home_entry = ("HOME=" + self.home.home).encode()
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                if os.readlink("/proc/%s/exe" % name) != self.aux:
                    continue
                with open("/proc/%s/environ" % name, "rb") as source:
                    if home_entry in source.read().split(b"\0"):
                        found.append(int(name))
            except OSError:
                continue
        return found

    def wait_until(self, condition, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.02)
        self.fail("%s: not within %s s" % (what, timeout))

    def newest_frame(self, form, pid=None, name=None, text=None, exclude_pids=()):
        """(pid, frame): the newest frame of the form (of one process, or of any not excluded) that
        shows the object name (with the text, when given); None when there is none."""
        candidates = []
        for entry in os.listdir(self.frames.path):
            if entry.startswith(".") or not entry.endswith(".objects"):
                continue
            parts = entry[:-len(".objects")].split("-")
            frame_pid, number = int(parts[0]), int(parts[-1])
            if (pid is not None and frame_pid != pid) or frame_pid in exclude_pids:
                continue
            candidates.append((number, frame_pid, entry))
        for number, frame_pid, entry in sorted(candidates, reverse=True):
            frame = self.parsed_frames.get(entry)
            if frame is None:
                try:
                    frame = Frame(os.path.join(self.frames.path, entry))
                except (OSError, ValueError):
                    continue
                self.parsed_frames[entry] = frame
            if frame.form[0] != form:
                continue
            if name is not None:
                item = frame.find(name)
                if item is None or (text is not None and item.text != text):
                    continue
            return frame_pid, frame
        return None

    def wait_frame(self, form, timeout, pid=None, name=None, text=None, exclude_pids=()):
        """(pid, frame) of the first matching frame to appear."""
        return self.wait_until(lambda: self.newest_frame(form, pid, name, text, exclude_pids), timeout,
                               "frame of %s with %s=%r" % (form, name, text))

    def frame_with_text(self, form, name, part, pid=None, exclude_pids=()):
        """(pid, frame): the newest frame of the form (of one process, or of any not excluded) whose
        object shows a text holding part; None when there is none."""
        found = self.newest_frame(form, pid, name, exclude_pids=exclude_pids)
        return found if found and part in found[1].find(name).text else None

    def click(self, frame, name):
        click_object(self.server.display, frame, name)

    def assert_window_names(self, frame):
        """The window that painted the frame (still shown) is named after what it is, in ISO-8859-1
        and in UTF-8, belongs to Tokora_AUX and the product, is a dialog, tells where the program
        put it and keeps its size: the least and the most it may have."""
        names = window_names(self.server.display, frame)
        title = WINDOW_TITLES[frame.form[0]]
        self.assertEqual((names.name_type, names.name), ("STRING", title))
        self.assertEqual((names.net_name_type, names.net_name), ("UTF8_STRING", title))
        self.assertEqual((names.res_name, names.res_class), ("Tokora_AUX", "Tokora"))
        self.assertEqual(names.window_type, ("_NET_WM_WINDOW_TYPE_DIALOG",))
        self.assertEqual(names.hints, fixed_size_hints(frame.window))

    def start_desktop(self, stack, manager, width=1280, height=800):
        """An X server of the test's own (width x height) with the window manager (a name of
        xsession.WINDOW_MANAGERS, or None for none) on it, both ended with the stack
        (contextlib.ExitStack); the test is skipped when the window manager is not installed."""
        if manager and not shutil.which(manager):
            self.skipTest("%s not installed" % manager)
        server = stack.enter_context(XvfbServer(width, height))
        if manager:
            stack.enter_context(WindowManager(manager, server))
        return server

    def start_error_window(self, server, stack, info):
        """Tokora_AUX ERROR with the message info on the server (an XvfbServer of the test's own),
        ended with the stack (contextlib.ExitStack), before the server goes."""
        message = json.dumps({"Titulo": "Falha", "Info": info}).encode()
        process = subprocess.Popen([self.aux, "ERROR", message.hex().upper()],
                                   env=server.environment(self.frames, base=self.home.env), cwd=self.home.root,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stack.callback(end_process, process)
        return process

    def close_error_window(self, text, exclude_pids=()):
        """Waits for the error window with text (ISO-8859-1), checks that it is still open, closes
        it with its close button and waits for its program to end. Its process id."""
        error_pid, frame = self.wait_frame(ERROR_FORM, WINDOW_WAIT, name="lInfo", text=text,
                                           exclude_pids=exclude_pids)
        self.assertIn(error_pid, self.aux_processes())
        self.assert_window_names(frame)
        self.click(frame, CLOSE_BUTTON)
        self.wait_until(lambda: error_pid not in self.aux_processes(), 10, "the error window's program ending")
        return error_pid

    def module_log(self):
        text = ""
        folder = os.path.join(self.home.work, "Log")
        for entry in sorted(os.listdir(folder)) if os.path.isdir(folder) else ():
            if "Tokora_PKCS11" in entry or "Tokora_PIV" in entry:
                with open(os.path.join(folder, entry), encoding="latin-1") as source:
                    text += source.read()
        return text

    def token_path(self, user):
        return os.path.join(self.home.work, "TokenSession", self.home.key_id(user).decode() + ".conf")

    def token_stored(self, user):
        return os.path.exists(self.token_path(user))

    def forget_token(self, user):
        """No stored access token: the next signature needs the phone."""
        if os.path.exists(self.token_path(user)):
            os.remove(self.token_path(user))

    # ---- hosts ----

    def start_pkcs11_tool(self, user, block, signature_path):
        block_path = self.write(os.path.basename(signature_path) + ".block", block)
        if os.path.exists(signature_path):
            os.remove(signature_path)
        process = subprocess.Popen(["pkcs11-tool", "--module", self.home.module, "--sign", "-m", "RSA-PKCS",
                                    "--id", self.home.key_id(user).hex(), "-i", block_path, "-o", signature_path],
                                   env=self.window_env(preload=True), cwd=self.home.root, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def token_instance(self):
        folder = os.path.join(self.home.work, "TokenConfig")
        for entry in os.listdir(folder):
            if entry.endswith(".tokenconfig"):
                with open(os.path.join(folder, entry)) as source:
                    for line in source:
                        fields = line.split()
                        if len(fields) == 2 and fields[0] == "instance":
                            return fields[1]
        self.fail("no token configuration in " + folder)

    def start_piv_sign(self, user, message, signature_path):
        message_path = self.write(os.path.basename(signature_path) + ".msg", message)
        if os.path.exists(signature_path):
            os.remove(signature_path)
        process = subprocess.Popen([self.piv, "--sign", self.token_instance(), self.home.key_id(user).decode(),
                                    "kSecKeyAlgorithmRSASignatureMessagePKCS1v15SHA256", message_path, signature_path],
                                   env=self.window_env(), cwd=self.home.root, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process, message_path

    def finish(self, process, timeout=240):
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out + err
