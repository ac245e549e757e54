"""Device codes and the simulated phone that answers them.

A device-code request makes a pending code for one certificate. The phone (the control
interface, or the automatic approval of the demonstration mode) approves, rejects, expires or
disables it; a code nobody answers expires after code_ttl seconds. The client's polls read the
code's state: "status" 0 while pending, then 1 expired, 2 rejected, 3 approved (with the access
token), 4 certificate disabled, or any other status a test asks for.
"""

import secrets
import threading
import time

import tokens

PENDING, APPROVED, REJECTED, EXPIRED, DISABLED, OTHER = (
    "pending", "approved", "rejected", "expired", "disabled", "other")
STATUS = {APPROVED: 3, REJECTED: 2, EXPIRED: 1, DISABLED: 4}
ACTIONS = {"approve": APPROVED, "reject": REJECTED, "expire": EXPIRED, "disable": DISABLED}


class Phone:
    def __init__(self, settings, token_book):
        self._settings = settings
        self._tokens = token_book
        self._changed = threading.Condition()
        self._codes = {}  # code -> record, in the order of the requests

    def request(self, serial, dna, application_name):
        now = time.time()
        record = {"code": secrets.token_hex(16).upper(), "serial": serial, "dna": dna,
                  "application_name": application_name, "created": now,
                  "expires_at": now + self._settings.code_ttl, "state": PENDING, "status": 0}
        with self._changed:
            self._codes[record["code"]] = record
            self._changed.notify_all()
        delay = self._settings.auto_approve
        if delay is not None:
            timer = threading.Timer(delay, self.answer, kwargs={"action": "approve", "code": record["code"]})
            timer.daemon = True
            timer.start()
        return self._public(record)

    def _refresh(self, record):
        if record["state"] == PENDING and time.time() >= record["expires_at"]:
            record["state"], record["status"] = EXPIRED, STATUS[EXPIRED]

    def poll(self, code):
        """The content of the client's poll for code, or None for an unknown code."""
        with self._changed:
            record = self._codes.get(code or "")
            if record is None:
                return None
            self._refresh(record)
            if record["state"] != APPROVED:
                return {"status": record["status"]}
            lifetime = record["token_ttl"]
            return {"status": record["status"], "accessToken": record["access_token"],
                    "expiresIn": int(lifetime), "expiresInSeconds": lifetime}

    def _pending(self, code):
        candidates = [self._codes[code]] if code in self._codes else [] if code else list(self._codes.values())
        for record in candidates:
            self._refresh(record)
        pending = [record for record in candidates if record["state"] == PENDING]
        return pending[-1] if pending else None

    def answer(self, action, code=None, status=None, wait=0.0):
        """The phone's answer to code (default: the newest pending code), waiting up to wait seconds
        for such a code to appear. action: approve, reject, expire, disable, or "status" with any
        status number. Returns the answered code's record, or None when no pending code was found."""
        if action == "status":
            if not isinstance(status, int) or isinstance(status, bool) or status == 0:
                raise ValueError("action 'status' needs a non-zero integer 'status'")
            if status in STATUS.values():
                action = next(name for name, state in ACTIONS.items() if STATUS[state] == status)
        elif action not in ACTIONS:
            raise ValueError("unknown action %r" % action)
        deadline = time.time() + max(0.0, float(wait or 0))
        with self._changed:
            record = self._pending(code)
            while record is None and time.time() < deadline:
                self._changed.wait(deadline - time.time())
                record = self._pending(code)
            if record is None:
                return None
            if action == "status":
                record["state"], record["status"] = OTHER, status
            else:
                record["state"] = ACTIONS[action]
                record["status"] = STATUS[record["state"]]
            if record["state"] == APPROVED:
                record["token_ttl"] = self._settings.token_ttl
                record["access_token"] = self._tokens.issue(tokens.ACCESS, record["serial"], record["token_ttl"],
                                                            self._settings.access_token_bytes)
            self._changed.notify_all()
            return self._public(record)

    def codes(self):
        with self._changed:
            for record in self._codes.values():
                self._refresh(record)
            return [self._public(record) for record in self._codes.values()]

    def reset(self):
        with self._changed:
            self._codes.clear()

    @staticmethod
    def _public(record):
        """A copy for the control interface, without the access token."""
        return {name: value for name, value in record.items() if name != "access_token"}
