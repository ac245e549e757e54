#!/usr/bin/python3
"""The update window of Tokora_AUX against what another program of the user's, or a hostile
setup, puts in the temporary folder: a file renamed over the download's name the moment its check
closes it (an inotify watcher, as an attacker would run it), links at the download's name and in
place of the folder, a folder others may write or another user's, and a folder on a file system too
small for the release; and the copies earlier hand-overs left. Only the release the stand-in serves
ever reaches the desktop's "open"; outside files stay byte for byte; a folder that cannot be
trusted, or has no room, gets its own text and nothing is downloaded; the next update window removes
earlier copies, and never follows a link put under a copy's name."""

import ctypes
import ctypes.util
import os
import select
import shutil
import struct
import subprocess
import threading
import unittest

from update_session import (BUTTON, GENERAL_ERROR, HAND_OVER_PREFIX, MESSAGE, WINDOW_WAIT, UpdateWindowTest,
                            needs_test_release_key)

UNSAFE_FOLDER = "A pasta tempor\xe1ria n\xe3o \xe9 segura e a atualiza\xe7\xe3o n\xe3o foi baixada."
NO_SPACE = "N\xe3o h\xe1 espa\xe7o livre suficiente para baixar a atualiza\xe7\xe3o."

IN_CLOSE_NOWRITE = 0x10
IN_NONBLOCK = os.O_NONBLOCK
IN_CLOEXEC = os.O_CLOEXEC
EVENT = struct.Struct("iIII")


class Swapper(threading.Thread):
    """Renames substitute over folder/name at the first IN_CLOSE_NOWRITE on that name."""

    def __init__(self, folder, name, substitute):
        super().__init__(daemon=True)
        self.libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(IN_CLOEXEC | IN_NONBLOCK)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, folder.encode(), IN_CLOSE_NOWRITE) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.watched, self.target, self.substitute = name.encode(), os.path.join(folder, name), substitute
        self.swapped = threading.Event()
        self.stopping = threading.Event()

    def run(self):
        try:
            while not self.stopping.is_set() and not self.swapped.is_set():
                if not select.select([self.fd], [], [], 0.05)[0]:
                    continue
                data = os.read(self.fd, 4096)
                at = 0
                while at < len(data):
                    _, _, _, length = EVENT.unpack_from(data, at)
                    name = data[at + EVENT.size:at + EVENT.size + length].rstrip(b"\0")
                    at += EVENT.size + length
                    if name == self.watched:
                        os.rename(self.substitute, self.target)
                        self.swapped.set()
                        break
        finally:
            os.close(self.fd)

    def stop(self):
        self.stopping.set()
        self.join(10)


@needs_test_release_key
class UpdateWindowFiles(UpdateWindowTest):

    def run_update(self, process):
        """Presses "ATUALIZAR" and waits for the program to end after the hand-over."""
        self.click(self.wait_offer(process), BUTTON)
        self.wait_exit(process, WINDOW_WAIT, "the window closing by itself after the hand-over")

    def run_to_error(self, process, detail):
        self.click(self.wait_offer(process), BUTTON)
        frame = self.wait_window(process, lambda f: f.find(MESSAGE) and f.find(MESSAGE).text.startswith(GENERAL_ERROR),
                                 "the error state")
        self.assertTrue(frame.find(MESSAGE).text.startswith(self.error_text(detail)), frame.find(MESSAGE).text)
        self.assertIsNone(frame.find(BUTTON))
        self.close_window(frame)
        self.wait_exit(process, 10, "the close button")

    def outside_folder(self):
        """A folder of the user's outside the work folder's "tmp", with a file worth keeping."""
        folder = os.path.join(self.home.root, "outside")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder, mode=0o700)
        with open(os.path.join(folder, "important"), "wb") as out:
            out.write(b"K" * (self.offered()["size"] + 4096))
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def assert_outside_unchanged(self, folder):
        self.assertEqual(os.listdir(folder), ["important"])
        with open(os.path.join(folder, "important"), "rb") as source:
            self.assertTrue(source.read() == b"K" * (self.offered()["size"] + 4096), "the outside file changed")

    def test_a_file_renamed_over_the_download_when_its_check_ends_never_reaches_the_installer(self):
        release_size = self.offered()["size"]
        for round_ in range(3):
            with self.subTest(round=round_):
                self.opener.clear()
                shutil.rmtree(self.temporary, ignore_errors=True)
                self.make_temporary()
                substitute = os.path.join(self.temporary, ".substitute")
                with open(substitute, "wb") as out:
                    out.write(b"S" * release_size)
                swapper = Swapper(self.temporary, self.download_name(), substitute)
                swapper.start()
                self.addCleanup(swapper.stop)
                process = self.start_updater()
                self.run_update(process)
                self.assertTrue(swapper.swapped.wait(10), "the check never closed the download")
                calls = self.opener.calls()
                self.assertEqual(len(calls), 1)
                self.assert_release_handed_over(calls[0])
                # The substitute sits at the download's name, and nothing else was handed over.
                with open(os.path.join(self.temporary, self.download_name()), "rb") as source:
                    self.assertTrue(source.read() == b"S" * release_size)

    def test_a_link_at_the_download_name_is_removed_and_its_target_left_as_it_was(self):
        outside = self.outside_folder()
        self.make_temporary()
        os.symlink(os.path.join(outside, "important"), os.path.join(self.temporary, self.download_name()))
        process = self.start_updater()
        self.run_update(process)
        calls = self.opener.calls()
        self.assertEqual(len(calls), 1)
        self.assert_release_handed_over(calls[0])
        self.assertEqual([(d["skip"], d["complete"]) for d in self.downloads()], [(0, True)])
        self.assert_outside_unchanged(outside)

    def test_the_next_update_window_removes_earlier_copies_and_follows_no_link(self):
        self.run_update(self.start_updater())
        first = os.path.dirname(self.opener.calls()[0][0][0])
        self.assertEqual(list(self.temporary_files()), [os.path.basename(first)])
        # A link under a copy folder's name, to a folder of the user's outside.
        outside = self.outside_folder()
        planted = os.path.join(self.temporary, HAND_OVER_PREFIX + "AAAAAA")
        os.symlink(outside, planted)
        process = self.start_updater()
        self.wait_offer(process)
        # The check made as the window opened removed the earlier copy, and only that.
        self.assertFalse(os.path.exists(first))
        self.assertEqual(list(self.temporary_files()), [os.path.basename(planted)])
        self.run_update(process)
        calls = self.opener.calls()
        self.assertEqual(len(calls), 2)
        self.assert_release_handed_over(calls[1], 1)
        second = os.path.dirname(calls[1][0][0])
        self.assertEqual(sorted(os.listdir(self.temporary)),
                         sorted([os.path.basename(second), os.path.basename(planted)]))
        self.assertTrue(os.path.islink(planted))
        self.assert_outside_unchanged(outside)

    def test_a_temporary_folder_that_cannot_be_trusted_gets_its_own_text_and_no_download(self):
        rows = (("a link to an outside folder", "link"), ("writable by everyone", 0o777), ("readable by others", 0o755),
                ("another user's", "owner"))
        for row, change in rows:
            with self.subTest(row=row):
                if change == "owner" and os.geteuid() != 0:
                    self.skipTest("giving a folder to another user needs root")
                self.home.provider.post("/version/downloads/clear")
                outside = self.outside_folder()
                shutil.rmtree(self.temporary, ignore_errors=True)
                if change == "link":
                    os.symlink(outside, self.temporary)
                    self.addCleanup(lambda: os.path.islink(self.temporary) and os.remove(self.temporary))
                else:
                    self.make_temporary(0o700 if change == "owner" else change)
                    if change == "owner":
                        os.chown(self.temporary, 65534, 65534)
                process = self.start_updater()
                self.run_to_error(process, UNSAFE_FOLDER + "\nPasta '%s'" % self.temporary)
                self.assertEqual(self.downloads(), [])
                self.assertEqual(self.opener.calls(), [])
                self.assert_outside_unchanged(outside)
                if change == "link":
                    os.remove(self.temporary)
                else:
                    self.assertEqual(self.temporary_files(), {})

    def test_a_temporary_folder_on_a_small_file_system_gets_its_own_text_and_no_download(self):
        if os.geteuid() != 0 or subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                                               capture_output=True).returncode != 0:
            self.skipTest("mounting a small file system in a mount namespace of its own needs root")
        self.make_temporary()
        # The program alone sees a 4 MiB file system at "tmp": less than the release, its copy and
        # the margin need. It goes with the program's mount namespace.
        mount = ('mount -t tmpfs -o size=4m,mode=0700 tokora-small "$1" || exit 99\n'
                 'exec "$2" UPDATER')
        process = self.start_updater(wrapper=["unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                              mount, "sh", self.temporary])
        self.run_to_error(process, NO_SPACE + "\nPasta '%s'" % self.temporary)
        self.assertEqual(self.downloads(), [])
        self.assertEqual(self.opener.calls(), [])
        self.assertEqual(self.temporary_files(), {})


if __name__ == "__main__":
    unittest.main()
