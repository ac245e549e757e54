"""The provider's services: one handler per endpoint of the desktop client.

Map:
  ROUTES               path -> (endpoint name, method, handler)
  Call, Reply          what a handler gets and gives back
  Provider.handle      log, fault, handler, fault again: the path of every request
  Provider.<endpoint>  the services (authorisation, device code, token poll, certificate and
                       device lists, version check and download, signature); the web-info report
                       service's path goes to reports.py
The release on offer lives in releases.py, the computers' associations in association.py and
the device list's text in device_list.py.

Service failures are envelopes with HTTP 200 and a "status" other than 200, as the client
expects; a wrong method or an unknown path is an HTTP error.
"""

import base64
import binascii
import json
import time
import urllib.parse

import device_list
import faults
import phone
import pki
import releases
import reports
import tokens
import wire

BASE = "/Service/Microservice/"
ROUTES = {
    BASE + "Authentication/api/authorization/desktopauth": ("authorize", "POST"),
    BASE + "DesktopOAuth/api/desktop/oauth/devicecode": ("devicecode", "POST"),
    BASE + "DesktopOAuth/api/desktop/oauth/token": ("token", "POST"),
    BASE + "Certificate/api/certificate/list": ("certificates", "GET"),
    BASE + "Device/api/mobile/list": ("devices", "GET"),
    BASE + "Release/api/version/check": ("version_check", "GET"),
    BASE + "Release/api/version/download": ("version_download", "POST"),
    BASE + "HSM/api/hsm/oauth/signature": ("signature", "POST"),
}

HSM_FAILURE = "5008 - Ocorreu um erro ao executar o encrypt no HSM."
BAD_AUTHORIZATION = "Token de autorização inválido ou ausente."
BAD_ACCESS_TOKEN = "Token de acesso inválido ou expirado."
UNKNOWN_CERTIFICATE = "Certificado não encontrado."
NO_NEW_VERSION = "Nenhuma nova versão disponível."
BAD_VERSION_QUERY = "Versão ou sistema operacional não informado."
SECRET_HEADERS = ("authorization", "auth")


class Call:
    """One request to a provider endpoint."""

    def __init__(self, method, target, headers, body):
        split = urllib.parse.urlsplit(target)
        self.method = method
        self.path = split.path
        self.query = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        self.headers = headers  # name -> value
        self.body = body
        try:
            # The client writes control characters inside strings as they are.
            self.json = json.loads(body.decode("utf-8"), strict=False) if body else None
        except (UnicodeDecodeError, ValueError):
            self.json = None

    def header(self, name):
        return next((value for key, value in self.headers.items() if key.lower() == name.lower()), None)

    def member(self, name):
        return self.json.get(name) if isinstance(self.json, dict) else None

    def bearer(self):
        value = self.header("Authorization") or ""
        return value[len("Bearer "):].strip() if value.startswith("Bearer ") else None


class Reply:
    """An envelope (encoded for the client) or raw bytes, with the HTTP status; close drops the
    connection; a delivery (releases.Delivery) sends the body itself, paced or cut."""

    def __init__(self, http_status=200, document=None, body=None, content_type="application/json", close=False,
                 delivery=None):
        self.http_status = http_status
        self.document = document
        self.body = body if body is not None else (wire.encode(document).encode("utf-8") if document else b"")
        self.content_type = content_type
        self.close = close
        self.delivery = delivery


def failure(status, message, error=None):
    return Reply(document=wire.envelope(status, None, message, error))


class _PaddedDelivery:
    """Sends an envelope with one more member, "padding", of size characters, without making the
    body in memory: its whole length is announced first, so a client with a reply limit stops at
    the headers, and the answer starts at once however large it is (making 16 MiB of text on a busy
    machine can outlast the client's time limit for a request)."""

    CHUNK = 65536

    def __init__(self, document, size):
        self.head = wire.encode(document)[:-1].encode("utf-8") + b',"padding":"'
        self.size = size
        self.tail = b'"}'

    def send(self, handler, reply):
        handler.send_response(reply.http_status)
        handler.send_header("Content-Type", reply.content_type)
        handler.send_header("Content-Length", str(len(self.head) + self.size + len(self.tail)))
        handler.end_headers()
        filler = memoryview(b"A" * min(self.size, self.CHUNK))
        try:
            handler.wfile.write(self.head)
            left = self.size
            while left > 0:
                piece = min(left, len(filler))
                handler.wfile.write(filler[:piece])
                left -= piece
            handler.wfile.write(self.tail)
        except OSError:
            handler.close_connection = True  # the client stopped reading: it refused the answer


def _oversized(reply, size):
    """The reply with an envelope member "padding" of size characters (a fault), when it has an envelope."""
    if not size or not reply.document:
        return reply
    reply.delivery = _PaddedDelivery(reply.document, size)
    return reply


class Provider:
    def __init__(self, pki, settings, token_book, phone, fault_queues, request_log, releases_=None,
                 associations=None, reports_=None):
        self.pki = pki
        self.settings = settings
        self.tokens = token_book
        self.phone = phone
        self.faults = fault_queues
        self.log = request_log
        self.releases = releases_ or releases.Releases()
        self.associations = associations  # None: every computer is known
        self.reports = reports_  # None: no report service

    def set_version(self, version, data=None, file_name=None):
        return self.releases.offer(version, data, file_name)

    def describe_version(self):
        return self.releases.describe()

    # ---- the path of every request ----

    def _log_entry(self, endpoint, call, fault):
        headers = {}
        for name, value in call.headers.items():
            headers[name] = "***" if name.lower() in SECRET_HEADERS else value
            if name.lower() == "authorization" and value.startswith("Bearer "):
                headers[name] = "Bearer ***"
        token = call.bearer() if call.header("Authorization") else call.header("Auth")
        return self.log.add({
            "endpoint": endpoint, "method": call.method, "path": call.path, "query": call.query,
            "host": call.header("Host"), "headers": headers, "body": call.json,
            "body_text": call.body.decode("latin-1"), "fault": fault or None,
            "token": self.tokens.describe(token) if token is not None else None,
        })

    def handle(self, method, target, headers, body):
        call = Call(method, target, headers, body)
        if call.path == reports.PATH and self.reports is not None:
            # The report service, not the provider: kept apart from the provider's request log.
            if method != "POST":
                return Reply(http_status=405, body=b"method not allowed\n", content_type="text/plain")
            return Reply(document=self.reports.receive(body, call.header("Content-Type")))
        endpoint, expected_method = ROUTES.get(call.path, ("unknown", None))
        fault = self.faults.pop(endpoint) if endpoint != "unknown" else {}
        entry = self._log_entry(endpoint, call, fault)
        reply = _oversized(self._answer(call, endpoint, expected_method, fault), fault.get("oversize"))
        entry["reply_status"] = (reply.document or {}).get("status", reply.http_status) if not reply.close else None
        return reply

    def _answer(self, call, endpoint, expected_method, fault):
        if "delay" in fault:
            time.sleep(fault["delay"])
        if fault.get("close"):
            return Reply(close=True)
        if "http_status" in fault:
            status = fault["http_status"]
            return Reply(http_status=status, document=wire.envelope(status, None, "Erro HTTP %d." % status))
        if "envelope" in fault:
            given = fault["envelope"]
            return Reply(document=wire.envelope(given.get("status", 500), given.get("content"),
                                                given.get("message"), given.get("error")))
        if "body" in fault:
            return Reply(body=fault["body"].encode("utf-8"))
        if expected_method is None:
            return Reply(http_status=404, body=b"not found\n", content_type="text/plain")
        if call.method != expected_method:
            return Reply(http_status=405, body=b"method not allowed\n", content_type="text/plain")
        refused = self.associations.refusal(endpoint, call) if self.associations is not None else None
        reply = Reply(*refused) if refused is not None else getattr(self, endpoint)(call, fault)
        if fault.get("malformed"):
            reply.body, reply.content_type = faults.MALFORMED_BODY, "text/html"
        if fault.get("truncated"):
            reply.body = reply.body[:len(reply.body) // 2]
        return reply

    def _authorised(self, call, dna):
        """None when the "Auth" token is valid and, unless dna is None, was issued for the computer
        identity dna; else the failure."""
        entry = self.tokens.check(tokens.AUTHORIZATION, call.header("Auth"))
        if entry is None or (dna is not None and entry["subject"] != dna):
            return failure(401, BAD_AUTHORIZATION)
        return None

    # ---- services ----

    def authorize(self, call, fault):
        dna = call.member("dna")
        if not isinstance(dna, str) or not dna:
            return failure(400, "Identificação do computador (dna) não informada.")
        return Reply(document=wire.ok(self.tokens.issue(tokens.AUTHORIZATION, dna, None, fault.get("token_bytes", 32))))

    def devicecode(self, call, fault):
        dna, serial = call.member("dna"), call.member("serialNumber")
        application = call.member("applicationName")
        if not all(isinstance(value, str) and value for value in (dna, serial, application)):
            return failure(400, "Requisição inválida.", "invalid_request")
        user = self.pki.user_by_serial(serial)
        if user is None:
            return failure(404, UNKNOWN_CERTIFICATE, "certificate_not_found")
        code = self.phone.request(serial, dna, application)
        interval = fault["polling_interval"] if "polling_interval" in fault else self.settings.polling_interval
        expires_in = fault["expires_in"] if "expires_in" in fault else int(self.settings.code_ttl)
        return Reply(document=wire.ok({"code": code["code"], "expiresIn": expires_in,
                                       "pollingInterval": interval}))

    def token(self, call, fault):
        code = call.member("code")
        if fault.get("approve") and isinstance(code, str) and code:
            self.phone.answer("approve", code)
        content = self.phone.poll(code)
        if content is None:
            return failure(404, "Código não encontrado.")
        if content.get("status") == phone.STATUS[phone.APPROVED]:
            if "token_bytes" in fault:
                record = next(record for record in self.phone.codes() if record["code"] == code)
                content["accessToken"] = self.tokens.issue(tokens.ACCESS, record["serial"], record["token_ttl"],
                                                           fault["token_bytes"])
            if "lifetime" in fault:
                content["expiresInSeconds"] = fault["lifetime"]
        return Reply(document=wire.ok(content))

    def certificates(self, call, fault):
        refused = self._authorised(call, call.query.get("dna", ""))
        if refused is not None:
            return refused
        labels = {self._certificate_text(name): role for name, role in fault.get("roles", {}).items()}
        rows = [{"content": text, "certificateAuthorityId": labels.get(text, role)}
                for text, role in self.pki.certificate_list()]
        return Reply(document=wire.ok(rows))

    def _certificate_text(self, name):
        """The PEM text the certificate list sends for a user's certificate, or "root" or "ca"."""
        if name in ("root", "ca"):
            return pki.pem(self.pki.root if name == "root" else self.pki.ca)
        user = self.pki.user(name)
        if user is None:
            raise ValueError("no user %r" % name)
        return pki.pem(user.certificate)

    def devices(self, call, fault):
        refused = self._authorised(call, call.query.get("dna", ""))
        if refused is not None:
            return refused
        return Reply(document=wire.ok(None), body=device_list.answer_body(self.settings))

    def version_check(self, call, fault):
        refused = self._authorised(call, None)  # the version form carries no identity
        if refused is not None:
            return refused
        installed = call.query.get("version", "")
        if releases.parse_version(installed) is None or "operatingSystem" not in call.query:
            return failure(400, BAD_VERSION_QUERY)
        offer = self.releases.announcement(installed)
        if offer is None:
            return failure(204, NO_NEW_VERSION)
        return Reply(document=wire.ok(offer))

    def version_download(self, call, fault):
        skip, dna = call.member("skip"), call.member("dna")
        refused = self._authorised(call, dna or "")
        if refused is not None:
            self.releases.refused_download(401, skip, dna)
            return Reply(http_status=401, document=refused.document)
        served = self.releases.download(call.member("hash"), skip, dna)
        if served.body is None:
            return Reply(http_status=served.status, document=wire.envelope(served.status, None, served.message))
        return Reply(body=served.body, content_type="application/octet-stream", delivery=served.delivery)

    def signature(self, call, fault):
        entry = self.tokens.check(tokens.ACCESS, call.bearer())
        if entry is None:
            return failure(401, BAD_ACCESS_TOKEN)
        user = self.pki.user_by_serial(call.member("certificate_alias"))
        if user is None:
            return failure(404, UNKNOWN_CERTIFICATE)
        if entry["subject"] != user.serial:
            return failure(403, "Token de acesso não pertence a este certificado.")
        items = call.member("hashes")
        if (not isinstance(items, list) or not items
                or not all(isinstance(item, dict) and isinstance(item.get("id"), str)
                           and isinstance(item.get("hash"), str) for item in items)):
            return failure(400, "Requisição inválida.")
        signatures = []
        for item in items:
            try:
                raw = user.raw_sign(base64.b64decode(item["hash"], validate=True))
            except (binascii.Error, ValueError):
                return failure(500, HSM_FAILURE)
            signatures.append({"id": item["id"], "raw_signature": base64.b64encode(raw).decode("ascii")})
        return Reply(document=wire.ok({"signatures": faults.apply_signature_fault(fault.get("signature"),
                                                                                   signatures)}))
