"""The control interface: plain HTTP on its own loopback port, standard JSON in and out.

  GET  /state                      ports, CA file, settings, version on offer, codes, fault queues
  GET  /users                      every user: name, bits, serial, subject, certificate_pem, public_key_pem
  GET  /users/NAME                 one user (same members)
  GET  /users/NAME/certificate.pem the user's certificate (text/plain)
  GET  /users/NAME/public_key.pem  the user's public key (text/plain)
  GET  /pki                        root_pem, ca_pem (the signing PKI's CAs), tls_ca_file
  GET  /codes                      the device codes and their states
  POST /phone                      {"action": approve|reject|expire|disable|status, "code": optional
                                   (default: the newest pending code), "status": N (action status),
                                   "wait": seconds to wait for a pending code} -> the code; 404 when none
  POST /faults                     {"endpoint": NAME, "fault": {...}} or {"endpoint": NAME, "faults": [...]}
  GET  /faults                     the queues; POST /faults/clear empties them
  GET  /requests[?endpoint=NAME]   the request log; POST /requests/clear empties it
  GET  /version                    the release on offer: version, size, hash, md5, fileName, signature,
                                   fault (releases.py); null when none
  POST /version                    {"version": "2.1.0", "size": N or "content_base64": "..", "fileName":
                                   optional}; {"version": null} withdraws the offer. The file is signed
                                   with the test release key
  POST /version/fault              {"fault": tampered|truncated|other_key|other_version|no_signature|cut|
                                   slow|null, "after": N (truncated, cut), "chunk": N, "interval": s
                                   (slow), "version": V (other_version)}: the release fault until
                                   changed or reset
  GET  /version/downloads          the download requests: skip, dna, status, fault, length, sent,
                                   complete; ?settled=S waits up to S seconds for answers still being
                                   sent to end; POST /version/downloads/clear empties the list
  POST /phone/scan                 {"qr": the QR symbol's text, "device": optional {imei, name, nickname}}:
                                   the phone associates that computer -> the association (association.py)
  GET  /associations               the associations; POST /associations/clear forgets them
  GET  /identities                 {endpoint: [the distinct "dna" values its requests named]}
  GET  /devices                    {"devices": rows, "content": the device list's "content" as sent}
  GET  /reports                    the web-info reports received (reports.py), each a flat object:
                                   "valid", "type", "report:NAME", "content:NAME", ...
  POST /devices                    {"devices": [rows]} or {"content": JSON text}: the device list
                                   (device_list.py: how a row's texts go out; null content: the rows)
  POST /config                     settings: polling_interval, code_ttl, token_ttl, auto_approve,
                                   access_token_bytes, devices, devices_content, require_association
  POST /tokens/expire              {"kind": "access"|"authorization"|null}: ends the valid tokens
  POST /tokens/issue               {"kind": "access", "user": NAME, "ttl": seconds or null} or
                                   {"kind": "authorization", "dna": TEXT} -> {"token": ..}: a token
                                   as the approval or the desktop authorisation would give it
  POST /service                    {"down": true|false}: the provider's HTTPS port stops listening
                                   (every connection is refused, as when the provider is gone) or
                                   listens again on the same port -> {"down": ..}
  POST /reset                      codes, tokens, faults, log, version, release fault, downloads,
                                   associations, reports and settings back to the start; the service up
Errors answer 4xx with {"error": text}.
"""

import base64
import binascii
import json
import urllib.parse
from http.server import BaseHTTPRequestHandler

import association
import device_list
import releases
import tokens


def _user(standin, name):
    user = standin.pki.user(name)
    if user is None:
        raise LookupError("no user %r" % name)
    return user


def _settle_seconds(query):
    """The "settled" query value: seconds to wait for downloads still being sent (0 to 30)."""
    seconds = float(query.get("settled", "0"))
    if not 0 <= seconds <= 30:
        raise ValueError("settled must be 0 to 30 seconds")
    return seconds


def _get(standin, path, query):
    if path == "/state":
        return standin.state()
    if path == "/users":
        return [user.describe() for user in standin.pki.users()]
    if path.startswith("/users/"):
        parts = path.split("/")[2:]
        user = _user(standin, parts[0])
        if len(parts) == 1:
            return user.describe()
        files = {"certificate.pem": "certificate_pem", "public_key.pem": "public_key_pem"}
        if len(parts) == 2 and parts[1] in files:
            return user.describe()[files[parts[1]]]
    if path == "/pki":
        return standin.pki_info()
    if path == "/codes":
        return standin.phone.codes()
    if path == "/faults":
        return standin.faults.snapshot()
    if path == "/requests":
        return standin.log.entries(query.get("endpoint"))
    if path == "/version":
        return standin.releases.describe()
    if path == "/version/downloads":
        return standin.releases.downloads(_settle_seconds(query))
    if path == "/associations":
        return standin.associations.records()
    if path == "/identities":
        return association.received_identities(standin.log.entries())
    if path == "/devices":
        return _devices(standin)
    if path == "/reports":
        return standin.reports.records()
    raise LookupError("no such control path")


def _devices(standin):
    settings = standin.settings
    content = settings.devices_content
    return {"devices": settings.devices, "content": content if content is not None else
            device_list.content_text(settings.devices)}


def _set_devices(standin, body):
    if "devices" in body:
        device_list.content_text(body["devices"])
        standin.settings.update({"devices": body["devices"], "devices_content": None})
    elif "content" in body:
        if body["content"] is not None:
            device_list.check_content(body["content"])
        standin.settings.update({"devices_content": body["content"]})
    else:
        raise ValueError("give 'devices' or 'content'")
    return _devices(standin)


def _check_config(body):
    if "devices" in body:
        device_list.content_text(body["devices"])
    if body.get("devices_content") is not None:
        device_list.check_content(body["devices_content"])


def _version_data(body, default_size):
    if "content_base64" in body:
        try:
            return base64.b64decode(body["content_base64"], validate=True)
        except (binascii.Error, TypeError) as error:
            raise ValueError("content_base64: %s" % error)
    size = body.get("size", default_size)
    if not isinstance(size, int) or isinstance(size, bool) or not 0 <= size <= releases.MAX_SIZE:
        raise ValueError("size must be 0 to 64 MiB")
    return releases.pattern_bytes(size)


def _issue_token(standin, body):
    kind = body.get("kind")
    if kind == tokens.ACCESS:
        ttl = body.get("ttl", standin.settings.token_ttl)
        return standin.tokens.issue(tokens.ACCESS, _user(standin, body.get("user")).serial, ttl,
                                    standin.settings.access_token_bytes)
    if kind == tokens.AUTHORIZATION:
        if not isinstance(body.get("dna"), str) or not body["dna"]:
            raise ValueError("give 'dna'")
        return standin.tokens.issue(tokens.AUTHORIZATION, body["dna"], None)
    raise ValueError("kind must be 'access' or 'authorization'")


def _post(standin, path, body):
    if path == "/phone":
        answered = standin.phone.answer(body.get("action"), body.get("code"), body.get("status"),
                                        body.get("wait", 0))
        if answered is None:
            raise LookupError("no pending device code")
        return answered
    if path == "/faults":
        queued = body.get("faults", [body.get("fault")] if "fault" in body else None)
        if not isinstance(queued, list):
            raise ValueError("give 'fault' or 'faults'")
        return {"queued": standin.faults.push(body.get("endpoint"), queued)}
    if path == "/faults/clear":
        standin.faults.clear()
        return {}
    if path == "/requests/clear":
        standin.log.clear()
        return {}
    if path == "/version":
        if "version" not in body:
            raise ValueError("give 'version'")
        data = _version_data(body, standin.releases.default_size) if body["version"] is not None else None
        return {"version": standin.releases.offer(body["version"], data, body.get("fileName"))}
    if path == "/version/fault":
        return {"fault": standin.releases.set_fault(body)}
    if path == "/version/downloads/clear":
        standin.releases.clear_downloads()
        return {}
    if path == "/phone/scan":
        return standin.associations.scan(body.get("qr"), body.get("device"))
    if path == "/associations/clear":
        standin.associations.reset()
        return {}
    if path == "/devices":
        return _set_devices(standin, body)
    if path == "/config":
        _check_config(body)
        standin.settings.update(body)
        return standin.settings.snapshot()
    if path == "/tokens/expire":
        return {"expired": standin.tokens.expire(body.get("kind"))}
    if path == "/tokens/issue":
        return {"token": _issue_token(standin, body)}
    if path == "/service":
        if not isinstance(body.get("down"), bool):
            raise ValueError("give 'down' as true or false")
        return standin.set_service(body["down"])
    if path == "/reset":
        standin.reset()
        return {}
    raise LookupError("no such control path")


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "TokoraStandInControl/1"
    timeout = 30

    def _reply(self, status, value):
        if isinstance(value, str):
            body, content_type = value.encode("utf-8"), "text/plain; charset=utf-8"
        else:
            body, content_type = json.dumps(value).encode("utf-8"), "application/json"
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _run(self, action):
        try:
            self._reply(200, action())
        except LookupError as error:
            self._reply(404, {"error": str(error)})
        except (ValueError, TypeError) as error:
            self._reply(400, {"error": str(error)})

    def do_GET(self):
        split = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(split.query))
        self._run(lambda: _get(self.server.standin, split.path, query))

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        text = self.rfile.read(length) if length > 0 else b""

        def action():
            body = json.loads(text.decode("utf-8")) if text.strip() else {}
            if not isinstance(body, dict):
                raise ValueError("the body must be a JSON object")
            return _post(self.server.standin, urllib.parse.urlsplit(self.path).path, body)
        self._run(action)

    def log_message(self, format, *args):
        self.server.standin.note("control " + format % args)
