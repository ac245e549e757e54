"""Window sessions for end-to-end tests of the applications, with the standard library only.

An Xvfb started on a display number it picks itself (-displayfd) and stopped by its process id;
the frames the toolkit writes to TOKORA_SCREENSHOT_DIR (PNG pictures beside ".objects" lists of
the visible objects); clicks on objects by name with xdotool; pixels read from the PNG files with
zlib and struct; a window manager (twm, openbox, icewm, i3, pekwm) on the server with a configuration of the test's
own; two monitors on one screen (RandR); a window's pixels as the X server has them (xwd).

    with XvfbServer() as server, FrameFolder() as frames:
        program = subprocess.Popen([...], env=server.environment(frames, home=...))
        frame = frames.wait_for_object("FormPush.bCancel")
        click_object(server.display, frame, "FormPush.bCancel")
        red, green, blue = frame.pixel_at_object("FormPush.bCancel")
        names = window_names(server.display, frame)
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib


def software_gl_environment():
    """Mesa's llvmpipe drawing on the painting thread itself (LP_NUM_THREADS=0). The programs these
    tests start compile the same few shaders in every run, a tenth of a window program's processor
    time: they share one shader cache in the build folder (the tests run by CTest, which names it),
    never the cache in the program's HOME, which each test makes anew."""
    env = {"LIBGL_ALWAYS_SOFTWARE": "1", "LP_NUM_THREADS": "0"}
    build = os.environ.get("TOKORA_BUILD_DIR")
    if build:
        env["MESA_SHADER_CACHE_DIR"] = os.path.join(build, "tests", "mesa-shader-cache")
        env["MESA_SHADER_CACHE_DISABLE"] = "false"
    else:
        env["MESA_SHADER_CACHE_DISABLE"] = "true"
    return env


class XvfbServer:
    """Xvfb -displayfd FD -screen 0 WxHx24 -nolisten tcp -noreset."""

    def __init__(self, width=1280, height=800):
        self.width = width
        self.height = height
        self.display = None
        self.process = None

    def start(self, timeout=20.0):
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        with os.fdopen(read_end, "rb", buffering=0) as reader:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = reader.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.endswith(b"\n"):
            self.stop()
            raise RuntimeError("Xvfb did not report its display")
        self.display = ":" + number.decode().strip()
        return self.display

    def stop(self):
        if self.process is not None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None
        self.display = None

    def environment(self, frames=None, home=None, base=None):
        """The environment for a program shown on this server."""
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        env.update(software_gl_environment())
        if frames is not None:
            env["TOKORA_SCREENSHOT_DIR"] = frames.path
        if home is not None:
            env["HOME"] = home
        return env

    def set_work_area(self, left, top, width, height):
        subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                        "%d, %d, %d, %d" % (left, top, width, height)],
                       env=self.environment(), check=True)

    def remove_work_area(self):
        subprocess.run(["xprop", "-root", "-remove", "_NET_WORKAREA"], env=self.environment(), check=True)

    def set_monitors(self, monitors):
        """Cuts the screen into RandR monitors, (left, top, width, height) each, as a desktop with
        several monitors has them. The screen's one output goes to the first, so that no monitor of
        the whole screen stays beside them."""
        env = self.environment()
        listing = subprocess.run(["xrandr", "--query"], env=env, capture_output=True, text=True, check=True).stdout
        output = re.search(r"^(\S+) connected", listing, re.M).group(1)
        for number, (left, top, width, height) in enumerate(monitors):
            # Sizes in millimetres too: 4 pixels a millimetre.
            geometry = "%d/%dx%d/%d+%d+%d" % (width, width // 4, height, height // 4, left, top)
            subprocess.run(["xrandr", "--setmonitor", "tokora-%d" % number, geometry, output if number == 0 else "none"],
                           env=env, check=True, stdout=subprocess.DEVNULL)
        shown = subprocess.run(["xrandr", "--listactivemonitors"], env=env, capture_output=True, text=True,
                               check=True).stdout
        if "Monitors: %d" % len(monitors) not in shown:
            raise RuntimeError("the monitors were not made: " + shown)

    def move_pointer(self, x, y):
        xdotool(self.display, "mousemove", x, y)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()


# The window managers a test can start on its server, each with a configuration of the test's own.
# twm: every window at the place its program chose (UsePPosition), never left for the user to place
# with the pointer (RandomPlacement for a window that chose none), a title bar on every window, and
# only the fonts every X server has.
TWM_CONFIG = """UsePPosition "on"
RandomPlacement
NoGrabServer
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
"""
# i3 floats a window whose least and greatest sizes are one (and dialogs and splashes); no bar.
I3_CONFIG = """# i3 config file (v4)
font fixed
"""
# icewm without its task bar: the work area is the whole screen.
ICEWM_PREFERENCES = """ShowTaskBar=0
"""
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
</openbox_config>
"""
# pekwm on one workspace, with the key and mouse bindings, menus and theme Debian installs.
PEKWM_CONFIG = """Files {
    Keys = "/etc/pekwm/keys"
    Mouse = "/etc/pekwm/mouse"
    Menu = "/etc/pekwm/menu"
    AutoProps = "/etc/pekwm/autoproperties"
    Theme = "/usr/share/pekwm/themes/default"
}
Screen {
    Workspaces = "1"
}
"""
WINDOW_MANAGERS = {
    "twm": ("twmrc", TWM_CONFIG, lambda config: ["twm", "-f", config]),
    "openbox": ("rc.xml", OPENBOX_CONFIG, lambda config: ["openbox", "--sm-disable", "--config-file", config]),
    "i3": ("config", I3_CONFIG, lambda config: ["i3", "-c", config]),
    "icewm": ("preferences", ICEWM_PREFERENCES, lambda config: ["icewm", "--config=" + config]),
    "pekwm": ("config", PEKWM_CONFIG, lambda config: ["pekwm", "--config", config]),
}


def window_manager_runs(display):
    """Whether a client holds the root's SubstructureRedirect: a window manager is there, and every
    window mapped from now on is placed by it."""
    env = dict(os.environ)
    env["DISPLAY"] = display
    events = subprocess.run(["xwininfo", "-root", "-events"], env=env, capture_output=True, text=True,
                            errors="replace", check=True, timeout=30).stdout
    return "SubstructureRedirect" in events.split("Do not propagate")[0]


def client_list(display):
    """The windows (X ids as numbers) of the root's _NET_CLIENT_LIST, in its order; None when the root
    has no such list."""
    env = dict(os.environ)
    env["DISPLAY"] = display
    shown = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], env=env, capture_output=True, text=True,
                           errors="replace", check=True, timeout=30).stdout
    if "(WINDOW)" not in shown:
        return None
    return [int(window, 16) for window in re.findall(r"0x[0-9a-f]+", shown.partition("#")[2])]


def set_client_list(display, windows):
    """Sets the root's _NET_CLIENT_LIST to exactly these windows (X ids as numbers), as a window
    manager keeps it: an empty list too, which xprop cannot write. Through libX11 itself."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    handle = x11.XOpenDisplay(display.encode())
    if not handle:
        raise RuntimeError("cannot open display %s" % display)
    try:
        xa_window, prop_mode_replace = 33, 0
        data = (ctypes.c_long * max(1, len(windows)))(*windows)
        x11.XChangeProperty(handle, x11.XDefaultRootWindow(handle),
                            x11.XInternAtom(handle, b"_NET_CLIENT_LIST", 0), xa_window, 32, prop_mode_replace, data,
                            len(windows))
    finally:
        # Sends the change and waits for nothing else.
        x11.XCloseDisplay(handle)


class WindowManager:
    """A window manager (a name of WINDOW_MANAGERS) on a server, reading the configuration above and
    nothing of the user's (its home and configuration folder are a scratch folder); started once it
    holds the root, stopped by its process id.

        with XvfbServer() as server, WindowManager("twm", server):
            ...
    """

    def __init__(self, name, server):
        self.name = name
        self.server = server
        self.folder = None
        self.process = None

    def start(self, timeout=20.0):
        config_name, config, command = WINDOW_MANAGERS[self.name]
        self.folder = tempfile.mkdtemp(prefix="tokora-wm-")
        config_path = os.path.join(self.folder, config_name)
        with open(config_path, "w") as out:
            out.write(config)
        env = self.server.environment(home=self.folder)
        env["XDG_CONFIG_HOME"] = self.folder
        # twm asks for fonts of every charset of the locale's; the C locale's are the ones it has.
        env["LC_ALL"] = "C"
        self.process = subprocess.Popen(command(config_path), env=env, cwd=self.folder, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        while not window_manager_runs(self.server.display):
            if self.process.poll() is not None or time.monotonic() >= deadline:
                self.stop()
                raise RuntimeError("%s did not take the screen of %s" % (self.name, self.server.display))
            time.sleep(0.01)

    def stop(self):
        if self.process is not None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
        self.folder = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()


class ScreenObject:
    def __init__(self, name, left, top, width, height, text):
        self.name = name
        self.left = left
        self.top = top
        self.width = width
        self.height = height
        self.text = text

    def centre(self):
        return self.left + self.width // 2, self.top + self.height // 2


def _unescape(field):
    out = []
    i = 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            n = field[i + 1]
            if n == "x" and i + 3 < len(field):
                out.append(chr(int(field[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append({"t": "\t", "n": "\n", "r": "\r"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


class Frame:
    """One painted frame: its picture and the objects visible in it (window coordinates)."""

    def __init__(self, objects_path):
        self.objects_path = objects_path
        self.png_path = objects_path[:-len(".objects")] + ".png"
        self.number = 0
        self.window = (0, 0, 0, 0)
        self.form = ("", 0, 0)
        self.objects = []
        # Texts are ISO-8859-1 bytes.
        with open(objects_path, encoding="latin-1") as handle:
            for line in handle.read().split("\n"):
                fields = line.split("\t")
                if fields[0] == "frame":
                    self.number = int(fields[1])
                elif fields[0] == "window":
                    self.window = tuple(int(v) for v in fields[1:5])
                elif fields[0] == "form":
                    self.form = (_unescape(fields[1]), int(fields[2]), int(fields[3]))
                elif fields[0] == "object" and len(fields) >= 7:
                    self.objects.append(ScreenObject(_unescape(fields[1]), int(fields[2]), int(fields[3]),
                                                     int(fields[4]), int(fields[5]), _unescape(fields[6])))

    def find(self, name):
        for item in self.objects:
            if item.name == name:
                return item
        return None

    def centre_on_screen(self, name):
        item = self.find(name)
        if item is None:
            raise KeyError(name)
        x, y = item.centre()
        return self.window[0] + x, self.window[1] + y

    def pixel(self, x, y):
        return read_png_pixel(self.png_path, x, y)

    def pixel_at_object(self, name):
        item = self.find(name)
        if item is None:
            raise KeyError(name)
        return self.pixel(*item.centre())


class FrameFolder:
    """A scratch folder for TOKORA_SCREENSHOT_DIR."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="tokora-frames-")

    def frames(self):
        """Complete frames, oldest first (hidden temporary files are not listed)."""
        found = []
        for name in os.listdir(self.path):
            if name.startswith(".") or not name.endswith(".objects"):
                continue
            number = int(name[:-len(".objects")].rsplit("-", 1)[1])
            found.append((number, os.path.join(self.path, name)))
        return [path for _, path in sorted(found)]

    def newest(self):
        paths = self.frames()
        return Frame(paths[-1]) if paths else None

    def wait_for_object(self, name, timeout=10.0, after=0):
        """The newest frame numbered above `after` whose list holds `name` (None: any frame)."""
        deadline = time.monotonic() + timeout
        while True:
            frame = self.newest()
            if frame is not None and frame.number > after and (name is None or frame.find(name)):
                return frame
            if time.monotonic() >= deadline:
                raise TimeoutError("no frame with %r in %s" % (name, self.path))
            time.sleep(0.01)

    def remove(self):
        if not os.environ.get("TOKORA_KEEP_FRAMES"):
            shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()


class WindowNames:
    """What a window tells the window manager, task bars and screen readers about itself, as xprop
    reads it: the title (WM_NAME, ISO-8859-1, and _NET_WM_NAME, UTF-8) with each one's type, the
    program and product (WM_CLASS), the size hints (WM_NORMAL_HINTS) as xprop words them, e.g.
    {"program specified location": (440, 250)}, and the window types (_NET_WM_WINDOW_TYPE), e.g.
    ("_NET_WM_WINDOW_TYPE_DIALOG",)."""

    def __init__(self, properties):
        self.name_type, self.name = properties.get("WM_NAME", (None, None))
        self.net_name_type, self.net_name = properties.get("_NET_WM_NAME", (None, None))
        self.res_name, self.res_class = properties.get("WM_CLASS", (None, None))
        self.hints = properties.get("WM_NORMAL_HINTS", {})
        self.window_type = properties.get("_NET_WM_WINDOW_TYPE", ())

    def __repr__(self):
        return repr(self.__dict__)


def fixed_size_hints(window):
    """The WM_NORMAL_HINTS (as WindowNames.hints) of a window put at (left, top) and drawn at one
    size: the place and size are the program's, and the size is both the least and the most."""
    left, top, width, height = window
    return {"program specified location": (left, top), "program specified size": (width, height),
            "program specified minimum size": (width, height), "program specified maximum size": (width, height)}


def _xprop_bytes(value):
    """The bytes of an "8x" property as xprop prints them: "0x54, 0x6f" (nothing for none)."""
    return bytes(int(byte, 16) for byte in value.split(",") if byte.strip())


def _read_window_names(display, window):
    """WindowNames of a window (an X id as text), read with xprop."""
    env = dict(os.environ)
    env["DISPLAY"] = display
    # The titles as hexadecimal bytes: what xprop would print of them depends on the locale.
    done = subprocess.run(["xprop", "-id", window, "-f", "WM_NAME", "8x", " = $0+\n", "-f", "_NET_WM_NAME", "8x",
                           " = $0+\n", "WM_NAME", "_NET_WM_NAME", "WM_CLASS", "WM_NORMAL_HINTS", "_NET_WM_WINDOW_TYPE"],
                          env=env, capture_output=True, text=True, errors="replace", check=True, timeout=30)
    properties = {}
    hints = None
    for line in done.stdout.split("\n"):
        if hints is not None and line.startswith("\t"):
            words, _, numbers = line.strip().partition(":")
            properties["WM_NORMAL_HINTS"][words] = tuple(int(n) for n in re.findall(r"-?\d+", numbers))
            continue
        hints = None
        match = re.match(r"^(\w+)\((\w+)\)(?::| = )(.*)$", line)
        if not match:
            continue
        name, kind, value = match.groups()
        if name in ("WM_NAME", "_NET_WM_NAME"):
            raw = _xprop_bytes(value)
            properties[name] = (kind, raw.decode("utf-8" if name == "_NET_WM_NAME" else "latin-1"))
        elif name == "WM_CLASS":
            properties[name] = tuple(re.findall(r'"([^"]*)"', value))
        elif name == "_NET_WM_WINDOW_TYPE":
            properties[name] = tuple(atom.strip() for atom in value.split(",") if atom.strip())
        elif name == "WM_NORMAL_HINTS":
            properties[name] = hints = {}
    return WindowNames(properties)


def window_of_frame(display, frame):
    """The X id (text) of the shown program's window (one of the product's WM_CLASS, "Tokora") at
    the frame's place and size on the screen, at any depth: without a window manager the root's
    children are the programs' windows, under one they sit in its frames. None when there is
    none."""
    env = dict(os.environ)
    env["DISPLAY"] = display
    # Titles are printed as the window gives them, not always in the locale's encoding.
    listing = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True,
                             errors="replace", check=True, timeout=30).stdout
    for line in listing.split("\n"):
        # '     0x200003 "name": ("program" "Tokora")  400x300+440+250  +440+250'; a window manager's
        # frame of the same place and size has no class ('0x400012 (has no name): ()  400x300...')
        # or its own ('("i3-frame" "i3-frame")').
        match = re.match(r'^\s+(0x[0-9a-f]+) .*: \("[^"]*" "Tokora"\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+'
                         r'\+(-?\d+)\+(-?\d+)\s*$', line)
        if not match:
            continue
        window = match.group(1)
        width, height, x, y = (int(value) for value in match.groups()[1:])
        if (x, y, width, height) != tuple(frame.window):
            continue
        state = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True,
                               errors="replace", timeout=30).stdout
        if "Map State: IsViewable" in state:
            return window
    return None


def shown_window_of_class(display, res_class):
    """The X id (text) of a shown window whose WM_CLASS names res_class, at any depth; None when
    there is none."""
    env = dict(os.environ)
    env["DISPLAY"] = display
    listing = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True,
                             errors="replace", check=True, timeout=30).stdout
    for window in re.findall(r'^\s+(0x[0-9a-f]+) .*: \("[^"]*" "%s"\)' % re.escape(res_class), listing, re.M):
        state = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True,
                               errors="replace", timeout=30).stdout
        if "Map State: IsViewable" in state:
            return window
    return None


def window_names(display, frame):
    """WindowNames of the window that painted the frame: the shown top-level window at the frame's
    place and size. LookupError when there is none."""
    window = window_of_frame(display, frame)
    if window is None:
        raise LookupError("no shown window at %r on %s" % (frame.window, display))
    return _read_window_names(display, window)


def capture_window(display, window):
    """(width, height, pixel(x, y) -> (red, green, blue)) of a window (an X id as text) as the X
    server has it, read with xwd: what the user sees of it."""
    env = dict(os.environ)
    env["DISPLAY"] = display
    data = subprocess.run(["xwd", "-silent", "-id", window], env=env, capture_output=True, check=True,
                          timeout=30).stdout
    # XWDFileHeader: 25 big-endian CARD32, the window's name, the colour map, then the pixels.
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height, byte_order = fields[0], fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    masks = fields[14:17]
    colours = fields[19]
    if fields[2] != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("xwd picture of %s is not a true-colour ZPixmap" % window)
    start = header_size + colours * 12
    order = "little" if byte_order == 0 else "big"
    size = bits_per_pixel // 8
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]

    def pixel(x, y):
        offset = start + y * bytes_per_line + x * size
        value = int.from_bytes(data[offset:offset + size], order)
        return tuple((value & mask) >> shift for mask, shift in zip(masks, shifts))
    return width, height, pixel


def xdotool(display, *arguments):
    env = dict(os.environ)
    env["DISPLAY"] = display
    subprocess.run(["xdotool"] + [str(a) for a in arguments], env=env, check=True, timeout=30)


def click_object(display, frame, name, button=1):
    x, y = frame.centre_on_screen(name)
    xdotool(display, "mousemove", x, y, "click", button)


def _png_rows(path, last=None):
    """The rows (bytearrays of red, green, blue[, alpha]) of an 8-bit RGB or RGBA PNG from the top,
    up to row last (all when None), with the picture's width, height and number of channels."""
    with open(path, "rb") as handle:
        data = handle.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG: " + path)
    position = 8
    compressed = b""
    width = height = 0
    colour = depth = interlace = None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("unsupported PNG layout in " + path)
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(compressed)
    previous = bytearray(stride)
    rows = []
    for line in range(height if last is None else min(height, last + 1)):
        start = line * (stride + 1)
        kind = raw[start]
        current = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = current[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                current[i] = (current[i] + left) & 0xFF
            elif kind == 2:
                current[i] = (current[i] + up) & 0xFF
            elif kind == 3:
                current[i] = (current[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else upper_left)
                current[i] = (current[i] + predictor) & 0xFF
        previous = current
        rows.append(current)
    return rows, width, height, channels


def read_png_pixel(path, x, y):
    """(red, green, blue) of one pixel of an 8-bit RGB or RGBA PNG, from the top left corner."""
    rows, width, height, channels = _png_rows(path, y)
    if not (0 <= x < width and 0 <= y < height):
        raise ValueError("pixel outside the picture")
    offset = x * channels
    return tuple(rows[y][offset:offset + 3])


def read_png_pixels(path):
    """(width, height, pixel(x, y) -> (red, green, blue)) of a whole 8-bit RGB or RGBA PNG."""
    rows, width, height, channels = _png_rows(path)

    def pixel(x, y):
        offset = x * channels
        return tuple(rows[y][offset:offset + 3])
    return width, height, pixel
