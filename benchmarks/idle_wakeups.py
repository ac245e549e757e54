#!/usr/bin/python3
"""idle_wakeups: how often a program showing a static window wakes up while nobody touches it.

Each program is started on an Xvfb of the benchmark's own; once its window has painted and no
frame has come for a second, the context switches of all its threads (voluntary and
nonvoluntary, /proc/PID/task/*/status) are read, and again after the measuring time. A window
loop at rest sleeps in poll() until an X event or a wake comes: the target is at most 2 wake-ups
a second. Programs: the toolkit's demo form (tokora_gui_demo) and Tokora_AUX's error window
("ERROR"). Prints one line per program, and whether each met the target.

    idle_wakeups.py [--seconds N]     (TOKORA_BUILD_DIR names the build folder)
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))

from xsession import FrameFolder, XvfbServer  # noqa: E402

TARGET_PER_SECOND = 2.0


def build_dir():
    return os.path.abspath(os.environ.get("TOKORA_BUILD_DIR") or os.path.join(HERE, "..", "build"))


def context_switches(pid):
    """Voluntary plus nonvoluntary context switches of every thread of the process so far."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def wait_quiet(frames, process, quiet, timeout):
    """Waits for a first frame, then until no new one has come for `quiet` seconds."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError("the program ended (%s) before it was at rest" % process.returncode)
        names = frames.frames()
        newest = names[-1] if names else None
        if newest != last:
            last, since = newest, time.monotonic()
        elif newest is not None and time.monotonic() - since >= quiet:
            return len(names)
        time.sleep(0.05)
    raise RuntimeError("no quiet window within %s s" % timeout)


def measure(server, name, command, env_extra, seconds):
    home = tempfile.mkdtemp(prefix="tokora-idle-")
    os.makedirs(os.path.join(home, "Downloads", ".Tokora"), mode=0o700)
    frames = FrameFolder()
    env = server.environment(frames, home=home)
    env.update(env_extra)
    process = subprocess.Popen(command, env=env, cwd=home, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        painted = wait_quiet(frames, process, 1.0, 60)
        before = context_switches(process.pid)
        started = time.monotonic()
        time.sleep(seconds)
        after = context_switches(process.pid)
        elapsed = time.monotonic() - started
        painted_meanwhile = len(frames.frames()) - painted
        rate = (after - before) / elapsed
        met = rate <= TARGET_PER_SECOND
        print("%-28s %6.2f wake-ups/s over %.1f s (%d threads, %d frames meanwhile)  target <= %.0f/s: %s" % (
            name, rate, elapsed, threads(process.pid), painted_meanwhile, TARGET_PER_SECOND,
            "met" if met else "NOT met"))
        return met
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        frames.remove()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    build = build_dir()
    demo = os.path.join(build, "tests", "gui", "tokora_gui_demo")
    aux = os.path.join(build, "bundles", "Tokora_AUX.app", "Contents", "MacOS", "Tokora_AUX")
    message = json.dumps({"Titulo": "Falha na assinatura", "Info": "O certificado foi revogado."}).encode()
    programs = [
        ("tokora_gui_demo", [demo], {}),
        ("Tokora_AUX error window", [aux], {"ParamAction": "ERROR", "ParamHashInfo": message.hex().upper()}),
    ]
    server = XvfbServer()
    server.start()
    try:
        results = [measure(server, name, command, extra, args.seconds) for name, command, extra in programs]
    finally:
        server.stop()
    print("idle wake-ups: %d of %d programs at or below %.0f/s" % (sum(results), len(results), TARGET_PER_SECOND))
    return 0


if __name__ == "__main__":
    sys.exit(main())
