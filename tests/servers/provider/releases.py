"""The newer version on offer: its file, what the version answer announces, the download, and
the faults an updater must catch.

A release is a version number and a file (by default DEFAULT_SIZE bytes of a fixed pattern). The
version answer announces "version", "hash" (Base64 MD5 of the file), "size", "fileName" and
"signature": the release signature of tests/fixtures/release/release_signature.py (RSA PKCS#1 v1.5
with SHA-256 over "Tokora-release", 0x00, the version, 0x00, then the file), made with the test
release key. The download serves the file from "skip".

One release fault at a time, kept until it is changed or the server is reset, so that it holds
for the check, the second check and the download alike:
  tampered      hash, size and signature are those of the file, but one byte served (the middle
                one) differs
  truncated     the server holds only the file's first "after" bytes (default: half); an answer
                ends there with a matching Content-Length and the connection is closed cleanly
  other_key     the signature is made with the other key
  other_version the signature is the release key's, but made for another "version" (a signed file
                of an older release offered under the newer number)
  no_signature  the version answer has no "signature"
  cut           the connection drops (no clean end) once the file's first "after" bytes (default:
                half) have gone out; a request whose "skip" is at or past that point is served whole
  slow          the body trickles: "chunk" bytes (default 16384) every "interval" seconds (0.1)
  held          the file's first "after" bytes (default: half) go out, then the rest is held back
                until the client closes the connection (an updater caught in its download)
Every download request is noted (skip, status, bytes the answer holds and bytes actually sent).
"""

import base64
import hashlib
import os
import select
import sys
import threading
import time

import pki

HERE = os.path.dirname(os.path.abspath(__file__))
KEY_FOLDER = os.path.normpath(os.path.join(HERE, "..", "..", "fixtures", "release"))
sys.path.insert(0, KEY_FOLDER)
import release_signature  # noqa: E402
RELEASE_KEY = os.path.join(KEY_FOLDER, "release-test-key.pem")
OTHER_KEY = os.path.join(KEY_FOLDER, "release-other-key.pem")

DEFAULT_SIZE = 1024 * 1024
MAX_SIZE = 64 * 1024 * 1024
SEND_CHUNK = 64 * 1024

# fault name -> the parameters it takes, with their defaults (None: half the file)
FAULTS = {
    "tampered": {},
    "truncated": {"after": None},
    "other_key": {},
    "other_version": {"version": "2.0.3"},
    "no_signature": {},
    "cut": {"after": None},
    "slow": {"chunk": 16384, "interval": 0.1},
    "held": {"after": None},
}

# The longest a held download waits for its client to close the connection.
HOLD_LIMIT_SECONDS = 300

NOT_FOUND = "Versão não encontrada."
BAD_SKIP = "Posição inválida."


def pattern_bytes(size):
    """The stand-in installer file: size bytes of a fixed pattern (period 256)."""
    cycle = bytes((i * 37 + 11) % 256 for i in range(256))
    return (cycle * (size // 256 + 1))[:size]


def parse_version(text):
    """A dotted version as a tuple of numbers, or None."""
    try:
        return tuple(int(part) for part in str(text).split("."))
    except ValueError:
        return None


def load_key(path):
    with open(path, "rb") as key_file:
        return pki.load_own_key(key_file.read())


def _count(value, name, minimum):
    if not isinstance(value, int) or isinstance(value, bool) or value < minimum:
        raise ValueError("%s must be an integer of at least %d" % (name, minimum))
    return value


def check_fault(request):
    """The fault a control request asks for, completed with its defaults; None for no fault.
    Raises ValueError for an unknown fault or parameter."""
    name = request.get("fault")
    if name is None:
        if set(request) - {"fault"}:
            raise ValueError("no fault takes no parameters")
        return None
    if name not in FAULTS:
        raise ValueError("unknown release fault %r (one of %s)" % (name, ", ".join(FAULTS)))
    unknown = set(request) - {"fault"} - set(FAULTS[name])
    if unknown:
        raise ValueError("fault %s takes no %s" % (name, ", ".join(sorted(unknown))))
    fault = dict(FAULTS[name], fault=name)
    fault.update({key: value for key, value in request.items() if key != "fault"})
    if fault.get("after") is not None:
        _count(fault["after"], "after", 0)
    if "chunk" in fault:
        _count(fault["chunk"], "chunk", 1)
    if "version" in fault and (not isinstance(fault["version"], str) or parse_version(fault["version"]) is None):
        raise ValueError("version must be dotted numbers")
    if "interval" in fault:
        interval = fault["interval"]
        if isinstance(interval, bool) or not isinstance(interval, (int, float)) or not 0 <= interval <= 10:
            raise ValueError("interval must be 0 to 10 seconds")
    return fault


class Delivery:
    """How a download's body goes out: in chunks, maybe paced, maybe dropped part-way. The
    handler announces the whole body's length; a drop leaves the rest unsent and ends the
    connection without an orderly close."""

    def __init__(self, chunk=SEND_CHUNK, interval=0.0, drop_after=None, close=False, on_end=None, hold_after=None):
        self.chunk = chunk
        self.interval = interval
        self.drop_after = drop_after
        self.close = close
        self.on_end = on_end
        self.hold_after = hold_after

    def send(self, handler, reply):
        body = reply.body
        handler.send_response(reply.http_status)
        handler.send_header("Content-Type", reply.content_type)
        handler.send_header("Content-Length", str(len(body)))
        if self.close:
            handler.send_header("Connection", "close")
        handler.end_headers()
        limit = len(body) if self.drop_after is None else min(self.drop_after, len(body))
        if self.hold_after is not None:
            limit = min(self.hold_after, limit)
        sent = 0
        try:
            while sent < limit:
                piece = body[sent:min(limit, sent + self.chunk)]
                handler.wfile.write(piece)
                sent += len(piece)
                if self.interval and sent < limit:
                    time.sleep(self.interval)
            if self.hold_after is not None:
                handler.wfile.flush()
                wait_for_client_close(handler.connection, HOLD_LIMIT_SECONDS)
        except OSError:
            pass  # the client went away: a closed window, or a test that stopped reading
        complete = sent == len(body)
        if self.close or not complete:
            handler.close_connection = True
        if self.on_end is not None:
            self.on_end(sent, complete)


def wait_for_client_close(connection, limit_seconds):
    """Until the client closes (or resets) the connection, or the limit passes. The client has
    sent its whole request, so whatever becomes readable is the end of the connection."""
    end = time.monotonic() + limit_seconds
    while time.monotonic() < end:
        readable, _, _ = select.select([connection], [], [], min(1.0, max(0.0, end - time.monotonic())))
        if readable and not connection.recv(4096):
            return


class Served:
    """The outcome of a download request: a refusal (status, message) or the bytes and how to send them."""

    def __init__(self, status, message=None, body=None, delivery=None):
        self.status = status
        self.message = message
        self.body = body
        self.delivery = delivery


class Releases:
    def __init__(self, release_key=RELEASE_KEY, other_key=OTHER_KEY, default_size=DEFAULT_SIZE):
        self._keys = {"release": load_key(release_key), "other": load_key(other_key)}
        self._lock = threading.Lock()
        self._download_ended = threading.Condition(self._lock)
        self.default_size = default_size
        self._release = None
        self._fault = None
        self._downloads = []

    # ---- the offer ----

    def offer(self, version, data=None, file_name=None):
        """Offers version with data (default: the pattern of the default size); None withdraws."""
        if version is None:
            with self._lock:
                self._release = None
            return None
        if parse_version(version) is None:
            raise ValueError("a version is dotted numbers: %r" % version)
        if file_name is not None and (not isinstance(file_name, str) or '"' in file_name or "\\" in file_name):
            raise ValueError("fileName is a text without double quotes or backslashes")
        data = data if data is not None else pattern_bytes(self.default_size)
        release = {"version": version, "data": data, "md5": hashlib.md5(data).digest(),
                   "file_name": file_name or "Tokora_%s.pkg" % version,
                   "signature": release_signature.sign(self._keys["release"], version, data),
                   "other_signature": release_signature.sign(self._keys["other"], version, data)}
        with self._lock:
            self._release = release
        return self.describe()

    def set_fault(self, request):
        fault = check_fault(request)
        with self._lock:
            self._fault = fault
            return self._describe_fault()

    def _describe_fault(self):
        if self._fault is None:
            return None
        fault = dict(self._fault)
        if "after" in fault:
            fault["after"] = self._after()
        return fault

    def _after(self):
        after = self._fault.get("after")
        size = len(self._release["data"]) if self._release else 0
        return size // 2 if after is None else after

    def describe(self):
        """The offer as the control interface shows it (None when nothing is offered)."""
        with self._lock:
            if self._release is None:
                return None
            release = self._release
            return {"version": release["version"], "size": len(release["data"]),
                    "hash": base64.b64encode(release["md5"]).decode("ascii"), "md5": release["md5"].hex().upper(),
                    "fileName": release["file_name"], "signature": release["signature"],
                    "fault": self._describe_fault()}

    def announcement(self, installed):
        """The version answer's content for a client at version installed, or None when nothing
        newer is offered."""
        described = self.describe()
        if described is None or parse_version(installed) >= parse_version(described["version"]):
            return None
        content = {name: described[name] for name in ("version", "hash", "size", "fileName", "signature")}
        fault = (described["fault"] or {}).get("fault")
        if fault == "other_key":
            with self._lock:
                content["signature"] = self._release["other_signature"]
        elif fault == "other_version":
            with self._lock:
                content["signature"] = release_signature.sign(self._keys["release"], described["fault"]["version"],
                                                              self._release["data"])
        elif fault == "no_signature":
            del content["signature"]
        return content

    # ---- the download ----

    def download(self, hash_text, skip, dna):
        """What a download request with these members gets."""
        with self._lock:
            release, fault = self._release, dict(self._fault or {})
            after = self._after() if "after" in fault else None
        if release is None or hash_text != base64.b64encode(release["md5"]).decode("ascii"):
            return self._refused(404, NOT_FOUND, skip, dna)
        data = release["data"]
        name = fault.get("fault")
        if name == "tampered" and data:
            middle = len(data) // 2
            data = data[:middle] + bytes([data[middle] ^ 0xFF]) + data[middle + 1:]
        elif name == "truncated":
            data = data[:after]
        if not isinstance(skip, int) or isinstance(skip, bool) or not 0 <= skip <= len(data):
            return self._refused(416, BAD_SKIP, skip, dna)
        body = data[skip:]
        entry = self._note(skip, dna, 200, name, len(body))
        delivery = Delivery(on_end=lambda sent, complete: self._ended(entry, sent, complete))
        if name == "truncated":
            delivery.close = True
        elif name == "cut" and skip < after:
            delivery.drop_after = after - skip
        elif name == "slow":
            delivery.chunk, delivery.interval = fault["chunk"], fault["interval"]
        elif name == "held":
            delivery.hold_after = max(0, after - skip)
        return Served(200, body=body, delivery=delivery)

    def refused_download(self, status, skip, dna):
        """Notes a download request refused before it reached the file (its token)."""
        self._note(skip, dna, status, None, 0)

    def _refused(self, status, message, skip, dna):
        self._note(skip, dna, status, None, 0)
        return Served(status, message)

    def _note(self, skip, dna, status, fault, length):
        entry = {"skip": skip, "dna": dna, "status": status, "fault": fault, "length": length,
                 "sent": 0 if status != 200 else None, "complete": status != 200 or None, "time": time.time()}
        with self._lock:
            self._downloads.append(entry)
        return entry

    def _ended(self, entry, sent, complete):
        with self._lock:
            entry["sent"], entry["complete"] = sent, complete
            self._download_ended.notify_all()

    def downloads(self, settle_seconds=0):
        """The download requests seen, in order: skip, dna, status, fault, length (bytes the answer
        holds), sent (bytes written; None while sending), complete.

        settle_seconds waits up to that long for every answer still being sent to end: a client
        has all the bytes before the server's thread notes how the sending ended."""
        with self._lock:
            self._download_ended.wait_for(lambda: all(entry["sent"] is not None for entry in self._downloads),
                                          settle_seconds)
            return [dict(entry) for entry in self._downloads]

    def clear_downloads(self):
        with self._lock:
            self._downloads.clear()

    def reset(self, version):
        with self._lock:
            self._fault = None
            self._downloads.clear()
        self.offer(version)
