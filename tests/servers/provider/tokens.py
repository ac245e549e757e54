"""Tokens the stand-in provider issues: random, kept with what they were issued for.

Two kinds: "authorization" (desktop authorisation; its subject is the computer's identity, sent
by the client in the "Auth" header) and "access" (signature service; its subject is the serial
number of the certificate the phone approved, sent as "Authorization: Bearer").
"""

import secrets
import threading
import time

AUTHORIZATION, ACCESS = "authorization", "access"


class TokenBook:
    def __init__(self):
        self._lock = threading.Lock()
        self._tokens = {}

    def issue(self, kind, subject, lifetime, size=32):
        """A new token of size random bytes as hex text, valid for lifetime seconds (None: for the run)."""
        token = secrets.token_hex(size).upper()
        with self._lock:
            expires = None if lifetime is None else time.time() + lifetime
            self._tokens[token] = {"kind": kind, "subject": subject, "expires": expires,
                                   "number": len(self._tokens) + 1}
        return token

    def _valid(self, entry):
        return entry["expires"] is None or time.time() < entry["expires"]

    def check(self, kind, token):
        """The token's entry when it is of that kind and still valid, else None."""
        with self._lock:
            entry = self._tokens.get(token or "")
            if entry is None or entry["kind"] != kind or not self._valid(entry):
                return None
            return dict(entry)

    def describe(self, token):
        """What the request log shows instead of a token: its kind, number and validity."""
        with self._lock:
            entry = self._tokens.get(token or "")
            if entry is None:
                return {"kind": "unknown", "valid": False}
            return {"kind": entry["kind"], "number": entry["number"], "valid": self._valid(entry)}

    def expire(self, kind=None):
        """Ends every token (of one kind); returns how many were still valid."""
        count = 0
        with self._lock:
            for entry in self._tokens.values():
                if (kind is None or entry["kind"] == kind) and self._valid(entry):
                    entry["expires"] = time.time() - 1
                    count += 1
        return count

    def reset(self):
        with self._lock:
            self._tokens.clear()
