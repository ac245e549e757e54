#!/usr/bin/python3
"""aux_firstframe: how long Tokora_AUX "PUSH" takes from its start to its first painted frame,
beside glx_firstframe, a minimal Xlib + GLX program that maps a window of the same size (600 x 240)
and paints one frame. Whole processes, alternating, on an Xvfb of the benchmark's own; Tokora_AUX
runs in a home provisioned against the stand-in provider (its first frame comes after the device
code has been asked for, as for a user). A frame counts as painted when the program has written
it: Tokora_AUX's frame file (TOKORA_SCREENSHOT_DIR, PNG encoding included) or the baseline's
marker after it read its pixels back. Prints the medians, their ratio and the target (3x).

    aux_firstframe.py [--runs N]      (TOKORA_BUILD_DIR and GLX_FIRSTFRAME name the programs)
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "hosts"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))

from provisioned_home import ProvisionedHome  # noqa: E402
from xsession import XvfbServer  # noqa: E402

TARGET_RATIO = 3.0
POLL = 0.001


def wait_for(condition, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(POLL)
    return False


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def time_aux(home, server, aux, serial_hex):
    frames = tempfile.mkdtemp(prefix="aux-firstframe-")
    env = server.environment(base=home.env)
    env.update({"TOKORA_SCREENSHOT_DIR": frames, "ParamAction": "PUSH", "ParamHashInfo": serial_hex})
    started = time.monotonic()
    process = subprocess.Popen([aux], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        painted = wait_for(lambda: any(name.endswith(".objects") and not name.startswith(".")
                                       for name in os.listdir(frames)), 60)
        elapsed = time.monotonic() - started
    finally:
        stop(process)
        shutil.rmtree(frames, ignore_errors=True)
    if not painted:
        raise RuntimeError("Tokora_AUX painted no frame")
    return elapsed


def time_baseline(server, program):
    folder = tempfile.mkdtemp(prefix="glx-firstframe-")
    marker = os.path.join(folder, "painted")
    started = time.monotonic()
    process = subprocess.Popen([program, marker, "600", "240"], env=server.environment(),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        painted = wait_for(lambda: os.path.exists(marker), 60)
        elapsed = time.monotonic() - started
    finally:
        stop(process)
        shutil.rmtree(folder, ignore_errors=True)
    if not painted:
        raise RuntimeError("glx_firstframe painted no frame")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    arguments = parser.parse_args()
    baseline = os.environ.get("GLX_FIRSTFRAME")
    if not baseline or not os.path.exists(baseline):
        sys.exit("GLX_FIRSTFRAME must name the glx_firstframe program")
    with ProvisionedHome() as home, XvfbServer() as server:
        home.provider.configure(polling_interval=0)
        aux = os.path.join(home.bundles_dir, "Tokora_AUX.app", "Contents", "MacOS", "Tokora_AUX")
        serial_hex = home.key_id("rsa2048").hex().upper()
        aux_times, baseline_times = [], []
        for _ in range(max(1, arguments.runs)):
            aux_times.append(time_aux(home, server, aux, serial_hex))
            baseline_times.append(time_baseline(server, baseline))
    aux_median = statistics.median(aux_times)
    baseline_median = statistics.median(baseline_times)
    ratio = aux_median / baseline_median
    print("runs: %d" % len(aux_times))
    print("Tokora_AUX PUSH, start to first painted frame: median %.1f ms (min %.1f, max %.1f)" % (
        aux_median * 1000, min(aux_times) * 1000, max(aux_times) * 1000))
    print("glx_firstframe,   start to first painted frame: median %.1f ms (min %.1f, max %.1f)" % (
        baseline_median * 1000, min(baseline_times) * 1000, max(baseline_times) * 1000))
    print("ratio %.2fx (target <= %.1fx): %s" % (ratio, TARGET_RATIO, "met" if ratio <= TARGET_RATIO else "NOT met"))


if __name__ == "__main__":
    main()
