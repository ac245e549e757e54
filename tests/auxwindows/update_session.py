#!/usr/bin/python3
"""What the update-window tests share: a home pointed at the stand-in provider (no certificates
needed), Tokora_AUX UPDATER started in it on the test's own Xvfb, a stand-in "xdg-open" first in
PATH that keeps a copy of every file it is handed, and readers for the window's frames (message,
button, progress bar) and for the module's temporary folder."""

import fcntl
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

from aux_session import CLOSE_BUTTON, WindowHomeTest
from xsession import Frame

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "servers", "provider"))
from releases import pattern_bytes  # noqa: E402
from provisioned_home import build_dir  # noqa: E402

FORM = "FormUpdate"
BUTTON = "FormUpdate.bAction"
MESSAGE = "FormUpdate.lMessage"
PROGRESS = "FormUpdate.pbDownload"

NEWER_VERSION = "2.1.0"
INSTALLED_VERSION = "2.0.4"  # the program's own version
INSTALL_MESSAGE = ("A nova vers\xe3o j\xe1 est\xe1 dispon\xedvel para instala\xe7\xe3o.\nPor favor, aguarde a "
                   "instala\xe7\xe3o ser iniciada.")
OFFER_MESSAGE_START = "Existe uma nova vers\xe3o"
UPDATE_TEXT = "ATUALIZAR"
GENERAL_ERROR = ("Ocorreu um erro ao realizar o processo de atualiza\xe7\xe3o.\nPor favor, tente novamente e caso "
                 "o erro persista, entre em contato com nosso suporte.")
NO_NEW_VERSION = "Nenhuma Atualiza\xe7\xe3o Disponivel"
START_FAILED = "Falha ao tentar iniciar a instala\xe7\xe3o."
# The detail when no answer came from the provider, and when it answered HTTP 500.
NO_CONNECTION = "Falha na comunica\xe7\xe3o com o servidor."
SERVER_ERROR_500 = "C\xf3digo do Erro: '500'\nOcorreu um erro interno. Tente novamente."
NO_KEY_TEXT = ("Esta instala\xe7\xe3o n\xe3o tem a chave para verificar atualiza\xe7\xf5es.\n"
               "Instale a nova vers\xe3o manualmente.")
TEST_RELEASE_KEY = os.path.join(HERE, "..", "fixtures", "release", "release-test-public.pem")

# Generous for the sanitizer build, where the program starts several times slower.
WINDOW_WAIT = 60
PERCENT = re.compile(r"^(\d+)%$")

# Keeps what it is handed and opens nothing: a copy of the file, its mode and its folder's, then
# the argument list (last, so a test that sees the list sees the rest). "exit-status" in the record
# folder chooses the answer (0 when absent: the file was opened); with "hold" there the handler
# stays running until "release" appears (at most 120 s), as a slow desktop handler does, and notes
# its end in "call-N.done".
RECORDER = """#!/bin/sh
record='%s'
n=0
while [ -e "$record/call-$n.args" ]; do n=$((n + 1)); done
cp -- "$1" "$record/call-$n.file" 2>/dev/null || :
stat -c '%%a' -- "$1" "$(dirname -- "$1")" > "$record/call-$n.modes" 2>/dev/null || :
printf '%%s\\0' "$@" > "$record/.call-$n.args"
mv "$record/.call-$n.args" "$record/call-$n.args"
i=0
while [ -e "$record/hold" ] && [ ! -e "$record/release" ] && [ $i -lt 1200 ]; do
  sleep 0.1
  i=$((i + 1))
done
: > "$record/call-$n.done"
status=0
[ -r "$record/exit-status" ] && status=$(cat "$record/exit-status")
exit "$status"
"""
HAND_OVER_PREFIX = "Tokora_instalacao_"
DAY = 24 * 3600


def build_setting(name):
    """The value of a setting in the build's CMake cache ("" when it is not there)."""
    with open(os.path.join(build_dir(), "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def release_key_of_build():
    """The release key the build under test embeds: "test" (the test release key), "none" or "other"."""
    key_path = build_setting("TOKORA_UPDATE_PUBLIC_KEY")
    if not key_path:
        return "none"
    with open(key_path, "rb") as built, open(TEST_RELEASE_KEY, "rb") as test_key:
        return "test" if built.read().strip() == test_key.read().strip() else "other"


def needs_test_release_key(test):
    """Skips the test (or class) unless the build checks releases with the test release key."""
    state = release_key_of_build()
    return unittest.skipUnless(state == "test", "the build embeds %s release key (configure with "
                               "-DTOKORA_UPDATE_PUBLIC_KEY=tests/fixtures/release/release-test-public.pem)"
                               % ("no" if state == "none" else "another"))(test)


class OpenRecorder:
    """The stand-in xdg-open and the calls it recorded."""

    def __init__(self, root):
        self.bin = os.path.join(root, "open-bin")
        self.record = os.path.join(root, "open-record")
        os.makedirs(self.bin, exist_ok=True)
        os.makedirs(self.record, exist_ok=True)
        handler = os.path.join(self.bin, "xdg-open")
        with open(handler, "w") as out:
            out.write(RECORDER % self.record)
        os.chmod(handler, 0o700)

    def clear(self, exit_status=0, hold=False):
        for entry in os.listdir(self.record):
            os.remove(os.path.join(self.record, entry))
        if exit_status:
            with open(os.path.join(self.record, "exit-status"), "w") as out:
                out.write("%d\n" % exit_status)
        if hold:
            open(os.path.join(self.record, "hold"), "w").close()

    def release(self):
        """A held handler ends."""
        open(os.path.join(self.record, "release"), "w").close()

    def done(self, n):
        """Whether the handler of call n has ended."""
        return os.path.exists(os.path.join(self.record, "call-%d.done" % n))

    def modes(self, n):
        """The modes the handler saw in call n: (the file's, its folder's), as octal texts."""
        with open(os.path.join(self.record, "call-%d.modes" % n)) as source:
            return tuple(source.read().split())

    def calls(self):
        """[(arguments, bytes of the file handed over or None)], in order."""
        found = []
        n = 0
        while os.path.exists(os.path.join(self.record, "call-%d.args" % n)):
            with open(os.path.join(self.record, "call-%d.args" % n), "rb") as source:
                arguments = [item.decode() for item in source.read().split(b"\0")[:-1]]
            copy = os.path.join(self.record, "call-%d.file" % n)
            data = None
            if os.path.exists(copy):
                with open(copy, "rb") as source:
                    data = source.read()
            found.append((arguments, data))
            n += 1
        return found


class UpdateWindowTest(WindowHomeTest):
    """Tokora_AUX UPDATER against the stand-in: each test starts from an offer of NEWER_VERSION,
    no release fault, empty request and download logs, an empty temporary folder and a recorder
    that has seen nothing."""

    install_certificates = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.opener = OpenRecorder(cls.home.root)
        cls.temporary = os.path.join(cls.home.work, "tmp")

    def setUp(self):
        super().setUp()
        provider = self.home.provider
        provider.set_release_fault(None)
        provider.post("/version/downloads/clear")
        provider.post("/requests/clear")
        provider.set_version(NEWER_VERSION)
        self.opener.clear()
        shutil.rmtree(self.temporary, ignore_errors=True)
        self.processes = []
        self.addCleanup(self.stop_own_processes)

    def set_installed_version(self, version):
        """The version the client tells the provider it has (the stand-in offers only what is above
        it); the program's own version is what it installs above. Undone after the test."""
        self.home.write_configuration("[Log]\nLOG_Enabled=1\n[GERAL]\nVersionInstall=%s\n" % version)
        self.addCleanup(self.home.write_configuration, "[Log]\nLOG_Enabled=1\n")

    def stop_own_processes(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait()

    # ---- the program ----

    def start_updater(self, wrapper=None):
        """Tokora_AUX UPDATER; with a wrapper, that command line runs first, with the program's path
        and "UPDATER" after it (it must exec the program, so that the pid stays the program's)."""
        env = self.window_env()
        env["PATH"] = self.opener.bin + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        log = open(self.home.path("updater-%d.out" % len(self.processes)), "wb")
        self.addCleanup(log.close)
        process = subprocess.Popen(list(wrapper or []) + [self.aux, "UPDATER"], env=env, cwd=self.home.root, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def output_of(self, process):
        index = self.processes.index(process)
        with open(self.home.path("updater-%d.out" % index), "rb") as source:
            return source.read().decode("utf-8", "replace")

    def wait_exit(self, process, timeout, what):
        """Waits for the program's end, which must be clean: the window ends UPDATER with 0 however it
        closed, so anything else is a crash or a sanitizer's report."""
        try:
            returncode = process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.fail("%s: Tokora_AUX still running after %s s\n%s" % (what, timeout, self.output_of(process)))
        self.assertEqual(returncode, 0,
                         "%s: Tokora_AUX ended with %d\n%s" % (what, returncode, self.output_of(process)))

    def offered(self):
        """The stand-in's offer: version, size, hash, md5 (upper-case hex), fileName, signature."""
        return self.home.provider.get("/version")

    def downloads(self):
        return self.home.provider.downloads(settled=10)

    def version_checks(self):
        return len(self.requests("version_check"))

    # ---- the window ----

    def wait_window(self, process, condition, what, timeout=WINDOW_WAIT):
        """The newest frame of the process's window for which condition(frame) holds, once there is one."""
        return self.wait_until(lambda: next((frame for frame in reversed(self.frames_of(process))
                                             if condition(frame)), None), timeout, what)

    def wait_offer(self, process):
        """The frame that offers the update (state 0: the button reads "ATUALIZAR")."""
        return self.wait_window(process, lambda frame: self.button_text(frame) == UPDATE_TEXT,
                                "the offer with its button")

    def wait_message(self, process, text, timeout=WINDOW_WAIT):
        _, frame = self.wait_frame(FORM, timeout, pid=process.pid, name=MESSAGE, text=text)
        return frame

    def error_text(self, detail):
        return GENERAL_ERROR + "\n\n" + detail

    def frames_of(self, process):
        """The window's frames of one process, oldest first."""
        return [frame for frame in (self.read_frame(path) for path in self.frames.frames()
                                    if os.path.basename(path).startswith("%d-" % process.pid))
                if frame is not None and frame.form[0] == FORM]

    @staticmethod
    def read_frame(path):
        try:
            return Frame(path)
        except (OSError, ValueError):
            return None

    @staticmethod
    def texts_inside(frame, name):
        """The texts of the objects drawn inside the named one (its children follow it in the list)."""
        outer = frame.find(name)
        if outer is None:
            return None
        texts = []
        for item in frame.objects[frame.objects.index(outer) + 1:]:
            if not (outer.left <= item.left and item.left + item.width <= outer.left + outer.width
                    and outer.top <= item.top and item.top + item.height <= outer.top + outer.height):
                break
            if item.text:
                texts.append(item.text)
        return texts

    def button_text(self, frame):
        """The text of the window's button, None when the button is hidden."""
        texts = self.texts_inside(frame, BUTTON)
        return None if texts is None else "".join(texts)

    def progress_of(self, frame):
        """The percentage the progress bar shows in a frame (its text "N%"), None when it is hidden."""
        for text in self.texts_inside(frame, PROGRESS) or ():
            match = PERCENT.match(text)
            if match:
                return int(match.group(1))
        return None

    def progress_seen(self, process):
        """The percentages of successive frames that show the bar, duplicates folded."""
        seen = []
        for frame in self.frames_of(process):
            value = self.progress_of(frame)
            if value is not None and (not seen or seen[-1] != value):
                seen.append(value)
        return seen

    def close_window(self, frame):
        self.click(frame, CLOSE_BUTTON)

    # ---- files ----

    def temporary_files(self):
        """The module's temporary folder: {name: size} of its files, {name: {name: size}} of a folder."""
        return self.folder_files(self.temporary)

    def folder_files(self, folder):
        if not os.path.isdir(folder) or os.path.islink(folder):
            return {}
        found = {}
        for entry in os.listdir(folder):
            path = os.path.join(folder, entry)
            found[entry] = self.folder_files(path) if os.path.isdir(path) else os.lstat(path).st_size
        return found

    @staticmethod
    def set_modified(path, seconds_from_now):
        """Sets the modification time of path itself (a link is not followed)."""
        when = time.time() + seconds_from_now
        os.utime(path, (when, when), follow_symlinks=False)

    @staticmethod
    def copy_locked(folder):
        """Whether a copy folder's lock is held (its hand-over in progress): a descriptor of its own
        cannot take it."""
        try:
            fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        except OSError:
            return False
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return False
        except BlockingIOError:
            return True
        finally:
            os.close(fd)

    def make_temporary(self, mode=0o700):
        """The temporary folder as the program makes it (0700), or with another mode."""
        os.makedirs(self.temporary, exist_ok=True)
        os.chmod(self.temporary, mode)
        return self.temporary

    def download_name(self):
        """The name the release is downloaded under in the temporary folder."""
        return "Tokora_%s.deb" % self.offered()["md5"]

    def assert_release_handed_over(self, call, n=0):
        """The one file handed to the opener (call n) is the release the stand-in serves, byte for
        byte: a 0400 copy under the package name in a 0700 folder of its own in the temporary folder."""
        arguments, data = call
        offer = self.offered()
        self.assertEqual(len(arguments), 1, arguments)
        path = arguments[0]
        folder = os.path.dirname(path)
        self.assertEqual(os.path.dirname(folder), self.temporary)
        self.assertTrue(os.path.basename(folder).startswith(HAND_OVER_PREFIX), path)
        self.assertEqual(os.path.basename(path), self.download_name())
        self.assertEqual(self.opener.modes(n), ("400", "700"))
        self.assertNotIn(".exe", path)
        self.assertIsNotNone(data, "the opener was handed a file that does not exist: " + path)
        self.assertEqual(len(data), offer["size"])
        self.assertEqual(hashlib.md5(data).hexdigest().upper(), offer["md5"])
        self.assertTrue(data == pattern_bytes(offer["size"]), "the file handed over is not the release served")
