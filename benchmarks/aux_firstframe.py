#!/usr/bin/python3
"""aux_firstframe: how long Tokora_AUX "PUSH" takes from its start to its first painted frame,
beside glx_firstframe, a minimal Xlib + GLX program that maps a window of the same size (600 x 240)
and paints one frame. Whole processes, alternating, on an Xvfb of the benchmark's own; Tokora_AUX
runs in a home provisioned against the stand-in provider (its first frame comes after the device
code has been asked for, as for a user). A frame counts as painted when the program has written
it: Tokora_AUX's frame file (TOKORA_SCREENSHOT_DIR, PNG encoding included) or the baseline's
marker after it read its pixels back. Prints the medians, their ratio and the target (3x).

With --reference, the Tokora_AUX of another build (an earlier commit, say) runs in turn with the
two, in the same home and on the same server, and the ratio of the two Tokora_AUX medians is
printed against its own target (1.1x): whether a change slowed the first frame is measured side
by side, not against a ratio taken on another day, when the machine's load moves both programs.

    aux_firstframe.py [--runs N] [--reference OTHER_BUILD_DIR]
                                      (TOKORA_BUILD_DIR and GLX_FIRSTFRAME name the programs)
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
REFERENCE_TARGET_RATIO = 1.1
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


def aux_program(bundles_dir):
    return os.path.join(bundles_dir, "Tokora_AUX.app", "Contents", "MacOS", "Tokora_AUX")


def report(name, times):
    print("%-16s start to first painted frame: median %.1f ms (min %.1f, max %.1f)" % (
        name + ",", statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000))


def verdict(ratio, target):
    return "ratio %.2fx (target <= %.1fx): %s" % (ratio, target, "met" if ratio <= target else "NOT met")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--reference", metavar="OTHER_BUILD_DIR",
                        help="a build folder whose Tokora_AUX is timed in turn with this one")
    arguments = parser.parse_args()
    baseline = os.environ.get("GLX_FIRSTFRAME")
    if not baseline or not os.path.exists(baseline):
        sys.exit("GLX_FIRSTFRAME must name the glx_firstframe program")
    reference = None
    if arguments.reference:
        reference = aux_program(os.path.join(os.path.abspath(arguments.reference), "bundles"))
    if reference and not os.path.exists(reference):
        sys.exit("--reference names no build with Tokora_AUX: %s" % reference)
    with ProvisionedHome() as home, XvfbServer() as server:
        home.provider.configure(polling_interval=0)
        aux = aux_program(home.bundles_dir)
        serial_hex = home.key_id("rsa2048").hex().upper()
        aux_times, baseline_times, reference_times = [], [], []
        for _ in range(max(1, arguments.runs)):
            aux_times.append(time_aux(home, server, aux, serial_hex))
            if reference:
                reference_times.append(time_aux(home, server, reference, serial_hex))
            baseline_times.append(time_baseline(server, baseline))
    aux_median = statistics.median(aux_times)
    print("runs: %d" % len(aux_times))
    report("Tokora_AUX PUSH", aux_times)
    report("glx_firstframe", baseline_times)
    print(verdict(aux_median / statistics.median(baseline_times), TARGET_RATIO))
    if reference:
        report("reference build", reference_times)
        print("this build beside the reference: " +
              verdict(aux_median / statistics.median(reference_times), REFERENCE_TARGET_RATIO))


if __name__ == "__main__":
    main()
