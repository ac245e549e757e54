#!/usr/bin/python3
"""The update window of Tokora_AUX against what another program of the user's, or a hostile
setup, puts in the temporary folder: a file renamed over the download's name the moment its check
closes it (an inotify watcher, as an attacker would run it), links at the download's name and in
place of the folder, a folder others may write or another user's, and a folder on a file system too
small for the release; and the copies earlier hand-overs left. Only the release the stand-in serves
ever reaches the desktop's "open"; outside files stay byte for byte; a folder that cannot be
trusted, or has no room, gets its own text and nothing is downloaded; the next update window removes
copies over a day old as it opens and the other earlier copies at its hand-over, but never one
whose handler still runs, and never follows a link put under a copy's name."""

import ctypes
import ctypes.util
import os
import select
import shutil
import struct
import subprocess
import threading
import unittest

from update_session import (BUTTON, DAY, GENERAL_ERROR, HAND_OVER_PREFIX, INSTALL_MESSAGE, MESSAGE, WINDOW_WAIT,
                            UpdateWindowTest, needs_test_release_key, pattern_bytes)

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
        # A copy left two days ago, and a link under a copy folder's name to a folder of the user's
        # outside, as old.
        old = os.path.join(self.temporary, HAND_OVER_PREFIX + "0ld000")
        os.mkdir(old, 0o700)
        with open(os.path.join(old, self.download_name()), "wb") as out:
            out.write(b"old")
        self.set_modified(old, -2 * DAY)
        outside = self.outside_folder()
        planted = os.path.join(self.temporary, HAND_OVER_PREFIX + "AAAAAA")
        os.symlink(outside, planted)
        self.set_modified(planted, -2 * DAY)
        process = self.start_updater()
        self.wait_offer(process)
        # The check made as the window opened removed the old copy, and only that: the earlier
        # copy's installer may still be reading it.
        self.assertFalse(os.path.exists(old))
        self.assertEqual(sorted(self.temporary_files()), sorted([os.path.basename(first), os.path.basename(planted)]))
        # The hand-over removed the earlier copy.
        self.run_update(process)
        calls = self.opener.calls()
        self.assertEqual(len(calls), 2)
        self.assert_release_handed_over(calls[1], 1)
        second = os.path.dirname(calls[1][0][0])
        self.assertEqual(sorted(os.listdir(self.temporary)),
                         sorted([os.path.basename(second), os.path.basename(planted)]))
        self.assertTrue(os.path.islink(planted))
        self.assert_outside_unchanged(outside)

    def start_held_hand_over(self, n):
        """A window whose handler (call n) is given its copy and keeps running, as the installer it
        started waits for the user; the window is then closed. The copy's path."""
        process = self.start_updater()
        self.click(self.wait_offer(process), BUTTON)
        frame = self.wait_message(process, INSTALL_MESSAGE)
        self.wait_until(lambda: len(self.opener.calls()) == n + 1, WINDOW_WAIT, "handler %d given its copy" % n)
        self.close_window(frame)
        self.wait_exit(process, WINDOW_WAIT, "the close button while the installer starts")
        self.assertFalse(self.opener.done(n))
        return self.opener.calls()[n][0][0]

    def test_a_copy_whose_handler_still_runs_stays_through_the_next_windows_check_and_hand_over(self):
        self.opener.clear(hold=True)
        self.addCleanup(self.opener.release)
        first = self.start_held_hand_over(0)
        # Old enough for a check to take it, were its hand-over not in progress.
        self.set_modified(os.path.dirname(first), -7 * DAY)
        second = self.start_held_hand_over(1)
        # The second window checked twice and handed over: the first copy is still whole.
        with open(first, "rb") as source:
            self.assertTrue(source.read() == pattern_bytes(self.offered()["size"]), "the copy changed under its handler")
        self.assertTrue(self.copy_locked(os.path.dirname(first)))
        # Once both handlers end their copies are free, and the next hand-over removes them.
        self.opener.release()
        self.wait_until(lambda: self.opener.done(0) and self.opener.done(1), WINDOW_WAIT, "the handlers ending")
        self.wait_until(lambda: not self.copy_locked(os.path.dirname(first))
                        and not self.copy_locked(os.path.dirname(second)), WINDOW_WAIT, "the copies let go")
        self.opener.clear()
        self.run_update(self.start_updater())
        third = os.path.dirname(self.opener.calls()[0][0][0])
        self.assertEqual(list(self.temporary_files()), [os.path.basename(third)])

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
