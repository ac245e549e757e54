#!/usr/bin/python3
"""The devices page of an associated computer lists the stand-in's devices. Names the provider
sends are shown as text: a "%s%n" stays as it is, a JSON escape sequence is decoded as JSON
decodes it (a line break stays one), a terminal escape's control character (sent raw or as an
escape sequence) and a character outside ISO-8859-1 become "?", and the program goes on
unharmed."""

import json
import time
import unittest

from desktop_session import (HOME_DISPOSITIVOS, HOME_TEXT, HOME_TITLE, LIST_INFO, LIST_TITLE, MAIN_FORM, DesktopTest,
                             captions, grid_rows, shown_as_text, text_of)

DEVICES = [
    {"imei": "356938035643809", "name": "Pixel 7", "nickname": "Celular de teste",
     "associationDate": "2026-11-02T10:15:00"},
    {"imei": "%s%n%x%p", "name": "Galaxy %s%n%s%n", "nickname": "Jo\xe3o %d",
     "associationDate": "2026-11-03T08:00:00"},
    {"imei": "490154203237518", "name": "\x1b[31mvermelho\x1b[0m", "nickname": "linha\\nnova \\u00e9 \\u001b[1m",
     "associationDate": "2026-11-04T09:30:00"},
    {"imei": "352099001761481", "name": "\u624b\u673a \u20ac \U0001F4F1", "nickname": "\u0141\xf3d\u017a",
     "associationDate": "2026-11-05T12:00:00"},
]


def decoded(wire_text):
    """A device text as a JSON reader takes it off the wire (escape sequences decoded)."""
    return json.loads('"%s"' % wire_text, strict=False)


class DevicesPageTest(DesktopTest):

    def test_the_command_line_prints_the_devices_without_control_characters(self):
        home = self.new_home()
        self.associate(home)
        self.provider.set_devices(DEVICES)
        done = home.run("--list-certificates")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        printed = done.stdout
        self.assertIn("registered devices: %d" % len(DEVICES), printed)
        # Readable texts pass as they are; whatever could steer the terminal is a "?".
        for character in printed:
            self.assertFalse(ord(character) < 0x20 and character != "\n" or 0x7F <= ord(character) <= 0x9F,
                             "control character %r in\n%s" % (character, printed))
        self.assertIn("Galaxy %s%n%s%n (Jo\xe3o %d)", printed)
        self.assertIn("?[31mvermelho?[0m (linha?nova \xe9 ?[1m)", printed)

    def test_the_devices_page_lists_every_device_as_text(self):
        home = self.new_home()
        self.associate(home)
        self.provider.set_devices(DEVICES)
        run = self.start_desktop(home)
        home_page = run.wait_main(HOME_TITLE, HOME_TEXT, timeout=60)
        run.click(home_page, HOME_DISPOSITIVOS)
        listed = run.wait(lambda frame: frame.form[0] == MAIN_FORM and
                          (text_of(frame, LIST_INFO) or "").startswith("Estes s\xe3o os dispositivos") and
                          len(grid_rows(frame)) > 1, 30, "the device list")
        self.assertEqual(text_of(listed, LIST_TITLE), "Dispositivos Associados")
        self.assertIn("ADICIONAR NOVOS DISPOSITIVOS", captions(listed))
        rows = grid_rows(listed)
        self.assertEqual(rows[0], ["IMEI", "Dispositivo", "Apelido", "Data Associa\xe7\xe3o"])
        # The association date is shown day first.
        expected = [[shown_as_text(decoded(device[key])) for key in ("imei", "name", "nickname")] +
                    [time.strftime("%d/%m/%Y %H:%M:%S", time.strptime(device["associationDate"], "%Y-%m-%dT%H:%M:%S"))]
                    for device in DEVICES]
        self.maxDiff = None
        self.assertEqual(rows[1:], expected)
        self.assertEqual(rows[3][2], "linha\nnova \xe9 ?[1m")

        # The page's way back leads home; the program is still whole.
        run.click_caption(listed, "VOLTAR")
        back = run.wait_main(HOME_TITLE, HOME_TEXT)
        run.close_window(back)


if __name__ == "__main__":
    unittest.main()
