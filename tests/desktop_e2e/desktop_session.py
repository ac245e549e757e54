#!/usr/bin/python3
"""What the end-to-end tests of Tokora_Desktop's windows share.

Each test class has its own stand-in provider (association required, as the provider requires it)
and its own Xvfb; each test its own home folder and frame folder, and starts the real
Tokora_Desktop in them. The test reads the frames the program paints (TOKORA_SCREENSHOT_DIR: a PNG
picture and the list of visible objects beside each) and clicks objects by name with xdotool.
Everything started is stopped by its process id.

    class MyTest(DesktopTest):
        def test_something(self):
            home = self.new_home()
            run = self.start_desktop(home)
            frame = run.wait(lambda f: f.form[0] == MAIN_FORM and text_of(f, TITLE) == "..")
            run.click(frame, AVANCAR)
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "servers", "provider"))

from control import StandinProvider  # noqa: E402
from xsession import FrameFolder, XvfbServer, click_object, fixed_size_hints, window_names, xdotool  # noqa: E402

MAIN_FORM = "TFormMain"
SPLASH_FORM = "TFormSplash"
# What task bars and screen readers call each window, by its form.
WINDOW_TITLES = {SPLASH_FORM: "Tokora", MAIN_FORM: "Tokora"}
WINDOW_TYPES = {SPLASH_FORM: "_NET_WM_WINDOW_TYPE_SPLASH", MAIN_FORM: "_NET_WM_WINDOW_TYPE_NORMAL"}
CLOSE_BUTTON = "TZeltaGUIFormHeader.bClose"
BUTTON_CAPTION = "TZeltaGUIButton.lInfoButton"
GRID_CELL = "TZeltaGUIGridCell.lInfo"

# Association page
ASSOCIAR_TITLE = "layAssociar.lTitulo"
ASSOCIAR_INFO = "layAssociar.lInfo"
ASSOCIAR_VOLTAR = "layButton.bVoltar"
ASSOCIAR_AVANCAR = "layButton.bAvancar"
ASSOCIAR_CONCLUIR = "layButtonConcluido.bConcluir"
ASSOCIAR_QR = "layButton.imgIcone"
ASSOCIAR_WAIT_INFO = "layAssociarCenter.aWaitInfo"
# Home page
HOME_TITLE = "TTabHome.lTitulo"
HOME_ASSOCIAR = "layButton.bAssociar"
HOME_CERTIFICADOS = "layButton.bCertificados"
HOME_DISPOSITIVOS = "layButton.bDispositivos"
# Certificates and devices pages (the devices page's labels carry the certificates page's names)
LIST_TITLE = "TTabCertificados.lTitulo"
LIST_INFO = "TTabCertificados.lInfo"
# Error and version pages
ERROR_TITLE = "TTabErroGeral.lTitulo"
ERROR_INFO = "TTabErroGeral.lInfo"
VERSION_TITLE = "TTabVersion.lTitulo"

STEP_TITLES = ("Voc\xea adquiriu o seu certificado Tokora!", "Associar dispositivo m\xf3vel", "Validando Dispositivo",
               "Certificados Instalados", "Tudo Pronto!")
HOME_TEXT = "Bem-vindo ao Tokora Desktop"
AVANCAR_TEXT = "AVAN\xc7AR"
NOT_ASSOCIATED = ("Computador n\xe3o associado. Associe este computador \xe0 sua conta pelo aplicativo no seu "
                  "dispositivo m\xf3vel.")

SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: UndefinedBehavior")


def build_dir():
    """The build folder CTest names (TOKORA_BUILD_DIR), else ./build of the source tree."""
    return os.path.abspath(os.environ.get("TOKORA_BUILD_DIR") or os.path.join(HERE, "..", "..", "build"))


def desktop_program(build=None):
    return os.path.join(build or build_dir(), "bundles", "Tokora_Desktop.app", "Contents", "MacOS", "Tokora_Desktop")


# ---- reading frames ----

def objects_named(frame, name):
    return [item for item in frame.objects if item.name == name]


def text_of(frame, name):
    """The text of the first visible object of that name, or None when none is visible."""
    item = frame.find(name)
    return item.text if item is not None else None


def captions(frame):
    """The captions of the visible buttons (the header's close button has none)."""
    return [item.text for item in objects_named(frame, BUTTON_CAPTION) if item.text]


def caption_object(frame, caption):
    for item in objects_named(frame, BUTTON_CAPTION):
        if item.text == caption:
            return item
    return None


def grid_rows(frame):
    """The visible grid cells' texts, a list per row (top to bottom, cells left to right); the
    header is the first row."""
    rows = {}
    for item in objects_named(frame, GRID_CELL):
        rows.setdefault(item.top, []).append(item)
    return [[cell.text for cell in sorted(rows[top], key=lambda cell: cell.left)] for top in sorted(rows)]


def shown_as_text(text):
    """What a label shows of a provider's UTF-8 text: ISO-8859-1, "?" for a character that has no
    form there and for a control character other than a line break."""
    out = []
    for character in text:
        code = ord(character)
        if code > 0xFF or (code < 0x20 and character != "\n") or 0x7F <= code < 0xA0:
            out.append("?")
        else:
            out.append(character)
    return "".join(out)


def read_qr_symbol(png_path):
    """The texts zbarimg reads from the QR symbols of a picture."""
    done = subprocess.run(["zbarimg", "--raw", "-q", "-Sdisable", "-Sqrcode.enable", png_path],
                          capture_output=True, timeout=60)
    return [line for line in done.stdout.decode("utf-8", "replace").split("\n") if line]


# ---- homes and runs ----

class DesktopHome:
    """A home folder whose product configuration points at the stand-in."""

    def __init__(self, parent, provider, name, user):
        self.user = user
        self.root = os.path.join(parent, name)
        os.makedirs(self.root, mode=0o700)
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.home, "Downloads", ".Tokora")
        os.makedirs(self.work, mode=0o700)
        os.chmod(os.path.join(self.home, "Downloads"), 0o700)
        path = os.path.join(self.work, "Tokora.conf")
        with open(path, "w") as conf:
            # Provider and web-info reports on the stand-in: nothing the programs send leaves loopback.
            conf.write(provider.home_settings() + "[Log]\nLOG_Enabled=1\n")
        os.chmod(path, 0o600)
        self.env = {"HOME": self.home, "TOKORA_BUNDLES_DIR": os.path.join(build_dir(), "bundles"),
                    "LANG": "C.UTF-8", "USER": user}
        for variable in ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if variable in os.environ:
                self.env[variable] = os.environ[variable]

    def run(self, *arguments, timeout=120):
        """Tokora_Desktop with command-line options, without a display."""
        return subprocess.run([desktop_program(), *arguments], env=self.env, cwd=self.root, capture_output=True,
                              text=True, errors="replace", timeout=timeout)

    def store(self):
        """The installed certificate stores: {relative path: file bytes} of every store folder
        ("MY", "CA", "ROOT") under the work folder."""
        found = {}
        for folder, _, files in os.walk(self.work):
            if os.path.basename(folder) not in ("MY", "CA", "ROOT"):
                continue
            for name in files:
                path = os.path.join(folder, name)
                with open(path, "rb") as source:
                    found[os.path.relpath(path, self.work)] = source.read()
        return found

    def log(self):
        text = ""
        folder = os.path.join(self.work, "Log")
        for entry in sorted(os.listdir(folder)) if os.path.isdir(folder) else ():
            if "Tokora_Desktop" in entry:
                with open(os.path.join(folder, entry), encoding="latin-1") as source:
                    text += source.read()
        return text


class DesktopRun:
    """One Tokora_Desktop process shown on the test's X server."""

    def __init__(self, test, home, frames):
        self.test = test
        self.home = home
        self.frames = frames
        self.display = test.server.display
        self.stdout_path = os.path.join(home.root, "desktop-%d.out" % id(self))
        self.stderr_path = os.path.join(home.root, "desktop-%d.err" % id(self))
        env = test.server.environment(frames, base=home.env)
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([desktop_program()], env=env, cwd=home.root, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=err)
        self.last_seen = 0

    def wait(self, condition, timeout=30, what="the expected frame", after=None):
        """The newest frame numbered above `after` (default: the last frame a wait returned, or a
        click happened on) for which condition(frame) holds; fails the test when none comes, or
        when the program ends first."""
        floor = self.last_seen if after is None else after
        deadline = time.monotonic() + timeout
        seen = None
        while True:
            frame = self.newest()
            if frame is not None and frame.number > floor:
                seen = frame
                if condition(frame):
                    self.last_seen = frame.number
                    return frame
            if self.process.poll() is not None:
                frame = self.newest()
                if frame is not None and frame.number > floor and condition(frame):
                    self.last_seen = frame.number
                    return frame
                self.test.fail("Tokora_Desktop ended (%s) while waiting for %s\n%s" % (
                    self.process.returncode, what, self.output()))
            if time.monotonic() >= deadline:
                self.test.fail("%s: not within %s s; newest frame %s" % (what, timeout, describe(seen)))
            time.sleep(0.02)

    def wait_main(self, name, text, timeout=30):
        """The main window showing the object with that text."""
        return self.wait(lambda frame: frame.form[0] == MAIN_FORM and text_of(frame, name) == text, timeout,
                         "%s = %r" % (name, text))

    def newest(self):
        for _ in range(5):
            try:
                return self.frames.newest()
            except (OSError, ValueError):
                time.sleep(0.01)  # a frame listed and then replaced under the reader
        return None

    def click(self, frame, name):
        """Clicks the object's centre; later waits look at frames painted after this one."""
        self.last_seen = max(self.last_seen, frame.number)
        click_object(self.display, frame, name)

    def assert_window_names(self, frame):
        """The window that painted the frame (still shown) is named after what it is, in ISO-8859-1
        and in UTF-8, belongs to Tokora_Desktop and the product, says what kind of window it is,
        tells where the program put it and keeps its size: the least and the most it may have."""
        names = window_names(self.display, frame)
        title = WINDOW_TITLES[frame.form[0]]
        self.test.assertEqual((names.name_type, names.name), ("STRING", title))
        self.test.assertEqual((names.net_name_type, names.net_name), ("UTF8_STRING", title))
        self.test.assertEqual((names.res_name, names.res_class), ("Tokora_Desktop", "Tokora"))
        self.test.assertEqual(names.window_type, (WINDOW_TYPES[frame.form[0]],))
        self.test.assertEqual(names.hints, fixed_size_hints(frame.window))

    def click_caption(self, frame, caption):
        """Clicks the visible button with that caption."""
        item = caption_object(frame, caption)
        self.test.assertIsNotNone(item, "no button %r in frame %d: %s" % (caption, frame.number, captions(frame)))
        self.last_seen = max(self.last_seen, frame.number)
        x, y = item.centre()
        xdotool(self.display, "mousemove", frame.window[0] + x, frame.window[1] + y, "click", 1)

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.test.fail("Tokora_Desktop still runs %s s after its window closed\n%s" % (timeout, self.output()))

    def stderr(self):
        with open(self.stderr_path, "rb") as source:
            return source.read().decode("utf-8", "replace")

    def output(self):
        with open(self.stdout_path, "rb") as source:
            out = source.read().decode("utf-8", "replace")
        return out + self.stderr()

    def assert_no_sanitizer_report(self):
        err = self.stderr()
        for marker in SANITIZER_REPORTS:
            self.test.assertNotIn(marker, err, err)

    def close_window(self, frame):
        """Closes the main window with its close button: the program ends with 0 and no sanitizer
        report."""
        self.click(frame, CLOSE_BUTTON)
        self.test.assertEqual(self.wait_exit(), 0, self.output())
        self.assert_no_sanitizer_report()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def describe(frame):
    if frame is None:
        return "(none)"
    shown = ["%s=%r" % (item.name, item.text) for item in frame.objects if item.text]
    return "%d of %s: %s" % (frame.number, frame.form[0], "; ".join(shown))


class DesktopTest(unittest.TestCase):
    """A stand-in provider that requires association and an Xvfb for the class; a home, a frame
    folder and Tokora_Desktop processes for each test."""

    standin_arguments = ("--require-association",)
    programs = ("Xvfb", "xdotool", "zbarimg")
    # The X server's screen (width, height).
    screen_size = (1280, 800)

    @classmethod
    def setUpClass(cls):
        missing = [name for name in cls.programs if not shutil.which(name)]
        if missing:
            raise unittest.SkipTest("programs not installed: %s" % ", ".join(missing))
        if not os.path.exists(desktop_program()):
            raise unittest.SkipTest("Tokora_Desktop is not built: " + desktop_program())
        cls.scratch = tempfile.mkdtemp(prefix="tokora-desktop-e2e-")
        cls.addClassCleanup(shutil.rmtree, cls.scratch, True)
        cls.provider = StandinProvider(*cls.standin_arguments)
        cls.addClassCleanup(cls.provider.close)
        cls.provider.users()  # the users' keys are made in the background; this waits for them
        cls.server = XvfbServer(*cls.screen_size)
        cls.server.start()
        cls.addClassCleanup(cls.server.stop)

    def setUp(self):
        self.provider.post("/associations/clear")
        self.provider.post("/faults/clear")
        self.provider.set_devices([])

    def new_home(self, user=None):
        """A home of its own; the user name is part of the computer's identity, so each home is a
        computer of its own unless it is given the user of another."""
        name = "%s-%d" % (self._testMethodName[:40], time.monotonic_ns())
        return DesktopHome(self.scratch, self.provider, name, user or "tokora%d" % time.monotonic_ns())

    def start_desktop(self, home):
        frames = FrameFolder()
        self.addCleanup(frames.remove)
        run = DesktopRun(self, home, frames)
        self.addCleanup(run.stop)
        return run

    # ---- the provider's side ----

    def associate(self, home):
        """Associates the home's computer as the phone would, from the identity the program sends,
        then installs the certificates from the command line (a computer set up earlier)."""
        before = set(self.provider.identities()["authorize"])
        home.run("--install-certificates")  # refused; the stand-in records the identity it named
        named = [dna for dna in self.provider.identities()["authorize"] if dna not in before]
        self.assertEqual(len(named), 1, named)
        dna = named[0]
        self.provider.scan_qr(json.dumps({"dna": dna, "hostname": "test", "user": "test"}))
        done = home.run("--install-certificates")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertTrue(home.store())
        return dna

    def user_certificates(self):
        """{name: user record} of the stand-in's users (serial, subject, certificate)."""
        return {user["name"]: user for user in self.provider.users()}
