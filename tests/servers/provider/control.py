#!/usr/bin/python3
"""Client of the stand-in provider for Python and shell tests.

    with StandinProvider() as provider:            # starts standin_provider.py as a child
        provider.service_domain, provider.ca_file  # CNX_ServiceDomain and CNX_CAFile for the client
        provider.home_settings()                   # the preference lines: provider, CA, report address
        provider.approve(wait=10)                  # the phone approves the newest pending code
        provider.push_fault("signature", signature="short")
        provider.requests("signature")             # the request log
        provider.certificate_pem("rsa4096")
        provider.call("POST", "/Service/...", {"dna": "AB"})  # a provider request over TLS
        provider.scan_qr(qr_text)                  # the phone associates the computer of qr_text
        provider.set_release_fault("cut", after=300000)
        provider.set_service_down()                # connections refused, as when the provider is gone

From a shell, against a running server:
    control.py CONTROL_URL approve|reject|expire|disable [CODE]
    control.py CONTROL_URL get PATH
    control.py CONTROL_URL post PATH [JSON]
"""

import http.client
import json
import os
import select
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
DEFAULT_HOST = "psccorvane.localhost"


class ControlError(Exception):
    def __init__(self, status, text):
        super().__init__("control answered %d: %s" % (status, text))
        self.status = status


class _LoopbackHTTPS(http.client.HTTPSConnection):
    """HTTPS to 127.0.0.1 that names (SNI, certificate check, Host) any host, like libcurl does for *.localhost."""

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port), self.timeout)
        self.sock = self._context.wrap_socket(sock, server_hostname=self.host)


class Control:
    """The control interface of a running server."""

    def __init__(self, control_url):
        split = urllib.parse.urlsplit(control_url)
        self.control_host, self.control_port = split.hostname, split.port

    def control(self, method, path, body=None):
        connection = http.client.HTTPConnection(self.control_host, self.control_port, timeout=60)
        try:
            data = json.dumps(body).encode("utf-8") if body is not None else None
            connection.request(method, path, data, {"Content-Type": "application/json"} if data else {})
            response = connection.getresponse()
            text = response.read().decode("utf-8")
        finally:
            connection.close()
        if response.status != 200:
            raise ControlError(response.status, text)
        return json.loads(text) if response.getheader("Content-Type", "").startswith("application/json") else text

    def get(self, path):
        return self.control("GET", path)

    def post(self, path, body=None):
        return self.control("POST", path, body or {})

    def answer(self, action, code=None, wait=0, status=None):
        body = {"action": action, "wait": wait}
        if code is not None:
            body["code"] = code
        if status is not None:
            body["status"] = status
        return self.post("/phone", body)

    def approve(self, code=None, wait=0):
        return self.answer("approve", code, wait)

    def reject(self, code=None, wait=0):
        return self.answer("reject", code, wait)

    def expire(self, code=None, wait=0):
        return self.answer("expire", code, wait)

    def push_fault(self, endpoint, fault=None, **members):
        return self.post("/faults", {"endpoint": endpoint, "fault": dict(fault or {}, **members)})

    def requests(self, endpoint=None):
        return self.get("/requests" + ("?endpoint=" + endpoint if endpoint else ""))

    def users(self):
        return self.get("/users")

    def user(self, name):
        return self.get("/users/" + name)

    def certificate_pem(self, name):
        return self.get("/users/%s/certificate.pem" % name)

    def public_key_pem(self, name):
        return self.get("/users/%s/public_key.pem" % name)

    def set_version(self, version, **data):
        return self.post("/version", dict(data, version=version))

    def configure(self, **settings):
        return self.post("/config", settings)

    def scan_qr(self, text, device=None):
        """The phone scans the QR text (the computer's identity JSON): the association made."""
        return self.post("/phone/scan", dict({"qr": text}, **({"device": device} if device else {})))

    def identities(self):
        """{endpoint: the distinct "dna" values its requests named, in order}."""
        return self.get("/identities")

    def set_devices(self, rows=None, content=None):
        """The device list: rows (texts go out as given, see device_list.py) or a raw JSON content text."""
        return self.post("/devices", {"devices": rows} if rows is not None else {"content": content})

    def set_release_fault(self, fault=None, **parameters):
        """One of releases.FAULTS (None: none), e.g. set_release_fault("cut", after=300000)."""
        return self.post("/version/fault", dict(parameters, fault=fault))["fault"]

    def downloads(self, settled=0):
        """The download requests noted; settled waits up to that many seconds for every answer still
        being sent to end (a client has read all it gets before the server notes the end)."""
        return self.get("/version/downloads" + ("?settled=%g" % settled if settled else ""))

    def expire_tokens(self, kind=None):
        return self.post("/tokens/expire", {"kind": kind})

    def issue_token(self, kind, **members):
        """A token as the approval ("access", user=NAME) or the authorisation ("authorization", dna=..) gives it."""
        return self.post("/tokens/issue", dict(members, kind=kind))["token"]

    def reports(self):
        """The web-info reports the stand-in received (flat objects, see reports.py)."""
        return self.get("/reports")

    def set_service_down(self, down=True):
        """down: connections to the provider are refused until set_service_down(False)."""
        return self.post("/service", {"down": down})

    def reset(self):
        return self.post("/reset")


class StandinProvider(Control):
    """Starts the server as a child process; stops it on close (or at the end of a with block)."""

    def __init__(self, *arguments, ready_timeout=60):
        self.folder = tempfile.mkdtemp(prefix="tokora-standin-")
        self.log_path = os.path.join(self.folder, "server.log")
        command = [PYTHON, "-B", os.path.join(HERE, "standin_provider.py"), "--workdir",
                   os.path.join(self.folder, "work"), "--exit-on-stdin-eof", *arguments]
        # Tests run by ctest share one folder of signing keys: a 4096-bit key takes seconds to make.
        key_cache = os.environ.get("TOKORA_STANDIN_KEY_CACHE")
        if key_cache and "--key-cache" not in arguments:
            command += ["--key-cache", key_cache]
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        try:
            self.ready = json.loads(self._ready_line(ready_timeout))
        except Exception:
            self.close()
            raise
        self.port = self.ready["port"]
        self.ca_file = self.ready["ca_file"]
        self.service_domain = self.ready["service_domain"]
        self.report_address = self.ready["report_address"]
        super().__init__(self.ready["control"])

    def home_settings(self):
        """The preference file's lines that point a home at the stand-in: provider, CA and reports."""
        return "[Conex]\nCNX_ServiceDomain=%s\nCNX_CAFile=%s\n[Except]\nEXC_ReportAddress=%s\n" % (
            self.service_domain, self.ca_file, self.report_address)

    def _ready_line(self, timeout):
        deadline = time.monotonic() + timeout
        line = b""
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise RuntimeError("the stand-in provider did not get ready: " + self.server_log())
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise RuntimeError("the stand-in provider ended: " + self.server_log())
            line += chunk
        return line.decode("utf-8")

    def server_log(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode("utf-8", "replace")

    def tls_context(self):
        return ssl.create_default_context(cafile=self.ca_file)

    def call(self, method, path, body=None, headers=None, host=DEFAULT_HOST, raw_body=None, timeout=30):
        """One provider request; returns (HTTP status, reply bytes). body is sent as JSON."""
        connection = _LoopbackHTTPS(host, self.port, timeout=timeout, context=self.tls_context())
        try:
            data = raw_body if raw_body is not None else (json.dumps(body).encode("utf-8") if body is not None else None)
            all_headers = {"Content-Type": "application/json", "User-Agent": "Zelta"}
            all_headers.update(headers or {})
            connection.request(method, path, data, all_headers)
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            if stream:
                stream.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def envelope(reply):
    """A provider reply as Python objects (its strings may hold raw line feeds)."""
    return json.loads(reply.decode("utf-8"), strict=False)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    control, action = Control(argv[1]), argv[2]
    if action in ("approve", "reject", "expire", "disable"):
        result = control.answer(action, argv[3] if len(argv) > 3 else None)
    elif action == "get" and len(argv) > 3:
        result = control.get(argv[3])
    elif action == "post" and len(argv) > 3:
        result = control.post(argv[3], json.loads(argv[4]) if len(argv) > 4 else {})
    else:
        sys.stderr.write(__doc__)
        return 2
    sys.stdout.write((result if isinstance(result, str) else json.dumps(result, indent=1)) + "\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except ControlError as error:
        sys.stderr.write(str(error) + "\n")
        sys.exit(1)
