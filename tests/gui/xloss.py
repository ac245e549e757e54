#!/usr/bin/python3
"""The X server going away under a program's window, as a table: for each delay after a trigger
(the window's first frame, or a page change the test brings about), in rounds, a program is
started on an Xvfb of its own, the Xvfb is killed (SIGKILL) that long after the trigger, and the
program must end within END_LIMIT seconds. Rounds run a few at a time, each with its own server.

    failures = run_kill_table(start, trigger, rounds=20)
    start(env, workdir) -> subprocess.Popen         the program, shown on env["DISPLAY"], with env as
                                                    a trial gives it (trial_environment)
    trigger(frames, process, display) -> bool       True once the moment to count from has come

A table is long (100 trials, minutes under the sanitizers): CTest runs it as several entries side
by side, each with TOKORA_X_KILL_SHARD="K/N", which takes every N-th trial from the K-th.
"""

import errno
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

from xsession import FrameFolder, XvfbServer  # noqa: E402

DELAYS_MS = (0, 20, 50, 100, 300)
# A sanitizer build ends with its leak check, which scans the whole heap and, on a loaded machine,
# can take longer than the window's own ending: the limit there covers the check as well.
END_LIMIT = 15.0 if os.environ.get("TOKORA_SANITIZE") in ("1", "ON") else 5.0
TAKEN_RETRIES = 5
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: UndefinedBehavior")


def trial_environment(env):
    """The environment of a trial's program. Without the tests' shared shader cache: the program goes
    without a disk cache, as users have it (its own choice), and so without Mesa's cache writer, a
    thread of the lowest priority that the program's end would wait for on a busy machine. Every
    trial then compiles its shaders anew: llvmpipe leaves them unoptimised (GALLIVM_PERF=nopt), an
    eighth less processor time for a table, which is about the program's end, not its drawing speed."""
    env = dict(env)
    for name in ("MESA_SHADER_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR"):
        env.pop(name, None)
    env["GALLIVM_PERF"] = "nopt"
    return env


def first_frame(frames, process, display):
    """The trigger "the first frame": any frame written."""
    return bool(frames.frames())


def stacks(pid):
    """The threads' stacks of a process that did not end (gdb, where installed), for the failure."""
    if not shutil.which("gdb"):
        return ""
    done = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 20"], capture_output=True,
                          text=True, errors="replace", timeout=60)
    lines = [line for line in done.stdout.split("\n") if line.startswith(("Thread", "#"))]
    return "\n" + "\n".join(lines[:120])


class DisplayTaken(Exception):
    """Another X server took the display number before it could be held: the trial tests nothing."""


def hold_display(display):
    """Keeps the display number of a server that was just killed from being served again while
    the program runs: its abstract socket name (where clients look first) is bound here, so a new
    X server picking its number itself passes this one by, and a client's connection to it is
    refused. A lock file would not do: a server started with -displayfd does not look at them.
    The hold is enough where the tests run (scripts/loopback-only.sh --private-x): an abstract
    name belongs to the network namespace, and the servers that could take the number are the
    tests' own, all in that namespace, where they see the name taken; a server outside it sees
    the name free and may take the number, but its file socket lands in the machine's
    /tmp/.X11-unix, not in the tests' private one, so the program here cannot reach it either.
    Without that folder (no namespace could be made) an outside server can take the number.
    The socket, for release_display; DisplayTaken when a new server already has the name."""
    holder = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        holder.bind("\0/tmp/.X11-unix/X" + display.lstrip(":"))
    except OSError as error:
        holder.close()
        if error.errno == errno.EADDRINUSE:
            raise DisplayTaken(display) from error
        raise
    return holder


def release_display(holder):
    if holder is not None:
        holder.close()


def one_trial(start, trigger, delay_ms, trigger_timeout=120):
    """One program, one server, one kill. None when the program ended in time (and, in a sanitizer
    build, reported nothing), else what went wrong."""
    server = XvfbServer()
    server.start()
    frames = FrameFolder()
    work = tempfile.mkdtemp(prefix="tokora-xloss-")
    process = None
    held = None
    try:
        env = trial_environment(server.environment(frames, home=work))
        os.makedirs(os.path.join(work, "Downloads", ".Tokora"), mode=0o700, exist_ok=True)
        process = start(env, work)
        deadline = time.monotonic() + trigger_timeout
        while not trigger(frames, process, server.display):
            if process.poll() is not None:
                return "ended (%s) before the trigger" % process.returncode
            if time.monotonic() >= deadline:
                return "no trigger within %s s" % trigger_timeout
            time.sleep(0.002)
        time.sleep(delay_ms / 1000.0)
        # The server goes away at once, as a crashed or stopped X server does. Its display number
        # stays taken until the program has ended: another trial's new server under the same
        # name would give the program a display again, and it would rightly go on there.
        server.process.kill()
        server.process.wait()
        server.process = None
        held = hold_display(server.display)
        try:
            process.wait(timeout=END_LIMIT)
        except subprocess.TimeoutExpired:
            return "still running %s s after the X server went away%s" % (END_LIMIT, stacks(process.pid))
        err = getattr(process, "stderr_path", None)
        if err and os.path.exists(err):
            with open(err, "rb") as source:
                text = source.read().decode("utf-8", "replace")
            for marker in SANITIZER_REPORTS:
                if marker in text:
                    return "sanitizer report: " + text[-2000:]
        return None
    finally:
        if process is not None and process.poll() is None:
            # Ended by this harness (a failed or repeated trial): its status is not the program's.
            process.killed_by_harness = True
            process.kill()
            process.wait()
        server.stop()
        release_display(held)
        frames.remove()
        shutil.rmtree(work, ignore_errors=True)


def parse_shard(text):
    """(K, N) of a shard text "K/N"; (1, 1), the whole table, for an empty text."""
    if not text:
        return 1, 1
    match = re.fullmatch(r"([0-9]+)/([0-9]+)", text)
    if not match or not 1 <= int(match.group(1)) <= int(match.group(2)):
        raise ValueError("TOKORA_X_KILL_SHARD must be K/N with 1 <= K <= N, not %r" % text)
    return int(match.group(1)), int(match.group(2))


def run_kill_table(start, trigger, rounds=20, parallel=None, delays=DELAYS_MS):
    """Every delay, `rounds` times (TOKORA_X_KILL_ROUNDS, when set, for a shorter run by hand), or
    the share of them TOKORA_X_KILL_SHARD names; returns the failures as (delay, round, what)
    tuples."""
    rounds = int(os.environ.get("TOKORA_X_KILL_ROUNDS") or rounds)
    part, parts = parse_shard(os.environ.get("TOKORA_X_KILL_SHARD"))
    # The parts of a table share its trials at a time: started side by side, they load the
    # machine as the whole table does, and the tests beside them keep their processors.
    parallel = parallel or max(1, min(4, (os.cpu_count() or 2) // 2) // parts)
    jobs = [(delay, r) for r in range(rounds) for delay in delays][part - 1::parts]
    failures = []
    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if not jobs:
                    return
                delay, r = jobs.pop(0)
            what = None
            # A trial whose display number another server took in the moment between the kill
            # and the hold is run again: the program may rightly have found a display there.
            for _ in range(TAKEN_RETRIES):
                try:
                    what = one_trial(start, trigger, delay)
                    break
                except DisplayTaken as taken:
                    what = "display %s taken by another X server before it could be held" % taken
            if what:
                with lock:
                    failures.append((delay, r, what))

    workers = [threading.Thread(target=worker) for _ in range(parallel)]
    for thread in workers:
        thread.start()
    for thread in workers:
        thread.join()
    return failures


def start_logged(command, env, workdir):
    """Starts the program with its standard error kept in the work folder (read for sanitizer
    reports)."""
    err_path = os.path.join(workdir, "program.err")
    with open(err_path, "wb") as err:
        process = subprocess.Popen(command, env=env, cwd=workdir, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=err)
    process.stderr_path = err_path
    return process
