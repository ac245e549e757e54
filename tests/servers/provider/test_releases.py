"""The release on offer, its signature and the download faults, seen by an updater written here:
urllib over HTTPS with the run's CA, the signature checked with the public key files."""

import base64
import hashlib
import http.client
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cryptography.hazmat.primitives import serialization  # noqa: E402

import control  # noqa: E402

BASE = "/Service/Microservice/"
AUTHORIZE = BASE + "Authentication/api/authorization/desktopauth"
VERSION_CHECK = BASE + "Release/api/version/check?operatingSystem=1&version=2.0.4"
VERSION_DOWNLOAD = BASE + "Release/api/version/download"
KEYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures", "release")
DNA = "0A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F9"
SIZE = 256 * 1024  # small enough to keep the table quick, several send chunks long


def public_key(name):
    with open(os.path.join(KEYS, "release-%s-public.pem" % name), "rb") as key_file:
        return serialization.load_pem_public_key(key_file.read())


sys.path.insert(0, KEYS)
import release_signature  # noqa: E402


def signed_by(name, data, signature, version="2.1.0"):
    """Whether signature is the release signature of version and data by the named key."""
    return release_signature.verifies(public_key(name), version, data, signature)


class Updater:
    """The update client's side of the protocol: check, download with resume, verify."""

    def __init__(self, provider):
        self.base = "https://127.0.0.1:%d" % provider.port
        self.context = ssl.create_default_context(cafile=provider.ca_file)
        self.token = self.post(AUTHORIZE, {"dna": DNA})[1]["content"]

    def open(self, path, body=None):
        data = json.dumps(body).encode("utf-8") if body is not None else None
        headers = {"Content-Type": "application/json"}
        if getattr(self, "token", None):
            headers["Auth"] = self.token
        request = urllib.request.Request(self.base + path, data, headers, method="POST" if data else "GET")
        return urllib.request.urlopen(request, context=self.context, timeout=30)

    def post(self, path, body):
        with self.open(path, body) as response:
            return response.status, control.envelope(response.read())

    def check(self):
        with self.open(VERSION_CHECK) as response:
            return control.envelope(response.read())["content"]

    def download(self, offer, skip):
        """(bytes received, whether the transfer ended cleanly, the answer's Connection header)."""
        body = {"skip": skip, "hash": offer["hash"], "dna": DNA, "System": "macOS"}
        with self.open(VERSION_DOWNLOAD, body) as response:
            try:
                return response.read(), True, response.getheader("Connection")
            except http.client.IncompleteRead as cut:
                return cut.partial, False, response.getheader("Connection")

    def update(self):
        """Runs check, download (resuming once after a cut) and the checks an updater makes
        before handing the file over; returns (first failed check or "ok", file, details)."""
        offer = self.check()
        data, clean, connection = self.download(offer, 0)
        details = {"offer": offer, "first_clean": clean, "connection": connection}
        if not clean:
            rest, clean, _ = self.download(offer, len(data))
            data += rest
        if not clean:
            return "transfer", data, details
        if len(data) != offer["size"]:
            return "size", data, details
        if hashlib.md5(data).digest() != base64.b64decode(offer["hash"]):
            return "md5", data, details
        if "signature" not in offer:
            return "no signature", data, details
        if not signed_by("test", data, offer["signature"], offer["version"]):
            return "signature", data, details
        return "ok", data, details


class ReleaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.provider = control.StandinProvider()

    @classmethod
    def tearDownClass(cls):
        cls.provider.close()

    def setUp(self):
        self.provider.reset()

    def offer(self, size=SIZE):
        """Offers version 2.1.0 with a file of size bytes (None: the server's default size)."""
        return self.provider.set_version("2.1.0", **({"size": size} if size is not None else {}))["version"]

    def set_fault(self, fault=None, **parameters):
        return self.provider.set_release_fault(fault, **parameters)

    def test_offer_announces_hash_size_and_the_release_key_signature(self):
        described = self.offer(size=None)  # the default size
        self.assertEqual(1024 * 1024, described["size"])
        updater = Updater(self.provider)
        offer = updater.check()
        self.assertEqual(["version", "hash", "size", "fileName", "signature"], list(offer))
        self.assertEqual(("2.1.0", "Tokora_2.1.0.pkg"), (offer["version"], offer["fileName"]))
        self.assertEqual(16, len(base64.b64decode(offer["hash"])))
        self.assertEqual(384, len(base64.b64decode(offer["signature"])))  # a 3072-bit key
        outcome, data, _ = updater.update()
        self.assertEqual("ok", outcome)
        self.assertFalse(signed_by("other", data, offer["signature"]))
        # The signature is bound to the version: the same file under another number does not verify.
        self.assertFalse(signed_by("test", data, offer["signature"], "2.0.3"))
        self.assertEqual([(0, 200, len(data), len(data), True)],
                         [(entry["skip"], entry["status"], entry["length"], entry["sent"], entry["complete"])
                          for entry in self.provider.downloads(settled=10)])

    def test_signature_checks_by_hand_with_openssl_and_the_release_tool(self):
        """The forms the README gives: the signed bytes through openssl dgst, and the release tool."""
        offer = self.offer()
        _, data, _ = Updater(self.provider).update()
        folder = tempfile.mkdtemp(prefix="tokora_release_")
        self.addCleanup(shutil.rmtree, folder)
        package, signature = os.path.join(folder, "package.deb"), os.path.join(folder, "package.sig")
        with open(package, "wb") as out:
            out.write(data)
        with open(signature, "wb") as out:
            out.write(base64.b64decode(offer["signature"]))
        public = os.path.join(KEYS, "release-test-public.pem")
        command = ("(printf 'Tokora-release\\000%s\\000' \"$1\"; cat \"$2\") | "
                   "openssl dgst -sha256 -verify \"$3\" -signature \"$4\"")
        checked = subprocess.run(["/bin/sh", "-c", command, "sh", offer["version"], package, public, signature],
                                 capture_output=True, text=True)
        self.assertEqual((0, "Verified OK"), (checked.returncode, checked.stdout.strip()), checked.stderr)
        tool = os.path.join(KEYS, "release_signature.py")
        for version, expected in ((offer["version"], 0), ("2.0.3", 1)):
            verified = subprocess.run(["/usr/bin/python3", "-B", tool, "verify", public, version, package,
                                       offer["signature"]], capture_output=True, text=True)
            self.assertEqual(expected, verified.returncode, verified.stdout + verified.stderr)
        signed = subprocess.run(["/usr/bin/python3", "-B", tool, "sign", os.path.join(KEYS, "release-test-key.pem"),
                                 offer["version"], package], capture_output=True, text=True, check=True)
        self.assertEqual(offer["signature"], signed.stdout.strip())  # PKCS#1 v1.5 signatures are deterministic

    def test_given_file_is_served_and_signed_as_given(self):
        data = os.urandom(3000)
        self.provider.set_version("3.0", content_base64=base64.b64encode(data).decode("ascii"), fileName="novo.pkg")
        outcome, received, details = Updater(self.provider).update()
        self.assertEqual(("ok", data, "novo.pkg"), (outcome, received, details["offer"]["fileName"]))
        self.assertTrue(signed_by("test", data, details["offer"]["signature"], "3.0"))

    def test_each_fault_fails_its_own_check(self):
        cases = [
            # name, fault, the updater's outcome, the first transfer ended cleanly, downloads (skip, sent, complete)
            ("none", {"fault": None}, "ok", True, [(0, SIZE, True)]),
            ("tampered", {"fault": "tampered"}, "md5", True, [(0, SIZE, True)]),
            ("truncated", {"fault": "truncated", "after": SIZE - 1}, "size", True, [(0, SIZE - 1, True)]),
            ("truncated_half", {"fault": "truncated"}, "size", True, [(0, SIZE // 2, True)]),
            ("other_key", {"fault": "other_key"}, "signature", True, [(0, SIZE, True)]),
            ("other_version", {"fault": "other_version"}, "signature", True, [(0, SIZE, True)]),
            ("no_signature", {"fault": "no_signature"}, "no signature", True, [(0, SIZE, True)]),
            ("cut", {"fault": "cut", "after": 100000}, "ok", False,
             [(0, 100000, False), (100000, SIZE - 100000, True)]),
            ("cut_half", {"fault": "cut"}, "ok", False, [(0, SIZE // 2, False), (SIZE // 2, SIZE // 2, True)]),
            ("slow", {"fault": "slow", "chunk": 64 * 1024, "interval": 0.05}, "ok", True, [(0, SIZE, True)]),
        ]
        for name, fault, outcome, first_clean, downloads in cases:
            with self.subTest(name):
                self.provider.reset()
                offer = self.offer()
                self.set_fault(**fault)
                started = time.monotonic()
                result, data, details = Updater(self.provider).update()
                self.assertEqual((outcome, first_clean), (result, details["first_clean"]))
                self.assertEqual(downloads, [(entry["skip"], entry["sent"], entry["complete"])
                                             for entry in self.provider.downloads(settled=10)])
                # The announcement always describes the true file.
                self.assertEqual((SIZE, offer["hash"]), (details["offer"]["size"], details["offer"]["hash"]))
                if name == "tampered":
                    self.assertEqual(SIZE, len(data))
                    self.assertFalse(signed_by("test", data, details["offer"]["signature"]))
                if name.startswith("truncated"):
                    self.assertEqual("close", details["connection"])
                if name == "other_key":
                    self.assertTrue(signed_by("other", data, details["offer"]["signature"]))
                if name == "other_version":
                    # The release key's signature of the same file, made for the version given.
                    self.assertTrue(signed_by("test", data, details["offer"]["signature"], "2.0.3"))
                if name == "slow":
                    self.assertGreaterEqual(time.monotonic() - started, 3 * 0.05)

    def test_cut_stays_in_force_for_a_download_that_starts_over(self):
        offer = self.offer()
        self.set_fault(fault="cut", after=5000)
        updater = Updater(self.provider)
        for skip, expected in ((0, 5000), (0, 5000), (4000, 1000)):
            data, clean, _ = updater.download(offer, skip)
            self.assertEqual((expected, False), (len(data), clean))
        data, clean, _ = updater.download(offer, 6000)
        self.assertEqual((SIZE - 6000, True), (len(data), clean))

    def test_slow_download_left_by_its_client_ends_on_the_server(self):
        self.offer()
        self.set_fault(fault="slow", chunk=4096, interval=0.05)
        updater = Updater(self.provider)
        offer = updater.check()
        body = {"skip": 0, "hash": offer["hash"], "dna": DNA, "System": "macOS"}
        response = updater.open(VERSION_DOWNLOAD, body)
        self.assertEqual(4096, len(response.read(4096)))
        response.close()  # the window closed
        entry = self.provider.downloads(settled=10)[0]
        self.assertFalse(entry["complete"])
        self.assertLess(entry["sent"], SIZE)
        self.assertEqual(200, updater.post(AUTHORIZE, {"dna": DNA})[1]["status"])  # still serving

    def test_held_download_sends_its_part_and_ends_when_its_client_closes(self):
        self.offer()
        self.set_fault(fault="held", after=8192)
        updater = Updater(self.provider)
        offer = updater.check()
        body = {"skip": 0, "hash": offer["hash"], "dna": DNA, "System": "macOS"}
        response = updater.open(VERSION_DOWNLOAD, body)
        self.assertEqual(8192, len(response.read(8192)))
        # The rest is held: the server is still sending while the client waits.
        self.assertIsNone(self.provider.downloads()[0]["complete"])
        response.close()  # the window closed
        entry = self.provider.downloads(settled=10)[0]
        self.assertEqual((8192, False), (entry["sent"], entry["complete"]))
        self.assertEqual(200, updater.post(AUTHORIZE, {"dna": DNA})[1]["status"])  # still serving

    def test_refused_downloads_are_noted(self):
        offer = self.offer()
        updater = Updater(self.provider)
        cases = [("other hash", {"hash": "AAAA"}, 404), ("skip past the end", {"skip": SIZE + 1}, 416),
                 ("skip not a number", {"skip": "10"}, 416)]
        for name, change, status in cases:
            with self.subTest(name):
                body = dict({"skip": 0, "hash": offer["hash"], "dna": DNA, "System": "macOS"}, **change)
                with self.assertRaises(urllib.error.HTTPError) as raised:
                    updater.open(VERSION_DOWNLOAD, body)
                self.assertEqual(status, raised.exception.code)
        updater.token = "F" * 64
        with self.assertRaises(urllib.error.HTTPError) as raised:
            updater.download(offer, 0)
        self.assertEqual(401, raised.exception.code)
        self.assertEqual([(0, 404), (SIZE + 1, 416), ("10", 416), (0, 401)],
                         [(entry["skip"], entry["status"]) for entry in self.provider.downloads(settled=10)])

    def test_bad_fault_requests_are_refused(self):
        self.offer()
        for request in ({"fault": "odd"}, {"fault": "tampered", "after": 3}, {"fault": "cut", "after": -1},
                     {"fault": "slow", "chunk": 0}, {"fault": "slow", "interval": "fast"}, {"fault": None, "after": 1},
                     {"fault": "other_version", "version": "2.x"}, {"fault": "other_version", "version": 3}):
            with self.subTest(request=request):
                with self.assertRaises(control.ControlError) as raised:
                    self.provider.post("/version/fault", request)
                self.assertEqual(400, raised.exception.status)
        self.assertIsNone(self.provider.get("/version")["fault"])

    def test_reset_ends_the_fault_and_forgets_downloads(self):
        self.offer()
        self.assertEqual({"fault": "cut", "after": SIZE // 2}, self.set_fault(fault="cut"))
        Updater(self.provider).update()
        self.provider.reset()
        self.assertIsNone(self.provider.get("/version"))
        self.assertEqual([], self.provider.downloads())
        self.assertIsNone(self.offer()["fault"])


if __name__ == "__main__":
    unittest.main()
