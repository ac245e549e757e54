"""Tests of the stand-in provider: one server for the whole file, reset before every test."""

import base64
import hashlib
import http.client
import os
import ssl
import stat
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding  # noqa: E402

import control  # noqa: E402
import wire  # noqa: E402

BASE = "/Service/Microservice/"
AUTHORIZE = BASE + "Authentication/api/authorization/desktopauth"
DEVICE_CODE = BASE + "DesktopOAuth/api/desktop/oauth/devicecode"
TOKEN = BASE + "DesktopOAuth/api/desktop/oauth/token"
CERTIFICATES = BASE + "Certificate/api/certificate/list"
DEVICES = BASE + "Device/api/mobile/list"
VERSION_CHECK = BASE + "Release/api/version/check"
VERSION_DOWNLOAD = BASE + "Release/api/version/download"
SIGNATURE = BASE + "HSM/api/hsm/oauth/signature"

DNA = "0A1B2C3D4E5F60718293A4B5C6D7E8F9"
SHA256_DIGEST_INFO = bytes.fromhex("3031300d060960864801650304020105000420")
HSM_5008 = "5008 - Ocorreu um erro ao executar o encrypt no HSM."
WAIT = 20  # seconds: generous upper bound for anything that waits


def pkcs1_block(message, key_bytes):
    """EMSA-PKCS1-v1_5 over SHA-256 of message, as the client pads it."""
    digest_info = SHA256_DIGEST_INFO + hashlib.sha256(message).digest()
    return b"\x00\x01" + b"\xff" * (key_bytes - len(digest_info) - 3) + b"\x00" + digest_info


class StandinTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.provider = control.StandinProvider()

    @classmethod
    def tearDownClass(cls):
        cls.provider.close()

    def setUp(self):
        self.provider.reset()

    # ---- helpers ----

    def request(self, method, path, body=None, headers=None, **options):
        status, reply = self.provider.call(method, path, body, headers, **options)
        self.assertEqual(200, status, reply)
        return control.envelope(reply)

    def authorize(self, dna=DNA):
        answer = self.request("POST", AUTHORIZE, {"dna": dna})
        self.assertEqual(200, answer["status"])
        return answer["content"]

    def device_code(self, user):
        answer = self.request("POST", DEVICE_CODE, {"applicationName": "Not Defined", "dna": DNA,
                                                    "serialNumber": user["serial"]})
        self.assertEqual(200, answer["status"], answer)
        return answer["content"]

    def poll(self, code):
        return self.request("POST", TOKEN, {"code": code})

    def access_token(self, user):
        code = self.device_code(user)["code"]
        self.provider.approve(code)
        content = self.poll(code)["content"]
        self.assertEqual(3, content["status"])
        return content["accessToken"]

    def sign(self, token, serial, blocks, ids=None):
        hashes_ = [{"id": (ids or {}).get(i, "%032X" % i), "alias": "Teste",
                    "hash": base64.b64encode(block).decode("ascii")} for i, block in enumerate(blocks)]
        headers = {"Authorization": "Bearer " + token} if token is not None else {}
        return self.request("POST", SIGNATURE, {"certificate_alias": serial, "hashes": hashes_}, headers)

    def user(self, name):
        return self.provider.user(name)

    # ---- start and TLS ----

    def test_ready_line_and_files(self):
        ready = self.provider.ready
        self.assertEqual("localhost:%d" % ready["port"], ready["service_domain"])
        self.assertTrue(ready["control"].startswith("http://127.0.0.1:"))
        for name in os.listdir(ready["workdir"]):
            mode = stat.S_IMODE(os.stat(os.path.join(ready["workdir"], name)).st_mode)
            self.assertEqual(0o700 if os.path.isdir(os.path.join(ready["workdir"], name)) else 0o600, mode, name)

    def test_tls_names_verify_with_the_run_ca(self):
        for host in ("psccorvane.localhost", "psccorvane-homologacao.localhost", "psccorvane-desenv.localhost",
                     "atualizador.localhost", "localhost", "127.0.0.1"):
            with self.subTest(host=host):
                self.assertEqual(200, self.request("POST", AUTHORIZE, {"dna": DNA}, host=host)["status"])
        with self.assertRaises(ssl.SSLCertVerificationError):
            self.provider.call("POST", AUTHORIZE, {"dna": DNA}, host="other.localhost")
        strange = control._LoopbackHTTPS("psccorvane.localhost", self.provider.port, timeout=WAIT,
                                         context=ssl.create_default_context())
        with self.assertRaises(ssl.SSLCertVerificationError):
            strange.request("GET", "/")
        strange.close()

    def test_replies_follow_the_client_json_rules(self):
        status, reply = self.provider.call("GET", CERTIFICATES + "?dna=" + DNA, headers={"Auth": self.authorize()})
        text = reply.decode("utf-8")
        self.assertTrue(text.startswith('{"status":200,"content":[{"content":"-----BEGIN CERTIFICATE-----\n'))
        self.assertNotIn("\\", text)
        self.assertNotIn(": ", text)
        cases = [({"a": 1, "b": None, "c": True}, '{"a":1,"b":null,"c":true}'),
                 ([{"x": "y\nz"}], '[{"x":"y\nz"}]'), ("ação", '"ação"'), (59.9, "59.9")]
        for value, expected in cases:
            self.assertEqual(expected, wire.encode(value))
        for bad in ('say "hi"', "back\\slash"):
            with self.assertRaises(ValueError):
                wire.encode(bad)

    # ---- authorisation and lists ----

    def test_authorization_gives_distinct_random_tokens(self):
        first, second = self.authorize(), self.authorize()
        self.assertNotEqual(first, second)
        self.assertRegex(first, "^[0-9A-F]{64}$")
        for body in ({}, {"dna": ""}, {"other": "x"}):
            answer = self.request("POST", AUTHORIZE, body)
            self.assertEqual(400, answer["status"])
            self.assertTrue(answer["message"])

    def test_lists_need_the_authorization_token_of_the_same_identity(self):
        token = self.authorize()
        for path in (CERTIFICATES, DEVICES):
            with self.subTest(path=path):
                for headers, dna in (({}, DNA), ({"Auth": "F" * 64}, DNA), ({"Auth": token}, "FFFF")):
                    answer = self.request("GET", path + "?dna=" + dna, headers=headers)
                    self.assertEqual(401, answer["status"])
                    self.assertEqual("Token de autorização inválido ou ausente.", answer["message"])
                self.assertEqual(200, self.request("GET", path + "?dna=" + DNA, headers={"Auth": token})["status"])

    def test_certificate_list_holds_the_chain_with_its_roles(self):
        rows = self.request("GET", CERTIFICATES + "?dna=" + DNA, headers={"Auth": self.authorize()})["content"]
        self.assertEqual([1, 2, 4, 4], [row["certificateAuthorityId"] for row in rows])
        pki = self.provider.get("/pki")
        self.assertEqual([pki["root_pem"], pki["ca_pem"]], [row["content"] for row in rows[:2]])
        root, ca, *ends = [x509.load_pem_x509_certificate(row["content"].encode("ascii")) for row in rows]
        self.assertEqual(root.subject, root.issuer)
        self.assertEqual(root.subject, ca.issuer)
        root.public_key().verify(ca.signature, ca.tbs_certificate_bytes, padding.PKCS1v15(),
                                 ca.signature_hash_algorithm)
        users = self.provider.users()
        self.assertEqual([2048, 4096], [user["bits"] for user in users])
        for certificate, user in zip(ends, users):
            self.assertEqual(ca.subject, certificate.issuer)
            self.assertEqual(user["bits"], certificate.public_key().key_size)
            serial = "%X" % certificate.serial_number
            self.assertEqual(user["serial"], serial if len(serial) % 2 == 0 else "0" + serial)
            self.assertEqual(user["certificate_pem"], self.provider.certificate_pem(user["name"]))

    def test_device_list_and_its_setting(self):
        token = self.authorize()
        rows = self.request("GET", DEVICES + "?dna=" + DNA, headers={"Auth": token})["content"]
        self.assertEqual(["imei", "name", "associationDate", "nickname"], list(rows[0]))
        devices = [{"imei": "1", "name": "A", "associationDate": "2024-01-01T00:00:00", "nickname": "a"},
                   {"imei": "2", "name": "B", "associationDate": "2024-01-02T00:00:00", "nickname": "b"}]
        self.provider.configure(devices=devices)
        self.assertEqual(devices, self.request("GET", DEVICES + "?dna=" + DNA, headers={"Auth": token})["content"])

    # ---- device code and phone ----

    def test_phone_answers_give_the_poll_statuses(self):
        user = self.user("rsa2048")
        cases = [("approve", None, 3), ("reject", None, 2), ("expire", None, 1), ("disable", None, 4),
                 ("status", 7, 7)]
        for action, status, expected in cases:
            with self.subTest(action=action):
                content = self.device_code(user)
                self.assertRegex(content["code"], "^[0-9A-F]{32}$")
                self.assertEqual(120, content["expiresIn"])
                self.assertEqual(1, content["pollingInterval"])
                self.assertEqual({"status": 0}, self.poll(content["code"])["content"])
                self.provider.answer(action, status=status)
                answer = self.poll(content["code"])["content"]
                self.assertEqual(expected, answer["status"])
                self.assertEqual(expected == 3, "accessToken" in answer)
                # The code keeps its answer and cannot be answered again.
                self.assertEqual(answer, self.poll(content["code"])["content"])
                with self.assertRaises(control.ControlError):
                    self.provider.answer("approve", content["code"])

    def test_approval_carries_token_and_lifetime(self):
        self.provider.configure(token_ttl=59.9, access_token_bytes=200)
        code = self.device_code(self.user("rsa4096"))["code"]
        self.provider.approve(code)
        content = self.poll(code)["content"]
        self.assertEqual(59.9, content["expiresInSeconds"])
        self.assertEqual(59, content["expiresIn"])
        self.assertRegex(content["accessToken"], "^[0-9A-F]{400}$")

    def test_phone_answers_the_newest_pending_code_and_waits_for_one(self):
        user = self.user("rsa2048")
        older, newer = self.device_code(user)["code"], self.device_code(user)["code"]
        self.assertEqual(newer, self.provider.reject()["code"])
        self.assertEqual(older, self.provider.approve()["code"])
        with self.assertRaises(control.ControlError) as raised:
            self.provider.approve()
        self.assertEqual(404, raised.exception.status)
        started = time.monotonic()
        with self.assertRaises(control.ControlError):
            self.provider.approve(wait=0.3)
        self.assertGreaterEqual(time.monotonic() - started, 0.3)

    def test_code_expires_by_itself_and_auto_approval(self):
        user = self.user("rsa2048")
        self.provider.configure(code_ttl=0.2)
        code = self.device_code(user)["code"]
        time.sleep(0.3)
        self.assertEqual(1, self.poll(code)["content"]["status"])

        self.provider.configure(code_ttl=120, auto_approve=0.1)
        code = self.device_code(user)["code"]
        deadline = time.monotonic() + WAIT
        while self.poll(code)["content"]["status"] == 0 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(3, self.poll(code)["content"]["status"])

    def test_device_code_and_poll_refusals(self):
        bodies = [({"applicationName": "x", "dna": DNA, "serialNumber": "ABCDEF"}, 404, "certificate_not_found"),
                  ({"applicationName": "x", "serialNumber": self.user("rsa2048")["serial"]}, 400, "invalid_request")]
        for body, status, error in bodies:
            answer = self.request("POST", DEVICE_CODE, body)
            self.assertEqual((status, error), (answer["status"], answer["error"]))
        self.assertEqual(404, self.poll("0" * 32)["status"])

    # ---- signature ----

    def test_signature_of_pkcs1_blocks_verifies_with_the_public_key(self):
        for name in ("rsa2048", "rsa4096"):
            with self.subTest(user=name):
                user = self.user(name)
                public_key = serialization.load_pem_public_key(self.provider.public_key_pem(name).encode("ascii"))
                messages = [b"first document", b"second document"]
                blocks = [pkcs1_block(message, user["bits"] // 8) for message in messages]
                ids = {0: "9F86D081884C7D659A2FEAA0C55AD015", 1: "A3C5E9F1A3C5E9F1A3C5E9F1A3C5E9F1"}
                answer = self.sign(self.access_token(user), user["serial"], blocks, ids)
                self.assertEqual(200, answer["status"])
                signatures = answer["content"]["signatures"]
                self.assertEqual([ids[0], ids[1]], [item["id"] for item in signatures])
                for message, item in zip(messages, signatures):
                    raw = base64.b64decode(item["raw_signature"])
                    self.assertEqual(user["bits"] // 8, len(raw))
                    public_key.verify(raw, message, padding.PKCS1v15(), hashes.SHA256())

    def test_signature_refusals(self):
        user, other = self.user("rsa2048"), self.user("rsa4096")
        token = self.access_token(user)
        block = pkcs1_block(b"x", 256)
        cases = [(None, user["serial"], [block], 401), ("F" * 64, user["serial"], [block], 401),
                 (self.authorize(), user["serial"], [block], 401), (token, other["serial"], [block], 403),
                 (token, "ABCDEF", [block], 404), (token, user["serial"], [block[1:]], 500),
                 (token, user["serial"], [b"\xff" * 256], 500)]
        for bearer, serial, blocks, status in cases:
            with self.subTest(status=status, serial=serial):
                answer = self.sign(bearer, serial, blocks)
                self.assertEqual(status, answer["status"])
                self.assertIsNone(answer["content"])
                if status == 500:
                    self.assertEqual(HSM_5008, answer["message"])
        self.provider.expire_tokens("access")
        self.assertEqual(401, self.sign(token, user["serial"], [block])["status"])

    def test_access_token_expires_after_its_lifetime(self):
        user = self.user("rsa2048")
        self.provider.configure(token_ttl=0.3)
        token = self.access_token(user)
        block = pkcs1_block(b"x", 256)
        time.sleep(0.4)
        answer = self.sign(token, user["serial"], [block])
        self.assertEqual((401, "Token de acesso inválido ou expirado."), (answer["status"], answer["message"]))

    def test_control_issues_tokens_the_services_accept(self):
        user = self.user("rsa2048")
        answer = self.sign(self.provider.issue_token("access", user="rsa2048"), user["serial"], [pkcs1_block(b"x", 256)])
        self.assertEqual(200, answer["status"], answer)
        token = self.provider.issue_token("authorization", dna=DNA)
        answer = self.request("GET", DEVICES + "?dna=" + DNA, None, {"Auth": token})
        self.assertEqual(200, answer["status"], answer)
        for members in ({"kind": "access", "user": "nobody"}, {"kind": "authorization"}, {"kind": "other"}):
            with self.assertRaises(control.ControlError, msg=str(members)):
                self.provider.post("/tokens/issue", members)

    def test_signature_faults(self):
        user = self.user("rsa2048")
        token = self.access_token(user)
        blocks = [pkcs1_block(b"a", 256), pkcs1_block(b"b", 256)]
        cases = {
            "short": lambda s: len(base64.b64decode(s[0]["raw_signature"])) == 255 and len(s) == 2,
            "long": lambda s: len(base64.b64decode(s[0]["raw_signature"])) == 257,
            "missing_id": lambda s: "id" not in s[0] and "id" in s[1],
            "unknown_id": lambda s: s[0]["id"] == "0" * 32,
            "duplicate_id": lambda s: len(s) == 3 and s[0] == s[1],
            "omit": lambda s: [item["id"] for item in s] == ["%032X" % 1],
            "bad_base64": lambda s: s[0]["raw_signature"] == "!!not-base64!!",
        }
        for kind, check in cases.items():
            with self.subTest(kind=kind):
                self.provider.push_fault("signature", signature=kind)
                self.assertTrue(check(self.sign(token, user["serial"], blocks)["content"]["signatures"]))
        self.assertEqual(2, len(self.sign(token, user["serial"], blocks)["content"]["signatures"]))

    def test_answer_faults_for_the_client_bounds(self):
        user = self.user("rsa2048")
        # Answers of any size, the authorisation token of a given size.
        self.provider.push_fault("authorize", oversize=100000)
        answer = self.request("POST", AUTHORIZE, {"dna": DNA})
        self.assertEqual((200, 100000), (answer["status"], len(answer["padding"])))
        self.provider.push_fault("authorize", token_bytes=20000)
        token = self.request("POST", AUTHORIZE, {"dna": DNA})["content"]
        self.assertRegex(token, "^[0-9A-F]{40000}$")
        self.assertEqual(200, self.request("GET", DEVICES + "?dna=" + DNA, headers={"Auth": token})["status"])
        # The device code's polling interval as any value.
        for interval in (-1, 0, 10 ** 12, "x"):
            with self.subTest(interval=interval):
                self.provider.push_fault("devicecode", polling_interval=interval)
                self.assertEqual(interval, self.device_code(user)["pollingInterval"])
        # Its announced lifetime as any value, while the code lives as configured.
        self.provider.configure(code_ttl=0.3)
        for announced in (2, "x", None):
            with self.subTest(expires_in=announced):
                self.provider.push_fault("devicecode", expires_in=announced)
                self.assertEqual(announced, self.device_code(user)["expiresIn"])
        self.provider.push_fault("devicecode", expires_in=3600)
        code = self.device_code(user)["code"]
        time.sleep(0.4)
        self.assertEqual(1, self.poll(code)["content"]["status"])
        self.provider.configure(code_ttl=120)
        # An approval at the first poll with the lifetime sent as given and a token of the size asked,
        # which the signature service takes.
        for lifetime in (1e30, -5, 0, "abc", None):
            with self.subTest(lifetime=lifetime):
                code = self.device_code(user)["code"]
                self.provider.push_fault("token", approve=True, lifetime=lifetime, token_bytes=100)
                content = self.poll(code)["content"]
                self.assertEqual((3, lifetime), (content["status"], content["expiresInSeconds"]))
                self.assertRegex(content["accessToken"], "^[0-9A-F]{200}$")
                answer = self.sign(content["accessToken"], user["serial"], [pkcs1_block(b"x", 256)])
                self.assertEqual(200, answer["status"])
        # A pending code stays pending without "approve"; the lifetime applies to approvals only.
        code = self.device_code(user)["code"]
        self.provider.push_fault("token", lifetime=7)
        self.assertEqual({"status": 0}, self.poll(code)["content"])

    def test_certificate_roles_fault_labels_any_certificate(self):
        token = self.authorize()
        self.provider.push_fault("certificates", roles={"rsa2048": 1, "ca": 4})
        rows = self.request("GET", CERTIFICATES + "?dna=" + DNA, headers={"Auth": token})["content"]
        self.assertEqual([1, 4, 1, 4], [row["certificateAuthorityId"] for row in rows])
        self.assertEqual(self.provider.certificate_pem("rsa2048"), rows[2]["content"])
        rows = self.request("GET", CERTIFICATES + "?dna=" + DNA, headers={"Auth": token})["content"]
        self.assertEqual([1, 2, 4, 4], [row["certificateAuthorityId"] for row in rows])
        for fault in ({"roles": {"rsa2048": "1"}}, {"oversize": 0}, {"token_bytes": True}, {"lifetime": [1]}):
            with self.assertRaises(control.ControlError, msg=str(fault)):
                self.provider.push_fault("certificates", fault)

    # ---- version ----

    def test_version_check_and_download(self):
        token = self.authorize()
        check = VERSION_CHECK + "?operatingSystem=1&version=2.0.4"
        answer = self.request("GET", check, headers={"Auth": token})
        self.assertEqual((204, None), (answer["status"], answer["content"]))
        self.assertEqual(401, self.request("GET", check)["status"])

        data = os.urandom(5000)
        self.provider.set_version("2.1.0", content_base64=base64.b64encode(data).decode("ascii"))
        offer = self.request("GET", check, headers={"Auth": token})["content"]
        self.assertEqual(hashlib.md5(data).digest(), base64.b64decode(offer["hash"]))
        self.assertEqual((5000, "2.1.0"), (offer["size"], offer["version"]))
        self.assertEqual(204, self.request("GET", VERSION_CHECK + "?operatingSystem=1&version=2.1.0",
                                           headers={"Auth": token})["status"])

        def download(skip, hash_=offer["hash"], auth=token):
            body = {"skip": skip, "hash": hash_, "dna": DNA, "System": "Linux"}
            return self.provider.call("POST", VERSION_DOWNLOAD, body, {"Auth": auth})

        self.assertEqual((200, data), download(0))
        self.assertEqual((200, data[1234:]), download(1234))
        self.assertEqual((200, b""), download(5000))
        self.assertEqual(416, download(5001)[0])
        self.assertEqual(404, download(0, hash_="AAAA")[0])
        self.assertEqual(401, download(0, auth="F" * 64)[0])

    # ---- faults and the request log ----

    def test_faults_are_consumed_in_order(self):
        token = self.authorize()
        faults = [{"http_status": 503}, {"envelope": {"status": 500, "message": HSM_5008}}, {"malformed": True},
                  {"truncated": True}, {"body": '{"status":200}'}]
        self.provider.post("/faults", {"endpoint": "devices", "faults": faults})
        self.provider.push_fault("certificates", http_status=500)  # another endpoint's queue stays apart
        replies = [self.provider.call("GET", DEVICES + "?dna=" + DNA, headers={"Auth": token}) for _ in range(6)]
        self.assertEqual(503, replies[0][0])
        self.assertEqual(HSM_5008, control.envelope(replies[1][1])["message"])
        self.assertTrue(replies[2][1].startswith(b"<html>"))
        self.assertEqual(replies[5][1][:len(replies[3][1])], replies[3][1])
        self.assertLess(len(replies[3][1]), len(replies[5][1]))
        self.assertEqual(b'{"status":200}', replies[4][1])
        self.assertEqual(200, control.envelope(replies[5][1])["status"])
        self.assertEqual({"devices": [], "certificates": [{"http_status": 500}]},
                         {name: queue for name, queue in self.provider.get("/faults").items()
                          if name in ("devices", "certificates")})

    def test_delay_and_close_faults(self):
        self.provider.push_fault("authorize", delay=0.3)
        started = time.monotonic()
        self.authorize()
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        self.provider.push_fault("authorize", close=True)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.provider.call("POST", AUTHORIZE, {"dna": DNA})
        self.authorize()

    def test_service_down_refuses_connections_until_it_is_up(self):
        code = self.device_code(self.user("rsa2048"))["code"]
        self.assertEqual({"down": True}, self.provider.set_service_down())
        self.assertTrue(self.provider.get("/state")["service_down"])
        with self.assertRaises(ConnectionRefusedError):
            self.provider.call("POST", TOKEN, {"code": code})
        self.assertEqual({"down": True}, self.provider.set_service_down())
        # Up on the same port, with what it knew.
        self.assertEqual({"down": False}, self.provider.set_service_down(False))
        self.assertEqual(0, self.poll(code)["content"]["status"])
        self.provider.set_service_down()
        self.provider.reset()
        self.assertFalse(self.provider.get("/state")["service_down"])
        self.authorize()
        with self.assertRaises(control.ControlError) as raised:
            self.provider.post("/service", {"down": "yes"})
        self.assertEqual(400, raised.exception.status)

    def test_bad_faults_and_paths_are_refused(self):
        for body in ({"endpoint": "nope", "fault": {"delay": 1}}, {"endpoint": "devices", "fault": {"what": 1}},
                     {"endpoint": "signature", "fault": {"signature": "odd"}}, {"endpoint": "devices"},
                     {"endpoint": "devices", "fault": {"envelope": {"message": 'a "quoted" text'}}}):
            with self.assertRaises(control.ControlError) as raised:
                self.provider.post("/faults", body)
            self.assertEqual(400, raised.exception.status)
        self.assertEqual(404, self.provider.call("GET", BASE + "Nothing")[0])
        self.assertEqual(405, self.provider.call("GET", AUTHORIZE)[0])

    def test_request_log_masks_tokens(self):
        token = self.authorize()
        self.provider.push_fault("certificates", http_status=502)
        self.provider.call("GET", CERTIFICATES + "?dna=" + DNA, headers={"Auth": token})
        self.provider.call("POST", SIGNATURE, {"certificate_alias": "AB", "hashes": []},
                           {"Authorization": "Bearer " + token})
        log = self.provider.requests()
        self.assertEqual(["authorize", "certificates", "signature"], [entry["endpoint"] for entry in log])
        self.assertEqual({"dna": DNA}, log[0]["body"])
        self.assertEqual({"dna": DNA}, log[1]["query"])
        self.assertEqual("psccorvane.localhost:%d" % self.provider.port, log[1]["host"])
        self.assertEqual("***", log[1]["headers"]["Auth"])
        self.assertEqual({"kind": "authorization", "number": 1, "valid": True}, log[1]["token"])
        self.assertEqual(({"http_status": 502}, 502), (log[1]["fault"], log[1]["reply_status"]))
        self.assertEqual("Bearer ***", log[2]["headers"]["Authorization"])
        self.assertEqual(401, log[2]["reply_status"])
        self.assertNotIn(token, str(log))
        self.assertEqual(["signature"], [entry["endpoint"] for entry in self.provider.requests("signature")])
        self.provider.post("/requests/clear")
        self.assertEqual([], self.provider.requests())

    def test_reset_forgets_codes_tokens_and_faults(self):
        token = self.authorize()
        self.device_code(self.user("rsa2048"))
        self.provider.push_fault("devices", http_status=500)
        self.provider.set_version("9.0")
        self.provider.reset()
        state = self.provider.get("/state")
        self.assertEqual(([], [], None, 0), (state["codes"], state["faults"]["devices"], state["version"],
                                             state["requests"]))
        self.assertEqual(401, self.request("GET", DEVICES + "?dna=" + DNA, headers={"Auth": token})["status"])


if __name__ == "__main__":
    unittest.main()
