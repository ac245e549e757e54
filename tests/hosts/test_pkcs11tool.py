#!/usr/bin/python3
"""OpenSC's pkcs11-tool with the module: library and token texts, the object listing, the mechanism
list, signatures of both users verified with OpenSSL, and the refusals a user meets."""

import re
import unittest

from hostcheck import KEY_BYTES, HomeTest, blocks, digest_info_sha256, fields, subject_text
from provisioned_home import USERS

OBJECT_KINDS = ("Certificate Object", "Public Key Object", "Private Key Object")


class PkcsToolTest(HomeTest):
    programs = ("pkcs11-tool", "openssl")

    def tool(self, *arguments, check=True):
        done = self.home.run(["pkcs11-tool", "--module", self.home.module, *arguments], check=False)
        if check:
            self.assertEqual(done.returncode, 0, "pkcs11-tool %s:\n%s%s" % (arguments, done.stdout, done.stderr))
        return done

    def test_show_info_gives_the_library_texts(self):
        out = self.tool("--show-info").stdout
        self.assertRegex(out, r"(?m)^Cryptoki version 2\.20$")
        self.assertRegex(out, r"(?m)^Library\s+Tokora PKCS#11 Library \(ver 2\.0\)$")
        manufacturer = re.search(r"(?m)^Manufacturer\s+(.*)$", out)
        self.assertIsNotNone(manufacturer, out)
        self.assertTrue(manufacturer.group(1).strip())

    def test_list_slots_shows_one_slot_with_the_token(self):
        out = self.tool("--list-slots").stdout
        slots = re.findall(r"(?m)^Slot (\d+) \(0x[0-9a-f]+\): (.*)$", out)
        self.assertEqual(slots, [("0", "Tokora")], out)
        token = dict((name.strip(), value.strip()) for name, value in
                     re.findall(r"(?m)^\s+([a-z][a-z /]+?)\s*: (.*)$", out))
        self.assertEqual(token["token label"], "Tokora")
        self.assertEqual(token["token model"], "Tokora")
        self.assertTrue(token["token manufacturer"])
        # The user approves on the phone: no PIN is ever asked for.
        for flag in ("PIN pad present", "rng", "token initialized", "PIN initialized"):
            self.assertIn(flag, token["token flags"])
        self.assertEqual(token["pin min/max"], "0/0")
        # The serial is the installed version; the hardware version its second and third fields.
        version = token["serial num"].split(".")
        self.assertEqual(len(version), 3, token)
        self.assertEqual(token["hardware version"], "%d.%d" % (int(version[1]), int(version[2])))

    def test_list_objects_shows_three_objects_of_each_user(self):
        done = self.tool("--list-objects")
        listed = blocks(done.stdout, r"(%s)" % "|".join(OBJECT_KINDS))
        self.assertEqual(len(listed), 3 * len(USERS), done.stdout)
        by_id = {}
        for block in listed:
            values = fields(block)
            by_id.setdefault(values["ID"].lower(), []).append((block[0], values))
        for user in USERS:
            key_id = self.home.key_id(user)
            objects = by_id.get(key_id.hex())
            self.assertIsNotNone(objects, "no object with the ID of %s in\n%s" % (user, done.stdout))
            self.assertEqual([kind.split(";")[0] for kind, _ in objects], list(OBJECT_KINDS), done.stdout)
            self.assertIn("X.509 cert", objects[0][0])
            (_, certificate), (public_kind, public), (_, private) = objects
            self.assertEqual(certificate["subject"], "DN: " + subject_text(self.certificate(user)))
            self.assertEqual(certificate["serial"], key_id.decode("ascii"))
            # The key's size, from CKA_MODULUS_BITS.
            self.assertEqual(public_kind, "Public Key Object; RSA %d bits" % (8 * KEY_BYTES[user]))
            self.assertEqual(public["Usage"], "verify")
            self.assertEqual(private["Usage"], "sign")
            self.assertEqual(private["Access"], "sensitive, always sensitive")
        # Every attribute pkcs11-tool asks for is answered.
        self.assertNotIn("warning", done.stderr)

    def test_read_object_gives_the_certificate_and_its_public_key(self):
        for user in USERS:
            with self.subTest(user=user):
                key_id = self.home.key_id(user).hex()
                certificate_path = self.home.path(user + ".der")
                public_path = self.home.path(user + "-public.der")
                self.tool("--read-object", "--type", "cert", "--id", key_id, "-o", certificate_path)
                self.tool("--read-object", "--type", "pubkey", "--id", key_id, "-o", public_path)
                self.assertEqual(self.read(user + ".der"), self.certificate_der(user))
                expected = self.openssl("x509", "-in", self.home.certificate_file(user), "-noout", "-pubkey").stdout
                read = self.openssl("pkey", "-pubin", "-inform", "DER", "-in", public_path).stdout
                self.assertEqual(read, expected)

    def test_list_mechanisms_offers_rsa_pkcs_only(self):
        out = self.tool("--list-mechanisms").stdout
        listed = [line.strip() for line in out.splitlines() if line.startswith("  ")]
        self.assertEqual(listed, ["RSA-PKCS, keySize={1024,4096}, sign, verify"], out)

    def test_rsa_pkcs_signature_of_each_user_verifies(self):
        for user in USERS:
            with self.subTest(user=user):
                message = ("message of %s for pkcs11-tool" % user).encode()
                message_path = self.write(user + ".msg", message)
                block_path = self.write(user + ".block", digest_info_sha256(message))
                signature_path = self.home.path(user + ".sig")
                before = len(self.requests("signature"))
                done = self.tool("--sign", "-m", "RSA-PKCS", "--id", self.home.key_id(user).hex(), "-i",
                                 block_path, "-o", signature_path)
                # The private key says whether each signature needs a login (CKA_ALWAYS_AUTHENTICATE).
                self.assertNotIn("warning", done.stderr)
                self.assert_signature_recovers(user, signature_path, digest_info_sha256(message))
                self.assert_sha256_signature(user, message_path, signature_path)
                # One remote signature; the stored token means no approval was asked.
                self.assertEqual(len(self.requests("signature")), before + 1)
                self.assertEqual(self.requests("devicecode"), [])

    def test_login_with_the_pin_pad_asks_for_no_pin(self):
        block = b"\x01" * 20
        block_path = self.write("login.block", block)
        done = self.home.run(["pkcs11-tool", "--module", self.home.module, "--login", "--sign", "-m", "RSA-PKCS",
                              "--id", self.home.key_id("rsa2048").hex(), "-i", block_path,
                              "-o", self.home.path("login.sig")], check=False, input="")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("PIN for", done.stdout + done.stderr)
        self.assert_signature_recovers("rsa2048", self.home.path("login.sig"), block)

    def test_refused_signatures_reach_no_provider(self):
        cases = [
            # (mechanism, data, user, expected error text)
            ("SHA256-RSA-PKCS", b"hash and sign", "rsa2048", "C_SignInit failed: rv = CKR_MECHANISM_INVALID (0x70)"),
            ("SHA256-RSA-PKCS-PSS", b"pss", "rsa4096", "CKR_MECHANISM_INVALID (0x70)"),
            ("SHA1-RSA-PKCS", b"sha1", "rsa2048", "C_SignInit failed: rv = CKR_MECHANISM_INVALID (0x70)"),
        ]
        for mechanism, data, user, error in cases:
            with self.subTest(mechanism=mechanism):
                before = len(self.requests("signature"))
                data_path = self.write("refused.data", data)
                signature_path = self.home.path("refused-%s.sig" % mechanism)
                done = self.tool("--sign", "-m", mechanism, "--id", self.home.key_id(user).hex(), "-i", data_path,
                                 "-o", signature_path, check=False)
                self.assertNotEqual(done.returncode, 0, done.stdout)
                self.assertIn(error, done.stderr)
                self.assertEqual(len(self.requests("signature")), before)

    def test_block_longer_than_the_key_is_refused(self):
        data_path = self.write("long.data", b"\x02" * KEY_BYTES["rsa2048"])
        before = len(self.requests("signature"))
        done = self.tool("--sign", "-m", "RSA-PKCS", "--id", self.home.key_id("rsa2048").hex(), "-i", data_path,
                         "-o", self.home.path("long.sig"), check=False)
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertRegex(done.stderr, r"C_Sign\w* failed")
        self.assertEqual(len(self.requests("signature")), before)


if __name__ == "__main__":
    unittest.main()
