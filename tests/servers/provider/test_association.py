"""Association of computers by the phone's QR scan, the refusal of computers not associated,
the identities each endpoint received, and the device list's texts."""

import json
import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import control  # noqa: E402

BASE = "/Service/Microservice/"
AUTHORIZE = BASE + "Authentication/api/authorization/desktopauth"
DEVICE_CODE = BASE + "DesktopOAuth/api/desktop/oauth/devicecode"
CERTIFICATES = BASE + "Certificate/api/certificate/list"
DEVICES = BASE + "Device/api/mobile/list"
VERSION_CHECK = BASE + "Release/api/version/check?operatingSystem=1&version=2.0.4"
VERSION_DOWNLOAD = BASE + "Release/api/version/download"

DNA = "A1" * 32
OTHER_DNA = "B2" * 32
NOT_ASSOCIATED = ("Computador não associado. Associe este computador à sua conta pelo aplicativo no seu "
                  "dispositivo móvel.")


def qr_text(dna=DNA, hostname="mac-da-ana", user="ana"):
    """The QR text as the desktop application writes it: no blanks, members in this order."""
    return json.dumps({"dna": dna, "hostname": hostname, "user": user}, separators=(",", ":"))


class AssociationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.provider = control.StandinProvider("--require-association")

    @classmethod
    def tearDownClass(cls):
        cls.provider.close()

    def setUp(self):
        self.provider.reset()

    def call(self, method, path, body=None, headers=None):
        """(HTTP status, envelope or raw bytes) of one provider request."""
        status, reply = self.provider.call(method, path, body, headers)
        try:
            return status, control.envelope(reply)
        except ValueError:
            return status, reply

    def scan(self, text, device=None):
        return self.provider.scan_qr(text, device)

    def authorize(self, dna=DNA):
        status, answer = self.call("POST", AUTHORIZE, {"dna": dna})
        self.assertEqual((200, 200), (status, answer["status"]), answer)
        return answer["content"]

    # ---- scanning ----

    def test_scan_records_the_identity_with_date_and_phone(self):
        record = self.scan(qr_text())
        self.assertEqual((DNA, "mac-da-ana", "ana", 1), (record["dna"], record["hostname"], record["user"],
                                                         record["scans"]))
        self.assertEqual(["dna", "hostname", "user"], record["members"])
        self.assertEqual(qr_text(), record["qr"])
        self.assertRegex(record["associationDate"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
        first_device = self.provider.get("/devices")["devices"][0]
        self.assertEqual({name: first_device[name] for name in ("imei", "name", "nickname")}, record["device"])
        phone = {"imei": "490154203237518", "name": "iPhone da Ana", "nickname": "pessoal"}
        again = self.scan(qr_text(), device=phone)
        self.assertEqual((2, phone), (again["scans"], again["device"]))
        self.assertEqual([again], self.provider.get("/associations"))

    def test_malformed_qr_texts_are_refused(self):
        cases = [
            ("not JSON", "dna=%s" % DNA, "not JSON"),
            ("cut short", qr_text()[:-5], "not JSON"),
            ("an array", json.dumps([DNA, "mac", "ana"]), "not a JSON object"),
            ("no dna", json.dumps({"hostname": "mac", "user": "ana"}), "'dna'"),
            ("no hostname", json.dumps({"dna": DNA, "user": "ana"}), "'hostname'"),
            ("user not a text", json.dumps({"dna": DNA, "hostname": "mac", "user": 7}), "'user'"),
            ("dna in lower case", qr_text(dna=DNA.lower()), "64 upper-case hex"),
            ("dna too short", qr_text(dna=DNA[:-2]), "64 upper-case hex"),
            ("dna not hex", qr_text(dna="G" * 64), "64 upper-case hex"),
            ("no text given", None, "'qr'"),
        ]
        for name, text, reason in cases:
            with self.subTest(name):
                with self.assertRaises(control.ControlError) as raised:
                    self.scan(text)
                self.assertEqual(400, raised.exception.status)
                self.assertIn(reason, str(raised.exception))
        self.assertEqual([], self.provider.get("/associations"))

    def test_scan_keeps_what_the_text_holds(self):
        text = json.dumps({"user": "zé", "dna": DNA, "hostname": "Mac de José", "extra": 1})
        record = self.scan(text)
        self.assertEqual(["user", "dna", "hostname", "extra"], record["members"])
        self.assertEqual(("zé", "Mac de José"), (record["user"], record["hostname"]))

    # ---- refusal of computers not associated ----

    def test_every_request_naming_a_computer_needs_its_association(self):
        serial = self.provider.user("rsa2048")["serial"]
        self.provider.set_version("2.1.0", size=10)
        offer_hash = self.provider.get("/version")["hash"]
        requests = [
            # endpoint, method, path, body, uses the authorisation token, HTTP status of the refusal
            ("authorize", "POST", AUTHORIZE, lambda dna: {"dna": dna}, False, 200),
            ("devicecode", "POST", DEVICE_CODE,
             lambda dna: {"applicationName": "Not Defined", "dna": dna, "serialNumber": serial}, False, 200),
            ("certificates", "GET", lambda dna: CERTIFICATES + "?dna=" + dna, None, True, 200),
            ("devices", "GET", lambda dna: DEVICES + "?dna=" + dna, None, True, 200),
            ("version_download", "POST", VERSION_DOWNLOAD,
             lambda dna: {"skip": 0, "hash": offer_hash, "dna": dna, "System": "macOS"}, True, 403),
        ]
        for endpoint, method, path, body, needs_token, refusal_status in requests:
            with self.subTest(endpoint):
                self.provider.reset()
                self.provider.set_version("2.1.0", size=10)

                def send(dna):
                    headers = {"Auth": self.provider.issue_token("authorization", dna=dna)} if needs_token else {}
                    target = path(dna) if callable(path) else path
                    return self.call(method, target, body(dna) if body else None, headers)

                status, answer = send(DNA)
                self.assertEqual(refusal_status, status)
                self.assertEqual((403, NOT_ASSOCIATED, None), (answer["status"], answer["message"], answer["content"]))
                self.assertEqual("computer_not_associated" if endpoint == "devicecode" else None, answer.get("error"))

                self.scan(qr_text())
                status, answer = send(DNA)
                self.assertEqual(200, status)
                if isinstance(answer, dict):
                    self.assertEqual(200, answer["status"], answer)
                else:
                    self.assertEqual(10, len(answer))  # the release file
                self.assertEqual(403, send(OTHER_DNA)[1]["status"])  # only the scanned computer

    def test_association_setting_switches_at_run_time(self):
        for required, expected in ((False, 200), (True, 403)):
            with self.subTest(required=required):
                self.assertEqual(required, self.provider.configure(require_association=required)["require_association"])
                self.assertEqual(expected, self.call("POST", AUTHORIZE, {"dna": DNA})[1]["status"])
        self.provider.reset()  # back to the command line's choice
        self.assertTrue(self.provider.get("/state")["settings"]["require_association"])
        for wrong in (1, "yes", None):
            with self.assertRaises(control.ControlError):
                self.provider.configure(require_association=wrong)

    def test_requests_without_an_identity_get_the_service_answer(self):
        self.assertEqual(400, self.call("POST", AUTHORIZE, {})[1]["status"])
        self.assertEqual(401, self.call("GET", DEVICES + "?dna=")[1]["status"])
        self.assertEqual(401, self.call("GET", VERSION_CHECK)[1]["status"])  # names no computer

    def test_associated_computer_goes_through_the_whole_flow(self):
        self.scan(qr_text())
        token = self.authorize()
        status, answer = self.call("GET", CERTIFICATES + "?dna=" + DNA, headers={"Auth": token})
        self.assertEqual(4, len(answer["content"]))
        self.provider.post("/associations/clear")
        self.assertEqual(403, self.call("GET", CERTIFICATES + "?dna=" + DNA, headers={"Auth": token})[1]["status"])

    # ---- identities received ----

    def test_identities_received_per_endpoint(self):
        self.scan(qr_text())
        token = self.authorize()
        self.call("POST", AUTHORIZE, {"dna": OTHER_DNA})  # refused, but received
        self.authorize()
        self.call("GET", DEVICES + "?dna=" + DNA, headers={"Auth": token})
        self.call("GET", VERSION_CHECK, headers={"Auth": token})
        self.assertEqual({"authorize": [DNA, OTHER_DNA], "devicecode": [], "certificates": [], "devices": [DNA],
                          "version_download": []}, self.provider.identities())
        self.provider.post("/requests/clear")
        self.assertEqual([], self.provider.identities()["authorize"])

    # ---- device list texts ----

    def test_device_names_go_out_as_given(self):
        self.provider.configure(require_association=False)
        token = self.authorize()
        cases = [
            # name, text in the row, what the wire carries, what a JSON reader decodes
            ("format directives", "%s%n%x%d", "%s%n%x%d", "%s%n%x%d"),
            ("escape sequences", "Jo\\u00e3o\\n\\t\\\\ \\\"x\\\"", "Jo\\u00e3o\\n\\t\\\\ \\\"x\\\"",
             'João\n\t\\ "x"'),
            ("beyond Latin-1", "Telefone Ω € 漢字 🙂", "Telefone Ω € 漢字 🙂", "Telefone Ω € 漢字 🙂"),
            ("control characters", "a\x1b[31mb\x07", "a\x1b[31mb\x07", "a\x1b[31mb\x07"),
            ("all at once", "%s%n \\u00e9 Ω", "%s%n \\u00e9 Ω", "%s%n é Ω"),
        ]
        for name, text, wire_text, decoded in cases:
            with self.subTest(name):
                row = {"imei": "1", "name": text, "associationDate": "2024-01-01T00:00:00", "nickname": None}
                answered = self.provider.set_devices([row])
                expected = '[{"imei":"1","name":"%s","associationDate":"2024-01-01T00:00:00","nickname":null}]' % (
                    wire_text)
                self.assertEqual(expected, answered["content"])
                status, reply = self.provider.call("GET", DEVICES + "?dna=" + DNA, headers={"Auth": token})
                self.assertEqual(('{"status":200,"content":%s,"message":"Sucesso"}' % expected).encode("utf-8"), reply)
                self.assertEqual(decoded, control.envelope(reply)["content"][0]["name"])

    def test_device_texts_that_would_end_the_string_are_refused(self):
        for text in ('say "hi"', "ends in \\", 'tail \\\\"'):
            with self.subTest(text=text):
                for path in ("/devices", "/config"):
                    with self.assertRaises(control.ControlError) as raised:
                        self.provider.post(path, {"devices": [{"name": text}]})
                    self.assertEqual(400, raised.exception.status)
        with self.assertRaises(control.ControlError):
            self.provider.post("/devices", {"content": "[{"})

    def test_raw_device_content_and_reset(self):
        self.provider.configure(require_association=False)
        token = self.authorize()
        raw = '[{"imei":"9","name":"\\ud83d\\ude00 \\u0000","nickname":"x"}]'
        self.assertEqual(raw, self.provider.set_devices(content=raw)["content"])
        reply = self.provider.call("GET", DEVICES + "?dna=" + DNA, headers={"Auth": token})[1]
        self.assertIn(raw.encode("ascii"), reply)
        self.provider.reset()
        self.assertEqual("Pixel 7", self.provider.get("/devices")["devices"][0]["name"])
        self.assertIsNone(self.provider.get("/state")["settings"]["devices_content"])

    def test_list_failures_come_from_the_fault_queue(self):
        self.scan(qr_text())
        token = self.authorize()
        cases = [("certificates", {"envelope": {"status": 500, "message": "Erro interno do servidor."}}, 200, 500),
                 ("devices", {"http_status": 500}, 500, 500)]
        for endpoint, fault, http_status, status in cases:
            with self.subTest(endpoint):
                self.provider.push_fault(endpoint, fault)
                path = (CERTIFICATES if endpoint == "certificates" else DEVICES) + "?dna=" + DNA
                answered_http, answer = self.call("GET", path, headers={"Auth": token})
                self.assertEqual((http_status, status), (answered_http, answer["status"]))
                self.assertEqual(200, self.call("GET", path, headers={"Auth": token})[1]["status"])

    def test_reset_forgets_associations(self):
        self.scan(qr_text())
        self.provider.reset()
        self.assertEqual([], self.provider.get("/associations"))
        self.assertEqual(403, self.call("POST", AUTHORIZE, {"dna": DNA})[1]["status"])


if __name__ == "__main__":
    unittest.main()
