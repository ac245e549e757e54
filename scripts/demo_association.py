#!/usr/bin/python3
"""Walks Tokora_Desktop's association wizard by clicks, for scripts/demo.sh.

    demo_association.py CONTROL_URL DESKTOP_PROGRAM

Starts the desktop application (its environment: HOME, DISPLAY, TOKORA_SCREENSHOT_DIR), waits for
its splash and main window by reading the frames it paints, clicks "AVANÇAR", reads the QR symbol
from the frame with zbarimg, lets the stand-in's phone scan that text (control interface), clicks
on to "Tudo Pronto!", then "CONCLUIR", and closes the window. Ends with the program's exit status
(1 when a step did not come)."""

import json
import os
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))

from xsession import Frame, xdotool  # noqa: E402

MAIN_FORM = "TFormMain"
TITLE = "layAssociar.lTitulo"
CAPTION = "TZeltaGUIButton.lInfoButton"
QR = "layButton.imgIcone"
AVANCAR = "AVAN\xc7AR"
STEP_WAIT = 90


class StepMissing(Exception):
    pass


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
        deadline = time.monotonic() + STEP_WAIT
        while time.monotonic() < deadline:
            frame = self.newest()
            if frame is not None and frame.number > self.last_seen and condition(frame):
                self.last_seen = frame.number
                return frame
            if self.process.poll() is not None:
                raise StepMissing("Tokora_Desktop ended (%d) before %s" % (self.process.returncode, what))
            time.sleep(0.05)
        raise StepMissing("%s did not come within %d s" % (what, STEP_WAIT))

    def wait_title(self, title):
        return self.wait('"%s"' % title, lambda frame: frame.form[0] == MAIN_FORM and
                         frame.find(TITLE) is not None and frame.find(TITLE).text == title)

    def click(self, frame, item):
        x, y = item.centre()
        xdotool(os.environ["DISPLAY"], "mousemove", frame.window[0] + x, frame.window[1] + y, "click", 1)

    def click_caption(self, frame, caption):
        for item in frame.objects:
            if item.name == CAPTION and item.text == caption:
                return self.click(frame, item)
        raise StepMissing("no button %s in frame %d" % (caption, frame.number))


def scan(control_url, text):
    request = urllib.request.Request(control_url + "/phone/scan", json.dumps({"qr": text}).encode(),
                                     {"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return json.loads(answer.read().decode("utf-8"))


def read_qr(png_path):
    done = subprocess.run(["zbarimg", "--raw", "-q", png_path], capture_output=True, timeout=60)
    return done.stdout.decode("utf-8", "replace").strip()


def walk(desktop, control_url):
    splash = desktop.wait("the splash window", lambda frame: True)
    print("   splash window (%s), frame %s" % (splash.form[0], os.path.basename(splash.png_path)))
    frame = desktop.wait_title("Voc\xea adquiriu o seu certificado Tokora!")
    print("   main window: the association wizard's first step; clicking AVAN\u00c7AR")
    desktop.click_caption(frame, AVANCAR)
    frame = desktop.wait("the QR symbol", lambda f: f.form[0] == MAIN_FORM and f.find(QR) is not None)
    text = read_qr(frame.png_path)
    if not text:
        raise StepMissing("zbarimg read no QR symbol from " + frame.png_path)
    print("   zbarimg read the QR symbol: %s" % text)
    association = scan(control_url, text)
    print("   the phone scanned it: computer %s... of %s associated" % (association["dna"][:12], association["user"]))
    desktop.click_caption(frame, AVANCAR)
    frame = desktop.wait_title("Certificados Instalados")
    rows = {}
    for item in frame.objects:
        if item.name == "TZeltaGUIGridCell.lInfo":
            rows.setdefault(item.top, []).append(item)
    for top in sorted(rows):
        print("   | " + " | ".join(cell.text for cell in sorted(rows[top], key=lambda cell: cell.left)))
    desktop.click_caption(frame, AVANCAR)
    frame = desktop.wait_title("Tudo Pronto!")
    print("   Tudo Pronto! (%s)" % os.path.basename(frame.png_path))
    desktop.click_caption(frame, "CONCLUIR")
    frame = desktop.wait("the home page", lambda f: f.form[0] == MAIN_FORM and f.find("TTabHome.lTitulo") is not None)
    desktop.click(frame, frame.find("TZeltaGUIFormHeader.bClose"))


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
