#!/usr/bin/python3
"""A provider failure on a list (status 500) replaces the page with the error page: the job's
title, the provider's message and "VOLTAR", which leads home."""

import unittest

from desktop_session import (ERROR_INFO, ERROR_TITLE, HOME_CERTIFICADOS, HOME_DISPOSITIVOS, HOME_TEXT, HOME_TITLE,
                             LIST_TITLE, MAIN_FORM, DesktopTest, captions, text_of)

FAILURE_TEXT = "Erro interno do servi\xe7o: tente novamente mais tarde."

# (name, home button, endpoint, how the job is started on its page, error page title)
CASES = [
    ("device_list", HOME_DISPOSITIVOS, "devices", None, "Recuperar Informa\xe7\xf5es do Dispositivo"),
    ("certificate_list", HOME_CERTIFICADOS, "certificates", "INSTALAR NOVOS CERTIFICADOS",
     "Associar dispositivo m\xf3vel"),
]


class ProviderErrorTest(DesktopTest):

    def test_a_failed_list_shows_the_error_page_with_voltar(self):
        for name, button, endpoint, start_caption, title in CASES:
            with self.subTest(name):
                home = self.new_home()
                self.associate(home)
                before = home.store()
                self.provider.push_fault(endpoint, envelope={"status": 500, "message": FAILURE_TEXT})
                run = self.start_desktop(home)
                home_page = run.wait_main(HOME_TITLE, HOME_TEXT, timeout=60)
                run.click(home_page, button)
                if start_caption:
                    page = run.wait(lambda frame: frame.form[0] == MAIN_FORM and
                                    text_of(frame, LIST_TITLE) == "Certificados Instalados" and
                                    start_caption in captions(frame), 30, "the page that starts the job")
                    run.click_caption(page, start_caption)
                error = run.wait_main(ERROR_TITLE, title)
                self.assertEqual(text_of(error, ERROR_INFO), FAILURE_TEXT)
                self.assertEqual(captions(error), ["VOLTAR"])
                self.assertEqual(home.store(), before, "a failed job leaves the store as it was")
                run.click_caption(error, "VOLTAR")
                back = run.wait_main(HOME_TITLE, HOME_TEXT)
                run.close_window(back)


if __name__ == "__main__":
    unittest.main()
