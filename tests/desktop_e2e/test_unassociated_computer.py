#!/usr/bin/python3
"""A computer the phone has not associated is refused as the provider refuses it: "AVANÇAR" on the
QR step before the phone scanned shows the error page with the provider's message and "VOLTAR",
nothing is installed, and "VOLTAR" leads back into the wizard."""

import json
import unittest

from desktop_session import (ASSOCIAR_QR, ASSOCIAR_TITLE, AVANCAR_TEXT, ERROR_INFO, ERROR_TITLE, MAIN_FORM,
                             NOT_ASSOCIATED, STEP_TITLES, DesktopTest, captions, read_qr_symbol, text_of)


class UnassociatedComputerTest(DesktopTest):

    def test_avancar_before_the_phone_scanned_shows_the_refusal(self):
        home = self.new_home()
        run = self.start_desktop(home)
        step0 = run.wait_main(ASSOCIAR_TITLE, STEP_TITLES[0], timeout=60)
        run.click_caption(step0, AVANCAR_TEXT)
        step1 = run.wait(lambda frame: frame.form[0] == MAIN_FORM and frame.find(ASSOCIAR_QR) is not None and
                         text_of(frame, ASSOCIAR_TITLE) == STEP_TITLES[1], 30, "the QR step")
        identity = json.loads(read_qr_symbol(step1.png_path)[0])

        run.click_caption(step1, AVANCAR_TEXT)
        error = run.wait_main(ERROR_TITLE, "Associar dispositivo m\xf3vel")
        self.assertEqual(text_of(error, ERROR_INFO), NOT_ASSOCIATED)
        self.assertEqual(captions(error), ["VOLTAR"])
        self.assertEqual(home.store(), {}, "nothing installed")
        # It was this computer's identity that the provider refused.
        self.assertIn(identity["dna"], self.provider.identities()["authorize"])
        self.assertEqual(self.provider.get("/associations"), [])

        # Back home: without certificates that is the wizard's first step, and the way on is open.
        run.click_caption(error, "VOLTAR")
        again = run.wait_main(ASSOCIAR_TITLE, STEP_TITLES[0])
        self.assertIn(AVANCAR_TEXT, captions(again))
        run.close_window(again)


if __name__ == "__main__":
    unittest.main()
