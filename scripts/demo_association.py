#!/usr/bin/python3
"""Walks Tokora_Desktop's association wizard by clicks, for scripts/demo.sh.

    demo_association.py CONTROL_URL DESKTOP_PROGRAM

Starts the desktop application (its environment: HOME, DISPLAY, TOKORA_SCREENSHOT_DIR), waits for
its splash and main window by reading the frames it paints, clicks "AVANÇAR", reads the QR symbol
from the frame with zbarimg, lets the stand-in's phone scan that text (control interface), clicks
on to "Tudo Pronto!", then "CONCLUIR", and closes the window. Each step is waited for by what the
window shows of it (its title, the QR symbol at its size), as the window tests do: an object name
alone can belong to more than one step. Ends with the program's exit status (1 when a step did not
come, with what the newest frame showed)."""

import json
import os
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop_e2e"))

from desktop_session import (ASSOCIAR_QR, ASSOCIAR_TITLE, AVANCAR_TEXT, CLOSE_BUTTON, HOME_TEXT,  # noqa: E402
                             HOME_TITLE, MAIN_FORM, SPLASH_FORM, STEP_TITLES, caption_object, captions, describe,
                             grid_rows, read_qr_symbol, text_of)
from xsession import Frame, xdotool  # noqa: E402

WELCOME_TITLE, QR_TITLE, _, CERTIFICATES_TITLE, DONE_TITLE = STEP_TITLES
# The welcome step's phone picture carries the QR symbol's object name, at another size.
QR_SIZE = (200, 200)
STEP_WAIT = 90


class StepMissing(Exception):
    pass


def shows(frame, name, text):
    """The main window shows the object with that text."""
    return frame.form[0] == MAIN_FORM and text_of(frame, name) == text


def shows_qr_step(frame):
    symbol = frame.find(ASSOCIAR_QR)
    return shows(frame, ASSOCIAR_TITLE, QR_TITLE) and symbol is not None and (symbol.width, symbol.height) == QR_SIZE


def shown(frame):
    """What a frame shows, for a step that did not come."""
    if frame is None:
        return "(none)"
    return "%s (%s)" % (describe(frame), os.path.basename(frame.png_path))


class Desktop:
    def __init__(self, program, screens):
        self.screens = screens
        self.process = subprocess.Popen([program], stdin=subprocess.DEVNULL)
        self.prefix = "%d-" % self.process.pid
        self.last_seen = 0

    def newest(self):
        found = []
        for name in os.listdir(self.screens):
            if name.startswith(self.prefix) and name.endswith(".objects"):
                found.append((int(name[:-len(".objects")].rsplit("-", 1)[1]), name))
        for _, name in sorted(found, reverse=True)[:1]:
            try:
                return Frame(os.path.join(self.screens, name))
            except (OSError, ValueError):
                return None
        return None

    def wait(self, what, condition):
        """The newest frame painted after the last one a wait returned for which condition holds."""
        deadline = time.monotonic() + STEP_WAIT
        newest = None
        while True:
            # Looked at before the frames, so a frame painted just before the end still counts.
            ended = self.process.poll() is not None
            frame = self.newest()
            newest = frame if frame is not None else newest
            if frame is not None and frame.number > self.last_seen and condition(frame):
                self.last_seen = frame.number
                return frame
            if ended:
                raise StepMissing("Tokora_Desktop ended (%d) before %s; newest frame %s" % (
                    self.process.returncode, what, shown(newest)))
            if time.monotonic() >= deadline:
                raise StepMissing("%s did not come within %d s; newest frame %s" % (what, STEP_WAIT, shown(newest)))
            time.sleep(0.05)

    def wait_title(self, title):
        return self.wait('"%s"' % title, lambda frame: shows(frame, ASSOCIAR_TITLE, title))

    def click(self, frame, item):
        x, y = item.centre()
        xdotool(os.environ["DISPLAY"], "mousemove", frame.window[0] + x, frame.window[1] + y, "click", 1)

    def click_caption(self, frame, caption):
        item = caption_object(frame, caption)
        if item is None:
            raise StepMissing("no button %s in frame %s: %s" % (caption, shown(frame), captions(frame)))
        self.click(frame, item)


def scan(control_url, text):
    request = urllib.request.Request(control_url + "/phone/scan", json.dumps({"qr": text}).encode(),
                                     {"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return json.loads(answer.read().decode("utf-8"))


def walk(desktop, control_url):
    splash = desktop.wait("the splash window", lambda frame: frame.form[0] == SPLASH_FORM)
    print("   splash window (%s), frame %s" % (splash.form[0], os.path.basename(splash.png_path)))
    frame = desktop.wait_title(WELCOME_TITLE)
    print("   main window: the association wizard's first step; clicking AVAN\u00c7AR")
    desktop.click_caption(frame, AVANCAR_TEXT)
    frame = desktop.wait('"%s" with its QR symbol' % QR_TITLE, shows_qr_step)
    texts = read_qr_symbol(frame.png_path)
    if len(texts) != 1:
        raise StepMissing("zbarimg read %d QR symbols from %s" % (len(texts), frame.png_path))
    print("   zbarimg read the QR symbol from %s: %s" % (os.path.basename(frame.png_path), texts[0]))
    association = scan(control_url, texts[0])
    print("   the phone scanned it: computer %s... of %s associated" % (association["dna"][:12], association["user"]))
    desktop.click_caption(frame, AVANCAR_TEXT)
    frame = desktop.wait('"%s" with a certificate' % CERTIFICATES_TITLE,
                         lambda f: shows(f, ASSOCIAR_TITLE, CERTIFICATES_TITLE) and len(grid_rows(f)) > 1)
    for row in grid_rows(frame):
        print("   | " + " | ".join(row))
    desktop.click_caption(frame, AVANCAR_TEXT)
    frame = desktop.wait_title(DONE_TITLE)
    print("   Tudo Pronto! (%s)" % os.path.basename(frame.png_path))
    desktop.click_caption(frame, "CONCLUIR")
    frame = desktop.wait('the home page "%s"' % HOME_TEXT, lambda f: shows(f, HOME_TITLE, HOME_TEXT))
    desktop.click(frame, frame.find(CLOSE_BUTTON))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    control_url, program = argv[1], argv[2]
    desktop = Desktop(program, os.environ["TOKORA_SCREENSHOT_DIR"])
    try:
        walk(desktop, control_url)
        return desktop.process.wait(30)
    except (StepMissing, subprocess.TimeoutExpired, OSError) as error:
        sys.stderr.write("association wizard: %s\n" % error)
        return 1
    finally:
        if desktop.process.poll() is None:
            desktop.process.terminate()
            desktop.process.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
