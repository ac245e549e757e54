#!/usr/bin/python3
"""The update window of Tokora_AUX against releases that must not be installed, a download cut
part-way and a provider that does not answer. A release that fails its checks ends in the error
state with the reason, nothing is handed to the desktop's "open" and nothing is left in the
temporary folder. A cut download is told as the connection's failure (no answer carried a code),
keeps its partial file, and the next run asks for the rest from the partial file's size and
completes; a download answered with an HTTP error shows its code. A refused connection is told
as the connection's failure too. A partial file longer than the release is removed and the
download starts over (the old file is never truncated in place)."""

import os
import unittest

from update_session import (BUTTON, GENERAL_ERROR, MESSAGE, NO_CONNECTION, SERVER_ERROR_500, WINDOW_WAIT,
                            UpdateWindowTest, needs_test_release_key, pattern_bytes)

# fault -> the reason the window shows after the general sentence
FAULTS = (
    ("tampered", "Dados do Arquivo recebido \xe9 invalido ( CheckSum Diferente )."),
    ("truncated", "Tamanho do arquivo recebido \xe9 diferente do anunciado."),
    ("other_key", "Assinatura do arquivo recebido \xe9 inv\xe1lida."),
    # A signed file of an older release offered under the newer number.
    ("other_version", "Assinatura do arquivo recebido \xe9 inv\xe1lida."),
    ("no_signature", "A atualiza\xe7\xe3o n\xe3o est\xe1 assinada e n\xe3o ser\xe1 instalada."),
)


@needs_test_release_key
class UpdateWindowFaults(UpdateWindowTest):

    def run_to_error(self, process):
        """Presses "ATUALIZAR" and waits for the error state; its frame."""
        self.click(self.wait_offer(process), BUTTON)
        return self.wait_window(process, lambda f: f.find(MESSAGE) and f.find(MESSAGE).text.startswith(GENERAL_ERROR),
                                "the error state")

    def test_release_that_fails_its_checks_is_refused(self):
        for fault, reason in FAULTS:
            with self.subTest(fault=fault):
                self.reset_for_row(fault)
                process = self.start_updater()
                frame = self.run_to_error(process)
                message = frame.find(MESSAGE).text
                self.assertEqual(message, self.error_text(reason))
                self.assertIsNone(frame.find(BUTTON))
                self.assertEqual(self.opener.calls(), [])
                self.wait_until(lambda: self.temporary_files() == {}, 10, "the temporary folder emptied")
                self.assertIsNone(process.poll())
                self.close_window(frame)
                self.wait_exit(process, 10, "the close button")
                self.assertEqual(self.temporary_files(), {})
                self.assertEqual(self.opener.calls(), [])

    def reset_for_row(self, fault):
        """A fresh start for one row of the table: the fault set, the rest as setUp leaves it."""
        self.home.provider.post("/version/downloads/clear")
        self.opener.clear()
        self.home.provider.set_release_fault(fault)

    def test_cut_download_keeps_its_part_and_the_next_run_resumes(self):
        half = self.offered()["size"] // 2
        self.home.provider.set_release_fault("cut", after=half)
        process = self.start_updater()
        frame = self.run_to_error(process)
        # A transport failure: the connection's failure is shown, without a code; the file is not judged.
        self.assertEqual(frame.find(MESSAGE).text, self.error_text(NO_CONNECTION))
        self.assertEqual(self.opener.calls(), [])
        partial = self.temporary_files()
        self.assertEqual(len(partial), 1, partial)
        (name, size), = partial.items()
        self.assertTrue(name.endswith(".deb"), name)
        self.assertTrue(0 < size <= half, (size, half))
        self.close_window(frame)
        self.wait_exit(process, 10, "the close button")
        self.assertEqual(self.temporary_files(), partial)

        # A new run continues the same file from its size, and this time it completes.
        process = self.start_updater()
        self.click(self.wait_offer(process), BUTTON)
        self.wait_exit(process, WINDOW_WAIT, "the window closing by itself after the hand-over")
        downloads = self.downloads()
        self.assertEqual([(d["skip"], d["complete"]) for d in downloads], [(0, False), (size, True)])
        calls = self.opener.calls()
        self.assertEqual(len(calls), 1)
        self.assert_release_handed_over(calls[0])
        self.assertEqual(os.path.basename(calls[0][0][0]), name)
        # The download itself is gone once its checked copy was made.
        self.assertNotIn(name, self.temporary_files())
        # The bar of the resumed run starts from the part already held: nothing between 0 and it.
        held = size * 100 // self.offered()["size"]
        seen = self.progress_seen(process)
        self.assertEqual([value for value in seen if 0 < value < held], [], seen)
        self.assertEqual(seen[-1], 100, seen)

    def leave_partial(self, data):
        """A part of the release in the temporary folder, as an interrupted run leaves it."""
        path = os.path.join(self.make_temporary(), self.download_name())
        with open(path, "wb") as out:
            out.write(data)
        return path

    def download_skips(self):
        """The "skip" of every download request of this test (refused ones included)."""
        return [(entry.get("body") or {}).get("skip") for entry in self.requests("version_download")]

    def test_refused_download_leaves_the_partial_file_as_it_was(self):
        release = pattern_bytes(self.offered()["size"])
        part = release[:300000]
        path = self.leave_partial(part)
        # The answer's own body (an envelope) must not reach the file.
        self.home.provider.push_fault("version_download", http_status=500)
        process = self.start_updater()
        frame = self.run_to_error(process)
        self.assertEqual(frame.find(MESSAGE).text, self.error_text(SERVER_ERROR_500))
        self.close_window(frame)
        self.wait_exit(process, 10, "the close button")
        self.assertEqual(self.download_skips(), [len(part)])
        with open(path, "rb") as source:
            self.assertTrue(source.read() == part, "the partial file changed")
        self.assertEqual(self.opener.calls(), [])

        process = self.start_updater()
        self.click(self.wait_offer(process), BUTTON)
        self.wait_exit(process, WINDOW_WAIT, "the window closing by itself after the hand-over")
        self.assertEqual(self.download_skips(), [len(part), len(part)])
        calls = self.opener.calls()
        self.assertEqual(len(calls), 1)
        self.assert_release_handed_over(calls[0])

    def test_a_provider_that_refuses_the_connection_is_told_as_such(self):
        # Down when the window opens: its check finds nothing listening.
        self.home.provider.set_service_down(True)
        self.addCleanup(self.home.provider.set_service_down, False)
        process = self.start_updater()
        frame = self.wait_window(process, lambda f: f.find(MESSAGE) and f.find(MESSAGE).text.startswith(GENERAL_ERROR),
                                 "the error state")
        self.assertEqual(frame.find(MESSAGE).text, self.error_text(NO_CONNECTION))
        self.assertIsNone(frame.find(BUTTON))
        self.close_window(frame)
        self.wait_exit(process, 10, "the close button")
        self.assertEqual(self.opener.calls(), [])

        # Down between the offer and the press: the check before the download finds nothing either.
        self.home.provider.set_service_down(False)
        process = self.start_updater()
        offer = self.wait_offer(process)
        self.home.provider.set_service_down(True)
        self.click(offer, BUTTON)
        frame = self.wait_window(process, lambda f: f.find(MESSAGE) and f.find(MESSAGE).text.startswith(GENERAL_ERROR),
                                 "the error state after the press")
        self.assertEqual(frame.find(MESSAGE).text, self.error_text(NO_CONNECTION))
        self.close_window(frame)
        self.wait_exit(process, 10, "the close button")
        self.home.provider.set_service_down(False)
        self.assertEqual(self.downloads(), [])
        self.assertEqual(self.opener.calls(), [])

    def test_partial_file_longer_than_the_release_starts_over(self):
        release = pattern_bytes(self.offered()["size"])
        path = self.leave_partial(release + b"more than was announced")
        # Held open: the old file must keep every byte (removed, never truncated in place).
        old = open(path, "rb")
        self.addCleanup(old.close)
        process = self.start_updater()
        self.click(self.wait_offer(process), BUTTON)
        self.wait_exit(process, WINDOW_WAIT, "the window closing by itself after the hand-over")
        self.assertEqual(self.download_skips(), [0])
        calls = self.opener.calls()
        self.assertEqual(len(calls), 1)
        self.assert_release_handed_over(calls[0])
        self.assertTrue(old.read() == release + b"more than was announced", "the old file was truncated in place")


if __name__ == "__main__":
    unittest.main()
