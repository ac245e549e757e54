"""The web-info report service as the program meets it, for the loopback server.

Loaded with `--routes report_service.py` (LoopbackServer::Options::RouteModules). It deciphers
each envelope on its own, with OpenSSL through python3-cryptography (never with the program's
cryptography), checks the MD5, records the report and answers as the real service does.

  POST /request.php        body: Base64 of the two-key triple-DES CBC ciphertext (zero padded)
                           of {"reqType":N,"reqValue":HEX,"reqCheck":HEX}, where reqValue is the
                           report document's text and reqCheck its MD5. Recorded, then answered
                           from the answer queue; with an empty queue a valid report gets
                             {"result":"TRUE","result_msg":"","result_echo":B64(CodReport),
                              "result_value":B64({"reqType":N,"CodReport":..})}
                           and an invalid one {"result":"FALSE","result_msg":<reason>}.
  GET  /webinfo/report     one report as a flat JSON object (?index=N, default the last one):
                           "count", "valid", "error", "type", "check_ok", "envelope" (the
                           deciphered text), "report_text", "report_members" (names joined by
                           ","), "report:NAME" and "content:NAME" for every member (strings as
                           they are, other values as compact JSON), "content_text", "body".
  POST /webinfo/answers    appends answers: a JSON list of objects, each one of
                             {"document": {...}}                sent as JSON, status 200
                             {"status": N, "body": "text"}      sent as it stands
                           with an optional "delay_ms" before answering.
  POST /webinfo/reset      forgets reports and answers; {"key": HEX} sets another envelope key.

Texts are handled as ISO-8859-1, so every byte of a report comes back as it was sent.
"""

import base64
import binascii
import hashlib
import json
import time
from collections import OrderedDict

try:  # moved there in newer releases; the old place still works in Debian's
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:  # pragma: no cover
    from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES
from cryptography.hazmat.primitives.ciphers import Cipher, modes

DEFAULT_KEY_HEX = "5A454C54412D57492D4B45592D303121"
IV_HEX = "57492D49562D3031"


def _state(context):
    return context.state.setdefault("report_service", {
        "reports": [], "answers": [], "key": bytes.fromhex(DEFAULT_KEY_HEX)})


def decipher(key, ciphertext):
    """Two-key triple DES (K1 K2 K1) in CBC mode, no padding removed by the cipher."""
    cipher = Cipher(TripleDES(key + key[:8]), modes.CBC(bytes.fromhex(IV_HEX)))
    decryptor = cipher.decryptor()
    return decryptor.update(ciphertext) + decryptor.finalize()


def _compact(value):
    if isinstance(value, str):
        return value
    return json.dumps(value, separators=(",", ":"))


def _loads(text):
    return json.loads(text, object_pairs_hook=OrderedDict)


def read_envelope(key, body):
    """The record of one posted envelope; "error" tells why it is not a valid report."""
    record = OrderedDict(valid=False, error="", type=None, check_ok=False, envelope="", report_text="",
                         report=None, content_text="", content=None, body=body.decode("latin-1"))
    try:
        ciphertext = base64.b64decode(body, validate=True)
    except (binascii.Error, ValueError):
        record["error"] = "body is not Base64"
        return record
    if not ciphertext or len(ciphertext) % 8:
        record["error"] = "ciphertext is not whole blocks"
        return record
    plain = decipher(key, ciphertext)
    text = plain.rstrip(b"\0").decode("latin-1")
    record["envelope"] = text
    try:
        envelope = _loads(text)
    except ValueError:
        record["error"] = "envelope is not JSON"
        return record
    if not isinstance(envelope, dict) or list(envelope) != ["reqType", "reqValue", "reqCheck"]:
        record["error"] = "envelope members"
        return record
    record["type"] = envelope["reqType"]
    try:
        report_bytes = bytes.fromhex(envelope["reqValue"])
    except (TypeError, ValueError):
        record["error"] = "reqValue is not hex"
        return record
    record["report_text"] = report_bytes.decode("latin-1")
    record["check_ok"] = hashlib.md5(report_bytes).hexdigest().upper() == envelope["reqCheck"]
    if not record["check_ok"]:
        record["error"] = "reqCheck does not match"
        return record
    try:
        report = _loads(record["report_text"])
    except ValueError:
        record["error"] = "report is not JSON"
        return record
    record["report"] = report
    content_hex = report.get("content") if isinstance(report, dict) else None
    if content_hex:
        try:
            record["content_text"] = bytes.fromhex(content_hex).decode("latin-1")
            record["content"] = _loads(record["content_text"])
        except ValueError:
            record["error"] = "content is not hex JSON"
            return record
    record["valid"] = True
    return record


def _b64(data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return base64.b64encode(data).decode("ascii")


def route_request(request):
    state = _state(request.context)
    with request.context.lock:
        key = state["key"]
        answer = state["answers"].pop(0) if state["answers"] else None
    record = read_envelope(key, request.body)
    record["content_type"] = request.headers.get("Content-Type", "")
    with request.context.lock:
        state["reports"].append(record)
    if answer and answer.get("delay_ms"):
        time.sleep(answer["delay_ms"] / 1000.0)
    if answer and "document" in answer:
        request.send(200, json.dumps(answer["document"]), "application/json")
    elif answer:
        request.send(answer.get("status", 200), answer.get("body", "").encode("latin-1"), "application/json")
    elif record["valid"]:
        code = record["report"].get("CodReport") or ""
        value = json.dumps({"reqType": record["type"], "CodReport": code}, separators=(",", ":"))
        request.send_json(200, {"result": "TRUE", "result_msg": "", "result_echo": _b64(code),
                                "result_value": _b64(value)})
    else:
        request.send_json(200, {"result": "FALSE", "result_msg": record["error"]})


def flat_report(record, count):
    flat = OrderedDict(count=count)
    for name in ("valid", "error", "type", "check_ok", "envelope", "report_text", "content_text", "body",
                 "content_type"):
        flat[name] = _compact(record[name]) if record[name] is not None else ""
    report = record["report"] if isinstance(record["report"], dict) else {}
    flat["report_members"] = ",".join(report)
    for name, value in report.items():
        flat["report:" + name] = "" if value is None else _compact(value)
    content = record["content"] if isinstance(record["content"], dict) else {}
    flat["content_members"] = ",".join(content)
    for name, value in content.items():
        flat["content:" + name] = "" if value is None else _compact(value)
    return flat


def route_report(request):
    state = _state(request.context)
    with request.context.lock:
        reports = list(state["reports"])
    if not reports:
        request.send_json(200, {"count": 0})
        return
    index = request.int_arg("index", len(reports) - 1)
    if not 0 <= index < len(reports):
        request.send_json(404, {"count": len(reports)})
        return
    request.send(200, json.dumps(flat_report(reports[index], len(reports))), "application/json")


def route_answers(request):
    state = _state(request.context)
    try:
        answers = json.loads(request.body.decode("utf-8") or "[]")
    except ValueError:
        request.send(400, "answers must be a JSON list\n", "text/plain")
        return
    if isinstance(answers, dict):
        answers = [answers]
    with request.context.lock:
        state["answers"].extend(answers)
    request.send_json(200, {"queued": len(answers)})


def route_reset(request):
    state = _state(request.context)
    options = json.loads(request.body.decode("utf-8") or "{}")
    with request.context.lock:
        state["reports"].clear()
        state["answers"].clear()
        state["key"] = bytes.fromhex(options.get("key", DEFAULT_KEY_HEX))
    request.send_json(200, {"reset": True})


def register(routes, context):
    routes["/request.php"] = route_request
    routes["/webinfo/report"] = route_report
    routes["/webinfo/answers"] = route_answers
    routes["/webinfo/reset"] = route_reset
