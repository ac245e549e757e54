#!/usr/bin/python3
"""Loopback HTTP and HTTPS server for the tests (standard library and python3-cryptography).

Started by tests/support/LoopbackServer.cpp as
    /usr/bin/python3 loopback_server.py --workdir DIR [--routes FILE]... [--san NAME]...
It makes a test CA and server certificates inside DIR (python3-cryptography), listens on
127.0.0.1 with ephemeral ports and prints one JSON line when ready:
    {"http_port": .., "https_port": .., "https_wrong_name_port": .., "ca_file": ".."}
The HTTPS port presents a certificate for 127.0.0.1, localhost, *.localhost and every
--san NAME given; the "wrong name" port presents one from the same CA for another host only.
libcurl does not match a wildcard over a single label ("*.localhost"), so a test that calls
"name.localhost" passes --san name.localhost (libcurl itself resolves *.localhost to loopback).
The server ends on SIGTERM or when its standard input closes (the test program is gone).

Map:
  certificates     make_certificates
  request object   Request (what a route handler receives)
  routes           ROUTES: path -> handler; a key ending in "/" matches as a prefix
  route modules    --routes FILE: a module whose register(routes, context) adds entries
  server           Handler, serve
"""

import argparse
import datetime
import email.parser
import email.policy
import importlib.util
import ipaddress
import json
import os
import re
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

# ---- certificates ----

SERVER_NAMES = ("IP:127.0.0.1", "DNS:localhost", "DNS:*.localhost")
WRONG_NAMES = ("DNS:wrong-name.invalid",)
LIFETIME = datetime.timedelta(days=2)


def _alt_name(text):
    kind, value = text.split(":", 1)
    return x509.IPAddress(ipaddress.ip_address(value)) if kind == "IP" else x509.DNSName(value)


def _certificate(common_name, key, issuer_name, issuer_key, extensions):
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder()
               .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)]))
               .issuer_name(issuer_name or x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)]))
               .public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(minutes=5))
               .not_valid_after(now + LIFETIME)
               .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
               .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_key.public_key()),
                              critical=False))
    for extension, critical in extensions:
        builder = builder.add_extension(extension, critical=critical)
    return builder.sign(issuer_key, hashes.SHA256())


def _write(workdir, name, data):
    path = os.path.join(workdir, name)
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb") as out:
        out.write(data)
    return path


def _write_pair(workdir, stem, certificate, key):
    key_pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                serialization.NoEncryption())
    return (_write(workdir, stem + ".pem", certificate.public_bytes(serialization.Encoding.PEM)),
            _write(workdir, stem + ".key", key_pem))


def _usage(**granted):
    names = ("digital_signature", "content_commitment", "key_encipherment", "data_encipherment", "key_agreement",
             "key_cert_sign", "crl_sign", "encipher_only", "decipher_only")
    return x509.KeyUsage(**{name: granted.get(name, False) for name in names})


def _make_leaf(workdir, stem, common_name, alt_names, ca, ca_key):
    key = ec.generate_private_key(ec.SECP256R1())
    certificate = _certificate(common_name, key, ca.subject, ca_key, [
        (x509.BasicConstraints(ca=False, path_length=None), True),
        (_usage(digital_signature=True, key_encipherment=True), True),
        (x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), False),
        (x509.SubjectAlternativeName([_alt_name(name) for name in alt_names]), False)])
    return _write_pair(workdir, stem, certificate, key)


def make_certificates(workdir, extra_names):
    """A fresh CA per run, so no test ever trusts anything it did not make itself (EC P-256 keys,
    made in this process: a run of the openssl program for each costs more than the server)."""
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = _certificate("Tokora Test CA", ca_key, None, ca_key, [
        (x509.BasicConstraints(ca=True, path_length=None), True),
        (_usage(key_cert_sign=True, crl_sign=True), True)])
    ca_file, _ = _write_pair(workdir, "ca", ca, ca_key)
    names = SERVER_NAMES + tuple("DNS:" + name for name in extra_names)
    server = _make_leaf(workdir, "server", "localhost", names, ca, ca_key)
    wrong = _make_leaf(workdir, "wrong", "wrong-name.invalid", WRONG_NAMES, ca, ca_key)
    return ca_file, server, wrong


# ---- request object ----

class Request:
    """What a route handler gets: the parsed request and ways to answer it."""

    def __init__(self, handler, context):
        self.handler = handler
        self.context = context
        self.method = handler.command
        split = urllib.parse.urlsplit(handler.path)
        self.path = split.path
        self.query_text = split.query
        self.query = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        self.headers = handler.headers
        self.scheme = "https" if handler.server.is_tls else "http"
        self.body = handler.read_body()

    def int_arg(self, name, default):
        try:
            return int(self.query.get(name, default))
        except ValueError:
            return default

    def form_fields(self):
        """Multipart form fields as {name: bytes} (empty when the body is not a form)."""
        content_type = self.headers.get("Content-Type", "")
        if not content_type.lower().startswith("multipart/form-data"):
            return {}
        head = ("Content-Type: " + content_type + "\r\n\r\n").encode("latin-1")
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + self.body)
        if not message.is_multipart():
            return {}
        fields = {}
        for part in message.iter_parts():
            name = part.get_param("name", header="content-disposition")
            if name is not None:
                fields[name] = part.get_payload(decode=True) or b""
        return fields

    def send(self, status, body=b"", content_type="application/octet-stream", headers=None):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.handler.send_response(status)
        for name, value in (headers or {}).items():
            self.handler.send_header(name, value)
        if status not in (204, 304) and status >= 200:
            self.handler.send_header("Content-Type", content_type)
            self.handler.send_header("Content-Length", str(len(body)))
        self.handler.end_headers()
        if status not in (204, 304) and self.method != "HEAD":
            self.handler.wfile.write(body)

    def send_json(self, status, document):
        self.send(status, json.dumps(document), "application/json")

    def start_chunked(self, status, content_type="application/octet-stream"):
        self.handler.send_response(status)
        self.handler.send_header("Content-Type", content_type)
        self.handler.send_header("Transfer-Encoding", "chunked")
        self.handler.end_headers()

    def send_chunk(self, data):
        self.handler.wfile.write(b"%X\r\n" % len(data) + data + b"\r\n")
        self.handler.wfile.flush()

    def end_chunked(self):
        self.handler.wfile.write(b"0\r\n\r\n")
        self.handler.wfile.flush()


# ---- routes ----

def pattern_bytes(count):
    """Byte i is ((i % 251) * 37 + 11) % 256: a period that no buffer size divides."""
    block = bytes(((i * 37) + 11) % 256 for i in range(251))
    return (block * (count // 251 + 1))[:count]


def route_echo(request):
    """The request as one flat JSON object (flat, so every client reads it easily)."""
    document = {
        "method": request.method,
        "path": request.path,
        "query": request.query_text,
        "scheme": request.scheme,
        "body_length": len(request.body),
        "body_hex": request.body.hex().upper(),
        "body": request.body.decode("latin-1"),
    }
    for name in request.headers.keys():
        values = request.headers.get_all(name) or []
        document["header:" + name.lower()] = ", ".join(values)
    fields = request.form_fields()
    document["form_count"] = len(fields)
    for name, value in fields.items():
        document["form:" + name] = value.decode("latin-1")
    request.send_json(200, document)


def route_status(request):
    """/status/NNN answers NNN with a small body (none for 204 and 304)."""
    try:
        status = int(request.path.rsplit("/", 1)[-1])
    except ValueError:
        status = 400
    request.send(status, "status %d\n" % status, "text/plain")


def route_large(request):
    request.send(200, pattern_bytes(max(0, request.int_arg("bytes", 0))))


def route_slow(request):
    """Sends the headers at once and the body one byte at a time over ms milliseconds."""
    total_ms = max(0, request.int_arg("ms", 1000))
    count = max(1, request.int_arg("bytes", 10))
    body = pattern_bytes(count)
    request.handler.send_response(200)
    request.handler.send_header("Content-Type", "application/octet-stream")
    request.handler.send_header("Content-Length", str(count))
    request.handler.end_headers()
    request.handler.wfile.flush()
    for index in range(count):
        time.sleep(total_ms / 1000.0 / count)
        request.handler.wfile.write(body[index:index + 1])
        request.handler.wfile.flush()


def route_chunked(request):
    """chunks=N pieces of size=S bytes; piece i is filled with the letter 'a' + i % 26."""
    request.start_chunked(200, "text/plain")
    for index in range(max(0, request.int_arg("chunks", 3))):
        request.send_chunk(bytes([ord("a") + index % 26]) * max(1, request.int_arg("size", 10)))
        time.sleep(0.01)
    request.end_chunked()


def route_reply(request):
    """Answers what the query asks: body (text) or body_hex, status (200), type (application/json),
    header_hex: header lines to add, CRLF separated (a line starting with a blank stays folded)."""
    body = request.query.get("body", "").encode("utf-8")
    if "body_hex" in request.query:
        body = bytes.fromhex(request.query["body_hex"])
    headers = {}
    lines = bytes.fromhex(request.query.get("header_hex", "")).decode("latin-1")
    for line in re.split(r"\r\n(?=[^ \t])", lines) if lines else []:
        name, value = line.split(":", 1)
        headers[name] = value.lstrip(" ")
    request.send(request.int_arg("status", 200), body, request.query.get("type", "application/json"), headers)


def route_redirect(request):
    request.send(302, "moved\n", "text/plain", {"Location": request.query.get("to", "/echo")})


ROUTES = {
    "/echo": route_echo,
    "/status/": route_status,
    "/large": route_large,
    "/slow": route_slow,
    "/chunked": route_chunked,
    "/redirect": route_redirect,
    "/reply": route_reply,
}


def find_route(routes, path):
    if path in routes:
        return routes[path]
    prefixes = [key for key in routes if key.endswith("/") and path.startswith(key)]
    return routes[max(prefixes, key=len)] if prefixes else None


def load_route_modules(paths, routes, context):
    for path in paths:
        name = "loopback_routes_" + os.path.splitext(os.path.basename(path))[0]
        loader_spec = importlib.util.spec_from_file_location(name, path)
        module = importlib.util.module_from_spec(loader_spec)
        loader_spec.loader.exec_module(module)
        module.register(routes, context)


class Context:
    """Shared by every handler: route modules keep their state (fault queues...) here."""

    def __init__(self, workdir, ca_file):
        self.workdir = workdir
        self.ca_file = ca_file
        self.lock = threading.Lock()
        self.state = {}
        self.ports = {}


# ---- server ----

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TokoraLoopback/1"
    timeout = 30  # a silent client must not hold a thread forever

    def setup(self):
        super().setup()
        if self.server.is_tls:
            self.request.do_handshake()

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def dispatch(self):
        request = Request(self, self.server.context)
        route = find_route(self.server.routes, request.path)
        if route is None:
            request.send(404, "no route\n", "text/plain")
        else:
            route(request)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = dispatch

    def log_message(self, format, *args):
        sys.stderr.write("%s %s\n" % (self.server.label, format % args))


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, label, context, routes, tls_context=None):
        super().__init__(("127.0.0.1", 0), Handler)
        self.label = label
        self.context = context
        self.routes = routes
        self.is_tls = tls_context is not None
        if tls_context is not None:
            # The handshake runs on the request's thread, so a stalled client blocks only itself.
            self.socket = tls_context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        # Clients that refuse the certificate or time out are part of the tests: one line, no trace.
        sys.stderr.write("%s connection error: %r\n" % (self.label, sys.exc_info()[1]))


def tls_context_for(certificate):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate[0], certificate[1])
    return context


def watch_stdin():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def serve(arguments):
    os.umask(0o077)
    workdir = os.path.abspath(arguments.workdir)
    ca_file, server_certificate, wrong_certificate = make_certificates(workdir, arguments.san)
    context = Context(workdir, ca_file)
    routes = dict(ROUTES)
    load_route_modules(arguments.routes, routes, context)

    servers = {
        "http_port": Server("http", context, routes),
        "https_port": Server("https", context, routes, tls_context_for(server_certificate)),
        "https_wrong_name_port": Server("https-wrong", context, routes, tls_context_for(wrong_certificate)),
    }
    for key, server in servers.items():
        context.ports[key] = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()

    threading.Thread(target=watch_stdin, daemon=True).start()
    ready = dict(context.ports, ca_file=ca_file)
    sys.stdout.write(json.dumps(ready) + "\n")
    sys.stdout.flush()
    threading.Event().wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--routes", action="append", default=[], help="route module to load")
    parser.add_argument("--san", action="append", default=[], help="extra DNS name of the server certificate")
    serve(parser.parse_args())


if __name__ == "__main__":
    main()
