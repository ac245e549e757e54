#!/usr/bin/python3
"""A first start with an empty store, through the association wizard to "Tudo Pronto!".

The splash window shows, then the main window opens the wizard; both are named after the product
(read with xprop). "AVANÇAR" shows the computer's QR
symbol; zbarimg reads it from the frame, and the test, playing the phone, hands that text to the
stand-in. While the provider answers, the busy step shows without buttons. The certificate step lists the user's certificate (subject and serial) and the last step
is "Tudo Pronto!". The store the wizard installed is the one `Tokora_Desktop
--install-certificates` writes; the home page then lists the certificates, and closing the window
ends the program cleanly."""

import json
import unittest

from cryptography import x509
from cryptography.x509.oid import NameOID

from desktop_session import (ASSOCIAR_CONCLUIR, ASSOCIAR_INFO, ASSOCIAR_QR, ASSOCIAR_TITLE, ASSOCIAR_WAIT_INFO,
                             AVANCAR_TEXT, HOME_CERTIFICADOS, HOME_TEXT, HOME_TITLE, LIST_TITLE, MAIN_FORM,
                             SPLASH_FORM, STEP_TITLES, DesktopTest, captions, grid_rows, read_qr_symbol, text_of)


def end_entity(pem):
    certificate = x509.load_pem_x509_certificate(pem.encode())
    common_name = certificate.subject.get_attributes_for_oid(NameOID.COMMON_NAME)[0].value
    return common_name, certificate.serial_number


class AssociationWizardTest(DesktopTest):

    def test_first_start_associates_through_the_qr_symbol_and_installs_the_certificates(self):
        home = self.new_home()
        run = self.start_desktop(home)

        # The splash comes first, alone, at its own size; then the main window.
        splash = run.wait(lambda frame: True, 30, "the first frame")
        self.assertEqual(splash.form[0], SPLASH_FORM)
        self.assertEqual(splash.window[2:4], (700, 470))
        run.assert_window_names(splash)
        step0 = run.wait_main(ASSOCIAR_TITLE, STEP_TITLES[0], timeout=60)
        run.assert_window_names(step0)
        self.assertIn(AVANCAR_TEXT, captions(step0))
        self.assertNotIn("VOLTAR", captions(step0), "no way back on a first start")

        run.click_caption(step0, AVANCAR_TEXT)
        step1 = run.wait(lambda frame: frame.form[0] == MAIN_FORM and frame.find(ASSOCIAR_QR) is not None and
                         text_of(frame, ASSOCIAR_TITLE) == STEP_TITLES[1], 30, "the QR step")
        self.assertIn("VOLTAR", captions(step1))
        qr = step1.find(ASSOCIAR_QR)
        self.assertEqual((qr.width, qr.height), (200, 200))
        texts = read_qr_symbol(step1.png_path)
        self.assertEqual(len(texts), 1, "one QR symbol in %s" % step1.png_path)
        identity = json.loads(texts[0])
        self.assertRegex(identity["dna"], r"^[0-9A-F]{64}$")
        self.assertEqual(identity["user"], home.user)

        # The phone scans the symbol; the next step installs the certificates.
        association = self.provider.scan_qr(texts[0])
        self.assertEqual(association["dna"], identity["dna"])
        # The provider takes its time over the list: the busy step shows, with no way back.
        self.provider.push_fault("certificates", delay=1.5)
        run.click_caption(step1, AVANCAR_TEXT)
        busy = run.wait_main(ASSOCIAR_TITLE, STEP_TITLES[2])
        self.assertEqual(captions(busy), [])
        self.assertIsNotNone(busy.find(ASSOCIAR_WAIT_INFO))
        step3 = run.wait_main(ASSOCIAR_TITLE, STEP_TITLES[3], timeout=60)
        name, serial = end_entity(self.provider.certificate_pem("rsa2048"))
        rows = grid_rows(step3)
        self.assertEqual(rows[0], ["Certificado", "N\xfamero de s\xe9rie", "Data de Vencimento"])
        listed = {(row[0], int(row[1], 16)) for row in rows[1:]}
        self.assertIn((name, serial), listed, rows)
        self.assertEqual(len(rows) - 1, len(self.provider.users()), "one row per end-entity certificate")
        # The provider received the identity the symbol carries, and nothing else, from this home.
        self.assertIn(identity["dna"], self.provider.identities()["certificates"])
        self.assertEqual([record["dna"] for record in self.provider.get("/associations")], [identity["dna"]])

        run.click_caption(step3, AVANCAR_TEXT)
        done = run.wait_main(ASSOCIAR_TITLE, STEP_TITLES[4])
        self.assertIsNotNone(done.find(ASSOCIAR_CONCLUIR))
        self.assertNotIn(AVANCAR_TEXT, captions(done))
        self.assertNotIn("VOLTAR", captions(done))
        self.assertTrue(text_of(done, ASSOCIAR_INFO).startswith("Voc\xea concluiu a instala\xe7\xe3o"))

        # The same computer set up from the command line holds the same store.
        installed = home.store()
        self.assertTrue(any(path.split("/")[-2] == "MY" for path in installed), sorted(installed))
        other = self.new_home(user=home.user)
        command = other.run("--install-certificates")
        self.assertEqual(command.returncode, 0, command.stdout + command.stderr)
        self.assertEqual(sorted(installed), sorted(other.store()))
        self.assertEqual(installed, other.store())

        run.click(done, ASSOCIAR_CONCLUIR)
        home_page = run.wait_main(HOME_TITLE, HOME_TEXT)
        run.click(home_page, HOME_CERTIFICADOS)
        certificates = run.wait(lambda frame: frame.form[0] == MAIN_FORM and
                                text_of(frame, LIST_TITLE) == "Certificados Instalados" and len(grid_rows(frame)) > 1,
                                30, "the installed certificates")
        self.assertIn(name, [row[0] for row in grid_rows(certificates)[1:]])
        self.assertIn("INSTALAR NOVOS CERTIFICADOS", captions(certificates))

        run.close_window(certificates)


if __name__ == "__main__":
    unittest.main()
