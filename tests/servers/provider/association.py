"""Computers associated with the user's account, as the phone associates them.

The desktop application shows the computer's identity as a QR symbol whose text is the JSON object
{"dna": 64 upper-case hex characters, "hostname": .., "user": ..}. The user's phone scans it and
from then on the provider knows the computer. In the tests a test plays the phone: it hands the
text it read from the symbol to the control interface (POST /phone/scan).

With the setting require_association (--require-association) every request that names a
computer ("dna" in the query or the body: authorisation, device code, certificate and device
lists, version download) is refused for a "dna" that no phone associated: envelope status 403
with NOT_ASSOCIATED as "message" (HTTP 200 like every service failure; the download answers HTTP
403, because its answer body is the file itself; the device-code refusal also carries "error"
"computer_not_associated", as its other refusals carry an "error"). A request without a "dna"
goes on to the service, which refuses it its own way.
"""

import json
import re
import threading
import time

import wire

NOT_ASSOCIATED = ("Computador não associado. Associe este computador à sua conta pelo aplicativo no seu "
                  "dispositivo móvel.")
NOT_ASSOCIATED_ERROR = "computer_not_associated"
REFUSED = 403
DNA = re.compile(r"^[0-9A-F]{64}$")

# endpoints whose requests name a computer
IDENTIFIED_ENDPOINTS = ("authorize", "devicecode", "certificates", "devices", "version_download")
RAW_ANSWER_ENDPOINTS = ("version_download",)  # answers whose body is a file: refused with an HTTP status

PHONE = {"imei": "356938035643809", "name": "Pixel 7", "nickname": "Celular de teste"}


def identity_in(query, body):
    """The "dna" a request names in its query or JSON body, or None."""
    dna = (query or {}).get("dna")
    if dna is None and isinstance(body, dict):
        dna = body.get("dna")
    return dna if isinstance(dna, str) else None


def received_identities(entries):
    """For each endpoint that names a computer, the distinct identities its requests named, in
    the order they first arrived (entries: the request log)."""
    received = {endpoint: [] for endpoint in IDENTIFIED_ENDPOINTS}
    for entry in entries:
        dna = identity_in(entry.get("query"), entry.get("body"))
        seen = received.get(entry.get("endpoint"))
        if seen is not None and dna is not None and dna not in seen:
            seen.append(dna)
    return received


def read_qr(text):
    """The identity object of a QR text; ValueError with the reason when it is not one."""
    if not isinstance(text, str):
        raise ValueError("give 'qr': the text read from the QR symbol")
    try:
        identity = json.loads(text)
    except ValueError as error:
        raise ValueError("the QR text is not JSON: %s" % error)
    if not isinstance(identity, dict):
        raise ValueError("the QR text is not a JSON object")
    for name in ("dna", "hostname", "user"):
        if not isinstance(identity.get(name), str):
            raise ValueError("the QR text has no text member %r" % name)
    if not DNA.match(identity["dna"]):
        raise ValueError("the QR text's dna is not 64 upper-case hex characters: %r" % identity["dna"])
    return identity


def _phone(device, settings):
    """The phone that scans: the given device, else the first row of the device list, else a fixed one."""
    if device is None:
        rows = [row for row in settings.devices if isinstance(row, dict)]
        device = rows[0] if rows else PHONE
    if not isinstance(device, dict):
        raise ValueError("'device' is an object with imei, name and nickname")
    return {name: device.get(name, PHONE[name]) for name in PHONE}


class Associations:
    def __init__(self, settings):
        self._settings = settings
        self._lock = threading.Lock()
        self._records = {}  # dna -> record, in the order of the first association

    def scan(self, text, device=None):
        """The phone scans text: records and returns the association (scanning again renews it)."""
        identity = read_qr(text)
        record = {"dna": identity["dna"], "hostname": identity["hostname"], "user": identity["user"],
                  "associationDate": time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime()),
                  "device": _phone(device, self._settings), "members": list(identity), "qr": text}
        with self._lock:
            record["scans"] = self._records.get(record["dna"], {}).get("scans", 0) + 1
            self._records[record["dna"]] = record
        return dict(record)

    def records(self):
        with self._lock:
            return [dict(record) for record in self._records.values()]

    def is_associated(self, dna):
        with self._lock:
            return dna in self._records

    def refusal(self, endpoint, call):
        """(HTTP status, envelope) refusing the call, or None when it may go on."""
        if not self._settings.require_association or endpoint not in IDENTIFIED_ENDPOINTS:
            return None
        dna = identity_in(call.query, call.json)
        if not dna or self.is_associated(dna):
            return None
        error = NOT_ASSOCIATED_ERROR if endpoint == "devicecode" else None
        http_status = REFUSED if endpoint in RAW_ANSWER_ENDPOINTS else 200
        return http_status, wire.envelope(REFUSED, None, NOT_ASSOCIATED, error)

    def reset(self):
        with self._lock:
            self._records.clear()
