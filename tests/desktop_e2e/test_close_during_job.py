#!/usr/bin/python3
"""Closing the main window while a job waits on the provider ends the program cleanly: exit status
0 within a bound, and (on the sanitizer build) no report of a freed window used by the job."""

import time
import unittest

from desktop_session import (HOME_CERTIFICADOS, HOME_DISPOSITIVOS, HOME_TEXT, HOME_TITLE, LIST_INFO, LIST_TITLE,
                             MAIN_FORM, DesktopTest, captions, text_of)

# The provider holds its answer this long: the job is still waiting when the window closes.
DELAY = 4

# (name, home button, endpoint, caption that starts the job on its page, status text while it runs)
CASES = [
    ("device_job", HOME_DISPOSITIVOS, "devices", None, "Recuperando Informa\xe7\xf5es do Dispositivo"),
    ("certificate_job", HOME_CERTIFICADOS, "certificates", "INSTALAR NOVOS CERTIFICADOS", "Validando Dispositivo"),
]


class CloseDuringJobTest(DesktopTest):

    def test_closing_the_window_while_a_job_runs_ends_clean(self):
        for name, button, endpoint, start_caption, busy_text in CASES:
            with self.subTest(name):
                home = self.new_home()
                self.associate(home)
                before = home.store()
                self.provider.push_fault(endpoint, delay=DELAY)
                run = self.start_desktop(home)
                home_page = run.wait_main(HOME_TITLE, HOME_TEXT, timeout=60)
                run.click(home_page, button)
                if start_caption:
                    page = run.wait(lambda frame: frame.form[0] == MAIN_FORM and
                                    start_caption in captions(frame), 30, "the page that starts the job")
                    run.click_caption(page, start_caption)
                busy = run.wait_main(LIST_INFO, busy_text)
                self.assertIn(text_of(busy, LIST_TITLE), ("Dispositivos Associados", "Instalar Certificados"))
                self.assertNotIn("VOLTAR", captions(busy), "no way back while a job runs")
                closed = time.monotonic()
                run.close_window(busy)
                print("%s: ended %.2f s after the close" % (name, time.monotonic() - closed))
                self.assertEqual(home.store(), before)


if __name__ == "__main__":
    unittest.main()
