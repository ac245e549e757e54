"""The maker's web-info report service, as part of the stand-in: reports sent by the programs of a
test or the demonstration reach it on loopback (the homes name it in EXC_ReportAddress) instead
of the real service. Envelopes are deciphered as tests/servers/report_service.py does (OpenSSL
through python3-cryptography, never the program's cryptography) and kept for the control
interface (GET /reports); the request log of the provider endpoints does not hold them.

  POST /request.php (host webinfo.localhost)   answered as the real service answers a valid
                                               report, {"result":"FALSE",..} for an invalid one
"""

import json
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import report_service  # noqa: E402

PATH = "/request.php"
HOST_LABEL = "webinfo"


class Reports:
    def __init__(self):
        self._lock = threading.Lock()
        self._records = []
        self._key = bytes.fromhex(report_service.DEFAULT_KEY_HEX)

    def receive(self, body, content_type):
        """The answer document of one posted envelope."""
        record = report_service.read_envelope(self._key, body)
        record["content_type"] = content_type or ""
        with self._lock:
            self._records.append(record)
        if not record["valid"]:
            return {"result": "FALSE", "result_msg": record["error"]}
        code = record["report"].get("CodReport") or ""
        value = json.dumps({"reqType": record["type"], "CodReport": code}, separators=(",", ":"))
        return {"result": "TRUE", "result_msg": "", "result_echo": report_service._b64(code),
                "result_value": report_service._b64(value)}

    def records(self):
        """Every report received, flat as report_service's GET /webinfo/report gives one."""
        with self._lock:
            records = list(self._records)
        return [report_service.flat_report(record, index + 1) for index, record in enumerate(records)]

    def clear(self):
        with self._lock:
            self._records.clear()
