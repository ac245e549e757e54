#!/usr/bin/python3
"""The update window of Tokora_AUX (UPDATER) end to end: the stand-in offers a newer version, the
user presses "ATUALIZAR", the release is downloaded with a moving progress bar, verified and a copy
of it handed to the desktop's "open" (a recorder first in PATH), and the window closes by itself
without showing the offer again. Also: no newer version (nothing offered, or an offer that is not
above this program's version), version answers that cannot be checked, signatures that are not
strict Base64, closing the offer, an opener that fails, the close button while the installer
starts and during a slow download."""

import os
import time
import unittest

from update_session import (BUTTON, GENERAL_ERROR, HAND_OVER_PREFIX, INSTALL_MESSAGE, INSTALLED_VERSION, MESSAGE,
                            NO_CONNECTION, NO_KEY_TEXT, NO_NEW_VERSION, OFFER_MESSAGE_START, PROGRESS,
                            SERVER_ERROR_500, START_FAILED, UPDATE_TEXT, WINDOW_WAIT, UpdateWindowTest, build_setting,
                            needs_test_release_key, release_key_of_build)

SIZE_OVER_LIMIT = "Tamanho anunciado da atualiza\xe7\xe3o \xe9 maior que o permitido."
BAD_SIGNATURE_TEXT = "Falha ao decodificar a assinatura da atualiza\xe7\xe3o."


class UpdateWindow(UpdateWindowTest):

    def answer(self, **changes):
        """A version answer fault: the stand-in's offer with some members changed (None: left out)."""
        offer = self.offered()
        announced = {name: offer[name] for name in ("version", "hash", "size", "fileName", "signature")}
        content = {name: value for name, value in dict(announced, **changes).items() if value is not None}
        return {"envelope": {"status": 200, "content": content, "message": "Sucesso"}}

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
        # The copy stays where it was handed over from (the installer reads it after "open" returned);
        # the download is gone.
        handed = calls[0][0][0]
        self.assertEqual(self.temporary_files(),
                         {os.path.basename(os.path.dirname(handed)): {self.download_name(): self.offered()["size"]}})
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

        # Once the installer's message is up, the window closes with it: the offer never comes back.
        frames = self.frames_of(process)
        installing = [n for n, f in enumerate(frames) if f.find(MESSAGE) and f.find(MESSAGE).text == INSTALL_MESSAGE]
        self.assertTrue(installing, "the installer's message was never shown")
        for later in frames[installing[0]:]:
            self.assertEqual(later.find(MESSAGE).text, INSTALL_MESSAGE)
            self.assertIsNone(later.find(BUTTON))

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

    def test_an_offer_not_above_this_programs_version_is_no_update(self):
        # The client says it has an old version, so the stand-in offers these; the program is at
        # INSTALLED_VERSION and installs only above it.
        self.set_installed_version("1.0.0")
        for offered in (INSTALLED_VERSION, "2.0.3", "1.99.99"):
            with self.subTest(offered=offered):
                self.home.provider.set_version(offered)
                process = self.start_updater()
                frame = self.wait_message(process, "\n\n" + NO_NEW_VERSION)
                self.assertIsNone(frame.find(BUTTON))
                self.close_window(frame)
                self.wait_exit(process, 10, "the close button")
                self.assertEqual(self.downloads(), [])
                self.assertEqual(self.opener.calls(), [])

    def test_version_answer_that_cannot_be_checked_ends_in_the_error_state(self):
        limit = int(build_setting("TOKORA_UPDATE_MAX_SIZE") or 512 * 1024 * 1024)
        # (row, fault of the opening check, the detail the window shows)
        rows = (
            ("no version", self.answer(version=None), "Campo 'version' invalido"),
            ("version not dotted numbers", self.answer(version="2.1.0-beta"), "Campo 'version' invalido"),
            ("no hash", self.answer(hash=None), "Campo 'hash' invalido"),
            ("empty hash", self.answer(hash=""), "Campo 'hash' invalido"),
            ("hash of three bytes", self.answer(hash="AAAA"), "Falha ao decodificar HASH."),
            ("hash not Base64", self.answer(hash="!!not base64!!"), "Falha ao decodificar HASH."),
            ("hash with a line end", self.answer(hash=self.offered()["hash"] + "\n"), "Falha ao decodificar HASH."),
            ("blank hash", self.answer(hash="    "), "Falha ao decodificar HASH."),
            ("no size", self.answer(size=None), "Campo 'size' invalido"),
            ("size over the build's limit", self.answer(size=limit + 1), SIZE_OVER_LIMIT),
            ("check answered with HTTP 500", {"http_status": 500}, SERVER_ERROR_500),
            ("check refused in its answer",
             {"envelope": {"status": 400, "content": None, "message": "Pedido recusado"}},
             "C\xf3digo do Erro: '400'\nPedido recusado"),
            # No answer carries a code: the connection's failure is told, not an internal error.
            ("check closed without an answer", {"close": True}, NO_CONNECTION),
        )
        for row, fault, detail in rows:
            with self.subTest(row=row):
                self.home.provider.push_fault("version_check", fault)
                process = self.start_updater()
                frame = self.wait_window(process, lambda f: f.find(MESSAGE) and
                                         f.find(MESSAGE).text.startswith(GENERAL_ERROR), "the error state")
                self.assertEqual(frame.find(MESSAGE).text, self.error_text(detail))
                self.assertIsNone(frame.find(BUTTON))
                self.close_window(frame)
                self.wait_exit(process, 10, "the close button")
                self.assertEqual(self.downloads(), [])
                self.assertEqual(self.temporary_files(), {})

    @needs_test_release_key
    def test_signature_that_is_not_strict_base64_is_refused_before_the_download(self):
        signature = self.offered()["signature"]
        rows = (("blank", "    "), ("line end", signature + "\n"), ("leading blank", " " + signature),
                ("a minus sign", "-" + signature[1:]))
        for row, text in rows:
            with self.subTest(row=row):
                # The opening check and the one after the press both get it.
                for _ in range(2):
                    self.home.provider.push_fault("version_check", self.answer(signature=text))
                process = self.start_updater()
                self.click(self.wait_offer(process), BUTTON)
                frame = self.wait_message(process, self.error_text(BAD_SIGNATURE_TEXT))
                self.assertIsNone(frame.find(BUTTON))
                self.close_window(frame)
                self.wait_exit(process, 10, "the close button")
                self.assertEqual(self.downloads(), [])
                self.assertEqual(self.temporary_files(), {})
                self.assertEqual(self.opener.calls(), [])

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
        self.assert_window_names(frame)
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
        # The opener was asked once, with the verified copy; the copy and the download are gone.
        calls = self.opener.calls()
        self.assertEqual(len(calls), 1)
        self.assert_release_handed_over(calls[0])
        self.wait_until(lambda: self.temporary_files() == {}, 10, "the temporary folder emptied")
        self.assertIsNone(process.poll())
        self.close_window(frame)
        self.wait_exit(process, 10, "the close button")

    @needs_test_release_key
    def test_close_while_the_installer_starts_ends_the_program_at_once(self):
        # A desktop handler that takes its time to start the installer.
        self.opener.clear(hold=True)
        self.addCleanup(self.opener.release)
        process = self.start_updater()
        self.click(self.wait_offer(process), BUTTON)
        frame = self.wait_message(process, INSTALL_MESSAGE)
        self.wait_until(lambda: self.opener.calls(), WINDOW_WAIT, "the handler given the copy")
        pressed = time.monotonic()
        self.close_window(frame)
        # The handler is held for two minutes: a program that waited for it would end long after.
        self.wait_exit(process, WINDOW_WAIT, "the close button while the installer starts")
        print("program ended %.3f s after the close" % (time.monotonic() - pressed))
        # It did not wait for the handler, which goes on with the copy; the copy stays for it.
        self.assertFalse(self.opener.done(0), "the program waited for the handler to end")
        self.assert_release_handed_over(self.opener.calls()[0])
        handed = self.opener.calls()[0][0][0]
        self.assertTrue(os.path.exists(handed))
        self.assertTrue(os.path.basename(os.path.dirname(handed)).startswith(HAND_OVER_PREFIX))
        # No frame after the installer's message showed the offer again.
        frames = self.frames_of(process)
        first = next(n for n, f in enumerate(frames) if f.find(MESSAGE) and f.find(MESSAGE).text == INSTALL_MESSAGE)
        self.assertFalse([f for f in frames[first:] if f.find(MESSAGE).text.startswith(OFFER_MESSAGE_START)])
        # The handler still runs, but no update window shows any more: the next one opens, and its
        # check leaves the copy to the handler.
        again = self.start_updater()
        self.close_window(self.wait_offer(again))
        self.wait_exit(again, 10, "the close button of the next window")
        self.assertFalse(self.opener.done(0))
        self.assertTrue(os.path.exists(handed))

    @needs_test_release_key
    def test_close_during_a_slow_download_ends_the_program_without_waiting_for_it(self):
        # The release trickles out over about 25 s: a program that waited for the download would end
        # no sooner than the rest of it could have come.
        chunk, interval = 4096, 0.1
        self.home.provider.set_release_fault("slow", chunk=chunk, interval=interval)
        process = self.start_updater()
        self.click(self.wait_offer(process), BUTTON)
        frame = self.wait_window(process, lambda f: (self.progress_of(f) or 0) > 0, "the download under way")
        self.assertLess(self.progress_of(frame), 100)
        pressed = time.monotonic()
        self.close_window(frame)
        self.wait_exit(process, WINDOW_WAIT, "the close button during the download")
        took = time.monotonic() - pressed
        self.assertEqual(self.opener.calls(), [])
        # The download was left unfinished; the stand-in notices the client going away. What it had
        # sent by then is at least what it had sent at the close, so the rest still needed at least
        # its chunks' intervals (less one) after the close.
        downloads = self.downloads()
        self.assertTrue(downloads)
        last = downloads[-1]
        self.assertIs(False, last["complete"])  # None would mean still sending
        still_needed = max(0, (last["length"] - last["sent"]) // chunk - 1) * interval
        print("program ended %.3f s after the close; the download still needed %.1f s" % (took, still_needed))
        self.assertLess(took, still_needed)


if __name__ == "__main__":
    unittest.main()
