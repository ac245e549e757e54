#!/usr/bin/python3
"""The update window of Tokora_AUX (UPDATER) end to end: the stand-in offers a newer version, the
user presses "ATUALIZAR", the release is downloaded with a moving progress bar, verified and handed
to the desktop's "open" (a recorder first in PATH), and the window closes by itself. Also: no newer
version, version answers that cannot be checked, closing the offer, an opener that fails, and the
close button during a slow download."""

import os
import time
import unittest

from update_session import (BUTTON, GENERAL_ERROR, INSTALLED_VERSION, MESSAGE, NO_KEY_TEXT, NO_NEW_VERSION,
                            PROGRESS, START_FAILED, UPDATE_TEXT, WINDOW_WAIT, UpdateWindowTest,
                            needs_test_release_key, release_key_of_build)


class UpdateWindow(UpdateWindowTest):

    @needs_test_release_key
    def test_update_downloads_verifies_and_hands_over_the_release(self):
        process = self.start_updater()
        frame = self.wait_offer(process)
        self.assertIsNone(frame.find(PROGRESS))
        checks = self.version_checks()
        self.click(frame, BUTTON)
        self.wait_exit(process, WINDOW_WAIT, "the window closing by itself after the hand-over")

        calls = self.opener.calls()
        self.assertEqual(len(calls), 1, calls and calls[0][0])
        self.assert_release_handed_over(calls[0])
        # The package stays where it was handed over from: the installer reads it after "open" returned.
        handed = calls[0][0][0]
        self.assertEqual(self.temporary_files(), {os.path.basename(handed): self.offered()["size"]})
        # The press checks the version again before it downloads, and downloads once, from the start.
        self.assertEqual(self.version_checks(), checks + 1)
        downloads = self.downloads()
        self.assertEqual([(d["skip"], d["status"], d["complete"]) for d in downloads], [(0, 200, True)])

        # The bar moved forward through values between the ends.
        seen = self.progress_seen(process)
        print("progress bar showed %d values, %s" % (len(seen), seen[:1] + seen[-1:]))
        self.assertEqual(seen, sorted(seen), seen)
        self.assertTrue([value for value in seen if 0 < value < 100], seen)
        self.assertEqual(seen[-1], 100, seen)

    def test_no_newer_version_shows_the_detail_alone_and_no_button(self):
        self.home.provider.set_version(INSTALLED_VERSION)
        process = self.start_updater()
        frame = self.wait_message(process, "\n\n" + NO_NEW_VERSION)
        self.assertIsNone(frame.find(BUTTON))
        self.assertIsNone(frame.find(PROGRESS))
        self.assertEqual(self.downloads(), [])
        self.close_window(frame)
        self.wait_exit(process, 10, "the close button")
        self.assertEqual(self.opener.calls(), [])
        self.assertEqual(self.temporary_files(), {})

    def test_version_answer_that_cannot_be_checked_ends_in_the_error_state(self):
        offer = self.offered()
        announced = {name: offer[name] for name in ("version", "hash", "size", "fileName", "signature")}

        def answer(**changes):
            content = {name: value for name, value in dict(announced, **changes).items() if value is not None}
            return {"envelope": {"status": 200, "content": content, "message": "Sucesso"}}

        # (row, fault of the opening check, the detail the window shows, or how it starts)
        rows = (
            ("no hash", answer(hash=None), "Campo 'hash' invalido"),
            ("empty hash", answer(hash=""), "Campo 'hash' invalido"),
            ("hash of three bytes", answer(hash="AAAA"), "Falha ao decodificar HASH."),
            ("hash not Base64", answer(hash="!!not base64!!"), "Falha ao decodificar HASH."),
            ("no size", answer(size=None), "Campo 'size' invalido"),
            ("check refused", {"http_status": 500}, "C\xf3digo do Erro: '"),
        )
        for row, fault, detail in rows:
            with self.subTest(row=row):
                self.home.provider.push_fault("version_check", fault)
                process = self.start_updater()
                frame = self.wait_window(process, lambda f: f.find(MESSAGE) and
                                         f.find(MESSAGE).text.startswith(GENERAL_ERROR), "the error state")
                self.assertTrue(frame.find(MESSAGE).text.startswith(GENERAL_ERROR + "\n\n" + detail),
                                frame.find(MESSAGE).text)
                self.assertIsNone(frame.find(BUTTON))
                self.close_window(frame)
                self.wait_exit(process, 10, "the close button")
                self.assertEqual(self.downloads(), [])
                self.assertEqual(self.temporary_files(), {})

    def test_closing_the_offer_ends_the_program_without_a_download(self):
        process = self.start_updater()
        if release_key_of_build() == "none":
            # Nothing downloaded could be checked: the offer is shown without the button.
            frame = self.wait_window(process,
                                     lambda f: f.find(MESSAGE) and f.find(MESSAGE).text.endswith(NO_KEY_TEXT),
                                     "the offer without a release key")
            self.assertIsNone(frame.find(BUTTON))
        else:
            frame = self.wait_offer(process)
            self.assertEqual(self.button_text(frame), UPDATE_TEXT)
        self.close_window(frame)
        self.wait_exit(process, 10, "the close button")
        self.assertEqual(self.downloads(), [])
        self.assertEqual(self.opener.calls(), [])

    @needs_test_release_key
    def test_opener_that_fails_leaves_the_error_and_no_file(self):
        self.opener.clear(exit_status=2)
        process = self.start_updater()
        self.click(self.wait_offer(process), BUTTON)
        frame = self.wait_message(process, START_FAILED)
        self.assertIsNone(frame.find(BUTTON))
        # The opener was asked once, with the verified file; the file is gone afterwards.
        calls = self.opener.calls()
        self.assertEqual(len(calls), 1)
        self.assert_release_handed_over(calls[0])
        self.wait_until(lambda: self.temporary_files() == {}, 10, "the temporary folder emptied")
        self.assertIsNone(process.poll())
        self.close_window(frame)
        self.wait_exit(process, 10, "the close button")

    @needs_test_release_key
    def test_close_during_a_slow_download_ends_the_program_within_two_seconds(self):
        self.home.provider.set_release_fault("slow")
        process = self.start_updater()
        self.click(self.wait_offer(process), BUTTON)
        frame = self.wait_window(process, lambda f: (self.progress_of(f) or 0) > 0, "the download under way")
        self.assertLess(self.progress_of(frame), 100)
        pressed = time.monotonic()
        self.close_window(frame)
        self.wait_exit(process, 10, "the close button during the download")
        took = time.monotonic() - pressed
        print("program ended %.3f s after the close" % took)
        self.assertLess(took, 2.0)
        self.assertEqual(self.opener.calls(), [])
        # The download was left unfinished; the stand-in notices the client going away.
        self.wait_until(lambda: self.downloads() and self.downloads()[-1]["sent"] is not None, 10,
                        "the stand-in noticing the closed connection")
        self.assertFalse(self.downloads()[-1]["complete"])


if __name__ == "__main__":
    unittest.main()
