#!/usr/bin/python3
"""The push-approval, error and update windows of Tokora_AUX, started by real hosts that have a
display.

A signature with no stored access token shows the approval window with its countdown; the phone's
approval closes it by itself and the signature verifies, and the next signature asks nothing. The
window's close button cancels the signature: the polling stops and nothing is stored. A refusal on
the phone is followed by the error window, which appears after the host already has its result; so
is an approval nobody answered (the code expired, or the countdown reached 00:00), with its own
text, and a provider lost during the approval, which ends the wait at once. A newer version at
signing time shows the update window instead of the approval; a version check that fails shows
the error window with the provider's message. Each window is named after what it is, for task bars
and screen readers, as xprop reads it."""

import os
import signal
import time
import unittest

from aux_session import CLOSE_BUTTON, ERROR_FORM, WINDOW_WAIT, WindowHomeTest
from hostcheck import digest_info_sha256
from xsession import read_png_pixels

FORM = "TFormRequestPin"
TIME = "lInfoPushTime"
UPDATE_FORM = "FormUpdate"
UPDATE_MESSAGE = "FormUpdate.lMessage"
REFUSED_TEXT = "A solicita\xe7\xe3o foi rejeitada por outro dispositivo."
EXPIRED_TEXT = "A solicita\xe7\xe3o expirou sem resposta."
NO_CONNECTION_TEXT = "Falha na comunica\xe7\xe3o com o servidor."


def grey_text_pixels(frame, name, below):
    """Pixels of grey text (the labels' 0x777777 over the window's light background; not the
    picture's colours nor its light lines) in the frame under the object below: the count of
    those inside the rectangle of the object name, and the first few outside it."""
    label = frame.find(name)
    width, height, pixel = read_png_pixels(frame.png_path)
    inside, outside = 0, []
    for y in range(below.top + below.height, height):
        for x in range(width):
            red, green, blue = pixel(x, y)
            if abs(red - green) >= 12 or abs(green - blue) >= 12 or red >= 0xD0:
                continue
            if label.left <= x < label.left + label.width and label.top <= y < label.top + label.height:
                inside += 1
            elif len(outside) < 10:
                outside.append((x, y))
    return inside, outside


class PushWindowTest(WindowHomeTest):
    programs = WindowHomeTest.programs + ("pkcs11-tool",)

    def approve_shown_window(self):
        """Waits for the approval window and its countdown, then the phone approves; the window's
        process id and how long the window took to go after the approval."""
        pid, _ = self.wait_frame(FORM, WINDOW_WAIT, name="lInfoPushTime", text="03:00")
        # The countdown moves once a second.
        _, frame = self.wait_frame(FORM, 10, pid=pid, name="lInfoPushTime", text="02:59")
        self.assertIn(pid, self.aux_processes())
        self.assert_window_names(frame)
        self.home.provider.approve(wait=WINDOW_WAIT)
        approved = time.monotonic()
        self.wait_until(lambda: pid not in self.aux_processes(), 30, "the approval window closing by itself")
        return pid, time.monotonic() - approved

    def newest_polled_code(self):
        polls = self.requests("token")
        return (polls[-1].get("body") or {}).get("code") if polls else None

    def polls_of(self, code):
        return sum(1 for poll in self.requests("token") if (poll.get("body") or {}).get("code") == code)

    def test_pkcs11_tool_signs_after_the_phone_approves_in_the_window(self):
        user = "rsa2048"
        self.forget_token(user)
        block = digest_info_sha256(b"approved in the window")
        signature_path = self.home.path("pkcs11-approved.sig")
        process = self.start_pkcs11_tool(user, block, signature_path)
        _, closed_after = self.approve_shown_window()
        print("approval window gone %.3f s after the approval" % closed_after)
        returncode, output = self.finish(process)
        self.assertEqual(returncode, 0, output)
        self.assert_signature_recovers(user, signature_path, block)
        self.assertIn("ParamAction=[PUSH] result=[0]", self.module_log())
        self.assertTrue(self.token_stored(user))

        # The stored token serves the next signature: no window, no new code.
        codes = len(self.requests("devicecode"))
        block = digest_info_sha256(b"no window this time")
        process = self.start_pkcs11_tool(user, block, signature_path)
        returncode, output = self.finish(process)
        self.assertEqual(returncode, 0, output)
        self.assert_signature_recovers(user, signature_path, block)
        self.assertEqual(len(self.requests("devicecode")), codes)

    def test_token_extension_signs_after_the_phone_approves_in_the_window(self):
        user = "rsa4096"
        self.forget_token(user)
        signature_path = self.home.path("piv-approved.sig")
        process, message_path = self.start_piv_sign(user, b"token extension, approved in the window", signature_path)
        self.approve_shown_window()
        returncode, output = self.finish(process)
        self.assertEqual(returncode, 0, output)
        self.assert_sha256_signature(user, message_path, signature_path)
        self.assertTrue(self.token_stored(user))

    def test_approval_before_the_window_is_shown_is_not_lost(self):
        user = "rsa2048"
        self.forget_token(user)
        # The phone approves as soon as the code exists: often before the window is on the screen.
        self.home.provider.configure(auto_approve=0)
        self.addCleanup(self.home.provider.configure, auto_approve=None)
        block = digest_info_sha256(b"approved at once")
        signature_path = self.home.path("pkcs11-at-once.sig")
        process = self.start_pkcs11_tool(user, block, signature_path)
        returncode, output = self.finish(process)
        self.assertEqual(returncode, 0, output)
        self.assert_signature_recovers(user, signature_path, block)
        self.assertIn("ParamAction=[PUSH] result=[0]", self.module_log())
        self.assertEqual(self.aux_processes(), [])

    def test_close_button_cancels_the_signature(self):
        user = "rsa2048"
        self.forget_token(user)
        signature_path = self.home.path("pkcs11-closed.sig")
        process = self.start_pkcs11_tool(user, digest_info_sha256(b"closed by the user"), signature_path)
        seen, codes = [], [None]
        # pkcs11-tool tries a failed C_Sign once more in parts: each attempt shows a window.
        while True:
            found = self.wait_until(
                lambda: process.poll() is not None or self.newest_frame(FORM, name=CLOSE_BUTTON, exclude_pids=seen),
                WINDOW_WAIT, "an approval window or the host's end")
            if found is True:
                break
            pid, frame = found
            seen.append(pid)
            # The window's code, as its polling sends it.
            code = self.wait_until(lambda: self.newest_polled_code() not in codes and self.newest_polled_code(), 10,
                                   "the window's polling")
            codes.append(code)
            self.click(frame, CLOSE_BUTTON)
            self.wait_until(lambda: pid not in self.aux_processes(), 10, "the closed window's program ending")
            # The polling has stopped with the window.
            polls = self.polls_of(code)
            time.sleep(1.0)
            self.assertEqual(self.polls_of(code), polls)
        returncode, output = self.finish(process)
        self.assertNotEqual(returncode, 0, output)
        self.assertIn("CKR_FUNCTION_CANCELED", output)
        self.assertTrue(seen)
        self.assertIn("ParamAction=[PUSH] result=[19]", self.module_log())
        self.assertFalse(self.token_stored(user))
        self.assertFalse(os.path.exists(signature_path) and os.path.getsize(signature_path))
        self.assertEqual(self.aux_processes(), [])

    def test_countdown_starts_from_a_shorter_code_lifetime(self):
        user = "rsa4096"
        self.forget_token(user)
        self.home.provider.configure(code_ttl=90)
        self.addCleanup(self.home.provider.configure, code_ttl=300)
        process, _ = self.start_piv_sign(user, b"a code of ninety seconds", self.home.path("piv-short.sig"))
        pid, _ = self.wait_frame(FORM, WINDOW_WAIT, name="lInfoPushTime", text="01:30")
        _, frame = self.wait_frame(FORM, 10, pid=pid, name="lInfoPushTime", text="01:29")
        self.click(frame, CLOSE_BUTTON)
        returncode, output = self.finish(process)
        self.assertNotEqual(returncode, 0, output)
        self.wait_until(lambda: pid not in self.aux_processes(), 10, "the closed window's program ending")
        self.assertFalse(self.token_stored(user))

    def test_refusal_shows_the_error_window_after_the_host_has_its_result(self):
        user = "rsa4096"
        self.forget_token(user)
        signature_path = self.home.path("piv-refused.sig")
        process, _ = self.start_piv_sign(user, b"refused on the phone", signature_path)
        pid, _ = self.wait_frame(FORM, WINDOW_WAIT, name="lInfoPushTime", text="03:00")
        self.home.provider.reject(wait=WINDOW_WAIT)
        returncode, output = self.finish(process)
        self.assertNotEqual(returncode, 0, output)
        # The host had its answer; the error window comes now and stays until it is closed.
        error_pid, frame = self.wait_frame(ERROR_FORM, WINDOW_WAIT, name="lInfo", text=REFUSED_TEXT)
        self.assertNotEqual(error_pid, pid)
        self.assertIn(error_pid, self.aux_processes())
        time.sleep(0.5)
        self.assertIn(error_pid, self.aux_processes())
        self.click(frame, CLOSE_BUTTON)
        self.wait_until(lambda: error_pid not in self.aux_processes(), 10, "the error window's program ending")
        self.assertFalse(self.token_stored(user))

    def test_expired_code_shows_that_nobody_answered(self):
        user = "rsa4096"
        self.forget_token(user)
        process, _ = self.start_piv_sign(user, b"nobody answers", self.home.path("piv-expired.sig"))
        pid, _ = self.wait_frame(FORM, WINDOW_WAIT, name=TIME, text="03:00")
        self.home.provider.expire(wait=WINDOW_WAIT)
        returncode, output = self.finish(process)
        self.assertNotEqual(returncode, 0, output)
        self.assertNotIn(pid, self.aux_processes())
        self.assertIn("ParamAction=[PUSH] result=[20]", self.module_log())
        self.close_error_window(EXPIRED_TEXT, exclude_pids=(pid,))
        self.assertFalse(self.token_stored(user))

    def test_countdown_ending_shows_that_nobody_answered(self):
        user = "rsa4096"
        self.forget_token(user)
        # The code says it lives 3 s; the provider keeps it pending, so the window's countdown ends it.
        self.home.provider.push_fault("devicecode", expires_in=3)
        process, _ = self.start_piv_sign(user, b"the countdown ends", self.home.path("piv-countdown.sig"))
        pid, _ = self.wait_frame(FORM, WINDOW_WAIT, name=TIME, text="00:03")
        for text in ("00:02", "00:01", "00:00"):
            self.wait_frame(FORM, 10, pid=pid, name=TIME, text=text)
        returncode, output = self.finish(process)
        self.assertNotEqual(returncode, 0, output)
        # The window's last frame shows that no time was left.
        _, last = self.newest_frame(FORM, pid=pid)
        self.assertEqual("00:00", last.find(TIME).text)
        self.assertIn("ParamAction=[PUSH] result=[20]", self.module_log())
        self.close_error_window(EXPIRED_TEXT, exclude_pids=(pid,))
        self.assertFalse(self.token_stored(user))

    def test_newer_version_at_signing_shows_the_update_window(self):
        user = "rsa2048"
        self.forget_token(user)
        self.home.provider.set_version("99.0.0")
        self.addCleanup(self.home.provider.set_version, None)
        codes = len(self.requests("devicecode"))
        signature_path = self.home.path("pkcs11-newer.sig")
        process = self.start_pkcs11_tool(user, digest_info_sha256(b"a newer version exists"), signature_path)
        # The host has its answer without waiting for the user.
        returncode, output = self.finish(process, timeout=60)
        self.assertNotEqual(returncode, 0, output)
        self.assertIn("CKR_FUNCTION_FAILED", output)
        # The window checks the version itself, then offers it.
        offer = "Existe uma nova vers\xe3o"
        pid, _ = self.wait_until(lambda: self.frame_with_text(UPDATE_FORM, UPDATE_MESSAGE, offer), WINDOW_WAIT,
                                 "the update window's offer")
        # One update window, however often the host tried.
        self.wait_until(lambda: self.aux_processes() == [pid], 10, "a single update window")
        print("update window asked for %d time(s)" % self.module_log().count("MsgSend=[OPEN_TOINSTALL]"))
        # No approval was asked for.
        self.assertEqual(len(self.requests("devicecode")), codes)
        self.assertIsNone(self.newest_frame(FORM))
        _, frame = self.wait_frame(UPDATE_FORM, WINDOW_WAIT, pid=pid, name=CLOSE_BUTTON)
        self.assert_window_names(frame)
        self.click(frame, CLOSE_BUTTON)
        self.wait_until(lambda: pid not in self.aux_processes(), 10, "the update window's program ending")
        self.assertFalse(os.path.exists(signature_path) and os.path.getsize(signature_path))


    def test_failed_version_check_shows_the_error_window_with_the_providers_message(self):
        long_message = ("O servi\xe7o de assinatura do provedor est\xe1 temporariamente indispon\xedvel por "
                        "manuten\xe7\xe3o programada; tente novamente em alguns minutos ou chame o suporte.")
        self.assertEqual(len(long_message), 150)
        lines = ["Linha %d da mensagem do provedor." % number for number in range(1, 21)]
        # (case, the version check's fault, the text the error window's label holds begins with
        # (ISO-8859-1), whether the window grows past its standard height for it)
        cases = (
            ("a message of 150 characters", {"envelope": {"status": 503, "message": long_message}}, long_message,
             False),
            # The label holds the message; it draws the 8 lines the grown window shows and ends the
            # last with an ellipsis (its pixels and cut: test_ErrorWindowMessage.cpp).
            ("a message of 20 lines", {"envelope": {"status": 503, "message": "\n".join(lines)}},
             "\n".join(lines[:8]), True),
            ("no message of its own", {"envelope": {"status": 503}}, NO_CONNECTION_TEXT, False),
            ("no answer", {"close": True}, NO_CONNECTION_TEXT, False),
        )
        user = "rsa4096"
        shown = []
        for name, fault, text, grows in cases:
            with self.subTest(name):
                self.forget_token(user)
                codes = len(self.requests("devicecode"))
                self.home.provider.push_fault("version_check", fault)
                process, _ = self.start_piv_sign(user, name.encode(), self.home.path("piv-version.sig"))
                returncode, output = self.finish(process)
                self.assertNotEqual(returncode, 0, output)
                # The error window, not an approval: the signature stopped at the version check.
                pid, frame = self.wait_until(
                    lambda: self.frame_with_text(ERROR_FORM, "lInfo", text, exclude_pids=shown), WINDOW_WAIT,
                    "the error window with the provider's message")
                shown.append(pid)
                self.assertTrue(frame.find("lInfo").text.startswith(text))
                # Every pixel of the message's text lies in its label's rectangle.
                inside, outside = grey_text_pixels(frame, "lInfo", below=frame.find("lTitulo"))
                self.assertGreater(inside, 300, "the message is drawn")
                self.assertEqual(outside, [], "pixels of the message outside its label")
                if grows:
                    self.assertGreater(frame.window[3], 240)
                self.assertIn(pid, self.aux_processes())
                self.click(frame, CLOSE_BUTTON)
                self.wait_until(lambda: pid not in self.aux_processes(), 10, "the error window's program ending")
                self.assertEqual(len(self.requests("devicecode")), codes)
                self.assertIsNone(self.newest_frame(FORM))
                self.assertFalse(self.token_stored(user))


class LostProviderWindowTest(WindowHomeTest):
    """The provider killed while the approval window waits (a home and a stand-in of its own)."""

    def test_provider_killed_during_an_approval_ends_the_wait(self):
        user = "rsa4096"
        self.forget_token(user)
        token_file = self.token_path(user)  # the stand-in that names it will be gone
        process, _ = self.start_piv_sign(user, b"the provider goes away", self.home.path("piv-lost.sig"))
        pid, _ = self.wait_frame(FORM, WINDOW_WAIT, name=TIME, text="03:00")
        self.wait_frame(FORM, 10, pid=pid, name=TIME, text="02:57")
        self.home.provider.process.send_signal(signal.SIGKILL)
        self.home.provider.process.wait(10)
        killed = time.monotonic()
        # Not the countdown's three minutes: the next poll finds no one there.
        self.wait_until(lambda: pid not in self.aux_processes(), 30, "the approval window closing by itself")
        print("approval window gone %.3f s after the provider" % (time.monotonic() - killed))
        returncode, output = self.finish(process)
        self.assertNotEqual(returncode, 0, output)
        self.assertIn("ParamAction=[PUSH] result=[21]", self.module_log())
        self.close_error_window(NO_CONNECTION_TEXT, exclude_pids=(pid,))
        self.assertFalse(os.path.exists(token_file))
        self.assertEqual(self.aux_processes(), [])


if __name__ == "__main__":
    unittest.main()
