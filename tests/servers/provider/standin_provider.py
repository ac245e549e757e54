#!/usr/bin/python3
"""Stand-in provider: the provider's HTTPS services on loopback, for tests and the demonstration.

    /usr/bin/python3 standin_provider.py [--workdir DIR] [--port N] [--control-port N]
        [--auto-approve [SECONDS]] [--polling-interval S] [--code-ttl S] [--token-ttl S]
        [--new-version VERSION] [--release-size BYTES] [--require-association] [--exit-on-stdin-eof]

It makes a test PKI for the run (pki.py: a TLS root and server certificate, and the signing PKI
of root CA, issuing CA and users), serves the client's endpoints (protocol.py) over HTTPS
on 127.0.0.1 with a certificate for every host name the client builds with the service domain
"localhost:PORT", and the control interface (control_server.py) over plain HTTP on a second
loopback port. Once both listen it prints one JSON line on stdout:
    {"port": .., "service_domain": "localhost:..", "ca_file": "..", "report_address": "https://..",
     "control": "http://127.0.0.1:..", "control_port": .., "workdir": ".."}
The client then runs with CNX_ServiceDomain = service_domain and CNX_CAFile = ca_file, and with
EXC_ReportAddress = report_address: the web-info reports come to the stand-in too (reports.py).
Files go into --workdir (default: a new temp folder): ca.pem (the TLS root), server.pem and
server.key (TLS), signing/chain.pem and signing/NAME.pem (the signing PKI's certificates).
"""

import argparse
import json
import os
import ssl
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import association  # noqa: E402
import control_server  # noqa: E402
import faults  # noqa: E402
import phone  # noqa: E402
import pki  # noqa: E402
import protocol  # noqa: E402
import releases  # noqa: E402
import reports  # noqa: E402
import settings  # noqa: E402
import tokens  # noqa: E402

CLIENT_CODE = "psccorvane"
HOST_LABELS = (CLIENT_CODE, CLIENT_CODE + "-homologacao", CLIENT_CODE + "-desenv", "atualizador",
               reports.HOST_LABEL)


def tls_names():
    """Every host the client builds from the client code with the domain "localhost", and localhost."""
    return [label + ".localhost" for label in HOST_LABELS] + ["localhost"]


class StandIn:
    """Everything one run holds; shared by the provider and control handlers."""

    def __init__(self, arguments):
        self.workdir = arguments.workdir
        self.pki = pki.PKI(self.workdir, tls_names(), arguments.key_cache)
        self.settings = settings.Settings(polling_interval=arguments.polling_interval,
                                          code_ttl=arguments.code_ttl, token_ttl=arguments.token_ttl,
                                          auto_approve=arguments.auto_approve,
                                          require_association=arguments.require_association)
        self.tokens = tokens.TokenBook()
        self.phone = phone.Phone(self.settings, self.tokens)
        self.faults = faults.FaultQueues()
        self.log = faults.RequestLog()
        self.releases = releases.Releases(arguments.release_key, arguments.release_other_key, arguments.release_size)
        self.associations = association.Associations(self.settings)
        self.reports = reports.Reports()
        self.provider = protocol.Provider(self.pki, self.settings, self.tokens, self.phone, self.faults, self.log,
                                          self.releases, self.associations, self.reports)
        self.start_version = arguments.new_version
        self.provider.set_version(self.start_version)
        self.ports = {}
        self.verbose = arguments.verbose
        self.https = None
        self._service_lock = threading.Lock()

    def start_service(self, port):
        """Serves the provider's HTTPS endpoints on port (0: ephemeral)."""
        server = Server(port, ProviderHandler, self, self.pki.tls_files)
        self.ports["https"] = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.https = server

    def set_service(self, down):
        """down: the HTTPS port stops listening, so connections are refused, as when the provider is
        gone; up again: it listens on the same port. Requests already being answered go on."""
        with self._service_lock:
            if down and self.https is not None:
                self.https.shutdown()
                self.https.server_close()
                self.https = None
            elif not down and self.https is None:
                self.start_service(self.ports["https"])
            return {"down": self.https is None}

    def reset(self):
        self.set_service(False)
        self.settings.reset()
        self.tokens.reset()
        self.phone.reset()
        self.faults.clear()
        self.log.clear()
        self.associations.reset()
        self.reports.clear()
        self.releases.reset(self.start_version)

    def ready_line(self):
        port, control_port = self.ports["https"], self.ports["control"]
        return {"port": port, "service_domain": "localhost:%d" % port, "ca_file": self.pki.ca_file,
                "report_address": "https://%s.localhost:%d%s" % (reports.HOST_LABEL, port, reports.PATH),
                "control": "http://127.0.0.1:%d" % control_port, "control_port": control_port,
                "workdir": self.workdir}

    def state(self):
        return dict(self.ready_line(), service_down=self.https is None, settings=self.settings.snapshot(),
                    version=self.provider.describe_version(),
                    codes=self.phone.codes(), faults=self.faults.snapshot(), requests=len(self.log.entries()))

    def pki_info(self):
        return {"root_pem": pki.pem(self.pki.root), "ca_pem": pki.pem(self.pki.ca), "tls_ca_file": self.pki.ca_file}

    def note(self, text):
        if self.verbose:
            sys.stderr.write(text + "\n")


class ProviderHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TokoraStandInProvider/1"
    timeout = 30  # a silent client must not hold a thread forever
    # Headers and body go out in separate writes; with Nagle's algorithm the body would wait for the
    # client's delayed acknowledgement (about 40 ms a reply).
    disable_nagle_algorithm = True

    def setup(self):
        super().setup()
        self.request.do_handshake()

    def _dispatch(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        reply = self.server.standin.provider.handle(self.command, self.path, dict(self.headers.items()), body)
        if reply.close:
            self.close_connection = True
            return
        if reply.delivery is not None:
            reply.delivery.send(self, reply)
            return
        self.send_response(reply.http_status)
        self.send_header("Content-Type", reply.content_type)
        self.send_header("Content-Length", str(len(reply.body)))
        self.end_headers()
        self.wfile.write(reply.body)

    do_GET = do_POST = do_PUT = do_DELETE = _dispatch

    def log_message(self, format, *args):
        self.server.standin.note("provider " + format % args)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, handler, standin, tls_files=None):
        super().__init__(("127.0.0.1", port), handler)
        self.standin = standin
        if tls_files is not None:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls_files)
            # The handshake runs on the request's thread, so a stalled client blocks only itself.
            self.socket = context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        # Refused certificates and dropped connections are part of the tests: one line, no trace.
        self.standin.note("connection error: %r" % (sys.exc_info()[1],))


def watch_stdin():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def parse_arguments(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--workdir", help="folder for the run's files (default: a new temp folder)")
    parser.add_argument("--port", type=int, default=0, help="HTTPS port (default: ephemeral)")
    parser.add_argument("--control-port", type=int, default=0, help="control port (default: ephemeral)")
    parser.add_argument("--auto-approve", type=float, nargs="?", const=1.0, default=None, metavar="SECONDS",
                        help="the phone approves every device code after SECONDS (default 1)")
    parser.add_argument("--polling-interval", type=int, default=1, help="seconds between approval polls")
    parser.add_argument("--code-ttl", type=float, default=120, help="seconds a device code stays pending")
    parser.add_argument("--token-ttl", type=float, default=300, help="access token lifetime in seconds")
    parser.add_argument("--new-version", metavar="VERSION", help="offer this newer version from the start")
    parser.add_argument("--release-size", type=int, default=releases.DEFAULT_SIZE, metavar="BYTES",
                        help="size of the offered release file (default 1 MiB)")
    parser.add_argument("--release-key", default=releases.RELEASE_KEY, metavar="PEM",
                        help="private key the release is signed with (default: the test release key)")
    parser.add_argument("--release-other-key", default=releases.OTHER_KEY, metavar="PEM",
                        help="private key of the wrong-signature fault")
    parser.add_argument("--require-association", action="store_true",
                        help="refuse computers whose identity no phone associated (POST /phone/scan)")
    parser.add_argument("--exit-on-stdin-eof", action="store_true",
                        help="stop when standard input closes (the parent test program is gone)")
    parser.add_argument("--verbose", action="store_true", help="log every request on stderr")
    parser.add_argument("--key-cache", metavar="DIR",
                        help="keep the signing PKI's RSA keys in DIR and use them again in later runs (tests)")
    arguments = parser.parse_args(argv)
    if not 0 <= arguments.release_size <= releases.MAX_SIZE:
        parser.error("--release-size must be 0 to %d bytes" % releases.MAX_SIZE)
    return arguments


def main():
    arguments = parse_arguments()
    os.umask(0o077)
    arguments.workdir = os.path.abspath(arguments.workdir or tempfile.mkdtemp(prefix="tokora-standin-"))
    os.makedirs(arguments.workdir, mode=0o700, exist_ok=True)
    standin = StandIn(arguments)
    standin.start_service(arguments.port)
    control = Server(arguments.control_port, control_server.ControlHandler, standin)
    standin.ports["control"] = control.server_address[1]
    threading.Thread(target=control.serve_forever, daemon=True).start()
    if arguments.exit_on_stdin_eof:
        threading.Thread(target=watch_stdin, daemon=True).start()
    sys.stdout.write(json.dumps(standin.ready_line()) + "\n")
    sys.stdout.flush()
    sys.stderr.write("stand-in provider: https://%s.localhost:%d/ (CA %s), control %s\n" % (
        CLIENT_CODE, standin.ports["https"], standin.pki.ca_file, standin.ready_line()["control"]))
    sys.stderr.flush()
    threading.Event().wait()


if __name__ == "__main__":
    main()
