"""Fault queues per endpoint and the log of the requests received.

A fault is an object with any of these members; each request to an endpoint takes the first
fault of that endpoint's queue:
  "delay": seconds        wait before answering (then answer normally unless more is asked)
  "close": true           close the connection without an answer
  "http_status": N        answer HTTP status N (a transport failure for the client)
  "envelope": {...}       answer this envelope with HTTP 200: "status", "content", "message", "error"
  "body": "text"          answer exactly this body with HTTP 200
  "malformed": true       answer a body that is not JSON
  "truncated": true       answer the normal reply cut in half
  "signature": KIND       signature service only, applied to the first signature: "short" (one byte
                          less), "long" (one byte more), "missing_id", "unknown_id", "duplicate_id"
                          (the first signature twice), "omit" (left out), "bad_base64"
  "oversize": N           the answer's envelope carries one more member, "padding", of N characters
  "token_bytes": N        authorisation: the token has N random bytes (hex text twice as long);
                          approval poll (with "approve"): so has the access token, a real one
  "approve": true         approval poll only: the phone approves the polled code before the answer
  "lifetime": VALUE       approval poll only: an approved answer sends "expiresInSeconds" as VALUE
                          (any JSON scalar; the token's real lifetime stays the setting's)
  "polling_interval": V   device code only: the answer sends "pollingInterval" as V (any JSON scalar)
  "expires_in": V         device code only: the answer sends "expiresIn" as V (any JSON scalar); the
                          code itself lives as long as the setting says
  "roles": {NAME: N}      certificate list only: the certificate of user NAME (or "root", "ca") is
                          sent with "certificateAuthorityId" N
"""

import base64
import threading
import time

import wire

ENDPOINTS = ("authorize", "devicecode", "token", "certificates", "devices", "version_check",
             "version_download", "signature")

SIGNATURE_FAULTS = ("short", "long", "missing_id", "unknown_id", "duplicate_id", "omit", "bad_base64")

_ANY_VALUE = (int, float, str, type(None))
_KINDS = {"delay": (int, float), "close": bool, "http_status": int, "envelope": dict, "body": str,
          "malformed": bool, "truncated": bool, "signature": str, "oversize": int, "token_bytes": int,
          "approve": bool, "lifetime": _ANY_VALUE, "polling_interval": _ANY_VALUE, "expires_in": _ANY_VALUE,
          "roles": dict}

# Fault members whose value is any JSON scalar, booleans included.
_ANY = ("lifetime", "polling_interval", "expires_in")

MALFORMED_BODY = b"<html><body><h1>502 Bad Gateway</h1></body></html>"


def check_fault(fault):
    """Raises ValueError unless fault is a fault object this server knows."""
    if not isinstance(fault, dict) or not fault:
        raise ValueError("a fault is a non-empty object")
    for name, value in fault.items():
        if name not in _KINDS:
            raise ValueError("unknown fault member %r" % name)
        if name in _ANY:
            if not isinstance(value, _ANY_VALUE):
                raise ValueError("bad value for fault member %s: %r" % (name, value))
            wire.encode(value)  # refuses what the client could not read
            continue
        if not isinstance(value, _KINDS[name]) or (isinstance(value, bool) and _KINDS[name] is not bool):
            raise ValueError("bad value for fault member %s: %r" % (name, value))
    for name in ("oversize", "token_bytes"):
        if name in fault and not 0 < fault[name] <= 128 * 1024 * 1024:
            raise ValueError("%s must be 1 to 128 MiB" % name)
    for name, role in fault.get("roles", {}).items():
        if not isinstance(role, int) or isinstance(role, bool):
            raise ValueError("bad role for %r: %r" % (name, role))
    if "signature" in fault and fault["signature"] not in SIGNATURE_FAULTS:
        raise ValueError("unknown signature fault %r" % fault["signature"])
    if "envelope" in fault:
        wire.encode(fault["envelope"])  # refuses what the client could not read


class FaultQueues:
    def __init__(self):
        self._lock = threading.Lock()
        self._queues = {name: [] for name in ENDPOINTS}

    def push(self, endpoint, faults):
        if endpoint not in self._queues:
            raise ValueError("unknown endpoint %r" % endpoint)
        for fault in faults:
            check_fault(fault)
        with self._lock:
            self._queues[endpoint].extend(faults)
            return len(self._queues[endpoint])

    def pop(self, endpoint):
        with self._lock:
            queue = self._queues.get(endpoint)
            return queue.pop(0) if queue else {}

    def snapshot(self):
        with self._lock:
            return {name: list(queue) for name, queue in self._queues.items()}

    def clear(self):
        with self._lock:
            for queue in self._queues.values():
                queue.clear()


class RequestLog:
    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []

    def add(self, entry):
        with self._lock:
            entry["seq"] = len(self._entries) + 1
            entry["time"] = time.time()
            self._entries.append(entry)
        return entry

    def entries(self, endpoint=None):
        with self._lock:
            return [dict(entry) for entry in self._entries if endpoint in (None, entry.get("endpoint"))]

    def clear(self):
        with self._lock:
            self._entries.clear()


def apply_signature_fault(kind, signatures):
    """The signature list of the answer changed as the fault asks."""
    if not kind or not signatures:
        return signatures
    first = dict(signatures[0])
    rest = signatures[1:]
    if kind in ("short", "long"):
        raw = base64.b64decode(first["raw_signature"])
        raw = raw[:-1] if kind == "short" else raw + b"\x00"
        first["raw_signature"] = base64.b64encode(raw).decode("ascii")
    elif kind == "missing_id":
        del first["id"]
    elif kind == "unknown_id":
        first["id"] = "0" * 32
    elif kind == "duplicate_id":
        return [first, dict(first)] + rest
    elif kind == "omit":
        return rest
    elif kind == "bad_base64":
        first["raw_signature"] = "!!not-base64!!"
    return [first] + rest
