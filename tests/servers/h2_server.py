#!/usr/bin/python3
"""HTTPS server on loopback that speaks HTTP/2 only (python3-h2), for the tests.

Started by a test as
    /usr/bin/python3 -B h2_server.py --workdir DIR
It makes a test CA and a server certificate for 127.0.0.1 and localhost inside DIR (as
loopback_server.py does), listens on 127.0.0.1 with an ephemeral port, offers only "h2" by ALPN
and prints one JSON line when ready:
    {"https_port": .., "ca_file": ".."}
A connection that did not choose "h2" is closed, so a client that falls back to HTTP/1.1 fails
instead of passing unnoticed. Every request is answered 200 with a text body, one line per request
header: "name: value-in-hex" (in hex, so a test can tell the values arrived without the values
themselves standing in the reply), then "body: body-in-hex". Header names are taken as they come,
also with the blanks some clients keep before the colon ("x-provider-key ").
The server ends on SIGTERM or when its standard input closes (the test program is gone).
"""

import argparse
import json
import os
import socket
import ssl
import sys
import threading

import h2.config
import h2.connection
import h2.events
import h2.exceptions

from loopback_server import make_certificates


def reply_body(headers, body):
    lines = [name + b": " + value.hex().encode("ascii") for name, value in headers]
    lines.append(b"body: " + body.hex().encode("ascii"))
    return b"\n".join(lines) + b"\n"


def answer(connection, stream_id, headers, body):
    text = reply_body(headers, body)
    connection.send_headers(stream_id, [(b":status", b"200"), (b"content-type", b"text/plain"),
                                        (b"content-length", str(len(text)).encode("ascii"))])
    # A small reply: it fits in the client's first window, so it goes in one piece.
    connection.send_data(stream_id, text, end_stream=True)


def serve_connection(raw, tls_context):
    try:
        with tls_context.wrap_socket(raw, server_side=True) as sock:
            sock.settimeout(30)  # a silent client must not hold a thread forever
            if sock.selected_alpn_protocol() != "h2":
                sys.stderr.write("connection without h2 (ALPN %r): closed\n" % sock.selected_alpn_protocol())
                return
            connection = h2.connection.H2Connection(h2.config.H2Configuration(
                client_side=False, header_encoding=None, validate_inbound_headers=False))
            connection.initiate_connection()
            sock.sendall(connection.data_to_send())
            requests = {}
            while True:
                data = sock.recv(65535)
                if not data:
                    return
                for event in connection.receive_data(data):
                    if isinstance(event, h2.events.RequestReceived):
                        requests[event.stream_id] = (event.headers, bytearray())
                    elif isinstance(event, h2.events.DataReceived):
                        requests[event.stream_id][1].extend(event.data)
                        connection.acknowledge_received_data(event.flow_controlled_length, event.stream_id)
                    elif isinstance(event, h2.events.StreamEnded):
                        headers, body = requests.pop(event.stream_id)
                        answer(connection, event.stream_id, headers, bytes(body))
                    elif isinstance(event, h2.events.ConnectionTerminated):
                        sock.sendall(connection.data_to_send())
                        return
                sock.sendall(connection.data_to_send())
    except (OSError, ssl.SSLError, h2.exceptions.H2Error) as error:
        # Clients that go away are part of the tests: one line, no trace.
        sys.stderr.write("connection error: %r\n" % error)


def watch_stdin():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def serve(arguments):
    os.umask(0o077)
    workdir = os.path.abspath(arguments.workdir)
    ca_file, server_certificate, _ = make_certificates(workdir, [])
    tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls_context.load_cert_chain(server_certificate[0], server_certificate[1])
    tls_context.set_alpn_protocols(["h2"])

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    threading.Thread(target=watch_stdin, daemon=True).start()
    sys.stdout.write(json.dumps({"https_port": listener.getsockname()[1], "ca_file": ca_file}) + "\n")
    sys.stdout.flush()
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=serve_connection, args=(raw, tls_context), daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--workdir", required=True)
    serve(parser.parse_args())


if __name__ == "__main__":
    main()
