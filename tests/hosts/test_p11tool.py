#!/usr/bin/python3
"""GnuTLS's p11tool with the module: the token, every object with its URL, the certificates and public
keys exported byte for byte as the stand-in issued them, and GnuTLS's own sign-and-verify test."""

import re
import unittest

from cryptography import x509
from cryptography.hazmat.primitives import serialization

from hostcheck import HomeTest, blocks, fields, uri_id
from provisioned_home import USERS

BITS = {"rsa2048": "RSA-2048", "rsa4096": "RSA-4096"}


class P11ToolTest(HomeTest):
    programs = ("p11tool",)

    def tool(self, *arguments, with_messages=False):
        done = self.home.run(["p11tool", "--provider", self.home.module, *arguments], check=False, input="")
        self.assertEqual(done.returncode, 0, "p11tool %s:\n%s%s" % (arguments, done.stdout, done.stderr))
        return done.stdout + done.stderr if with_messages else done.stdout

    def objects(self, *arguments):
        """The objects of a listing: (fields, url) pairs."""
        return [(fields(block), fields(block)["URL"]) for block in blocks(self.tool(*arguments), r"Object \d+:")]

    def token_url(self):
        urls = self.tool("--list-token-urls").split()
        self.assertEqual(len(urls), 1, urls)
        return urls[0]

    def test_list_tokens_shows_the_one_token(self):
        out = self.tool("--list-tokens")
        tokens = blocks(out, r"Token \d+:")
        self.assertEqual(len(tokens), 1, out)
        token = fields(tokens[0])
        self.assertEqual(token["Label"], "Tokora")
        self.assertEqual(token["Model"], "Tokora")
        self.assertEqual(token["Type"], "Hardware token")
        # Protected authentication path: GnuTLS asks no PIN.
        self.assertIn("External PIN", token["Flags"])
        self.assertIn("RNG", token["Flags"])
        self.assertTrue(token["URL"].startswith("pkcs11:"))
        self.assertIn("token=Tokora", token["URL"])
        self.assertEqual(token["URL"], self.token_url())

    def test_list_all_shows_certificate_and_keys_of_each_user(self):
        listed = self.objects("--list-all", self.token_url())
        self.assertEqual(len(listed), 3 * len(USERS), listed)
        for user in USERS:
            with self.subTest(user=user):
                key_id = self.home.key_id(user)
                mine = [values for values, url in listed if "id=" + uri_id(key_id) + ";" in url + ";"]
                self.assertEqual([values["URL"].rsplit("type=", 1)[1] for values in mine],
                                 ["cert", "public", "private"])
                types = [values["Type"] for values in mine]
                self.assertEqual(types, ["X.509 Certificate (%s)" % BITS[user], "Public key (%s)" % BITS[user],
                                         "Private key (%s)" % BITS[user]])
                for values in mine:
                    self.assertEqual(values["ID"].replace(":", "").lower(), key_id.hex())
                self.assertIn("CKA_SENSITIVE", mine[2]["Flags"])
                self.assertIn("CKA_PRIVATE", mine[2]["Flags"])

    def test_list_all_certs_exports_each_certificate_as_issued(self):
        listed = self.objects("--list-all-certs", self.token_url())
        self.assertEqual(len(listed), len(USERS), listed)
        exported = {}
        for values, url in listed:
            self.assertTrue(url.endswith(";type=cert"), url)
            certificate = x509.load_pem_x509_certificate(self.tool("--export", url).encode())
            exported[certificate.subject] = (certificate, values)
        for user in USERS:
            with self.subTest(user=user):
                issued = self.certificate(user)
                self.assertIn(issued.subject, exported)
                certificate, values = exported[issued.subject]
                self.assertEqual(certificate.public_bytes(serialization.Encoding.DER), self.certificate_der(user))
                self.assertEqual(values["ID"].replace(":", "").lower(), self.home.key_id(user).hex())
                self.assertEqual(values["Type"], "X.509 Certificate (%s)" % BITS[user])

    def test_export_by_id_matches_byte_for_byte(self):
        for user in USERS:
            with self.subTest(user=user):
                url = "%s;id=%s" % (self.token_url(), uri_id(self.home.key_id(user)))
                self.tool("--export", url + ";type=cert", "--outder", "--outfile", self.home.path(user + ".der"))
                self.assertEqual(self.read(user + ".der"), self.certificate_der(user))
                public = self.tool("--export-pubkey", url + ";type=public")
                expected = self.certificate(user).public_key().public_bytes(
                    serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo).decode()
                self.assertEqual(re.search(r"-----BEGIN PUBLIC KEY-----.*?-----END PUBLIC KEY-----\n", public,
                                           re.S).group(0), expected)

    def test_list_privkeys_with_login_asks_no_pin(self):
        listed = self.objects("--list-privkeys", "--login", self.token_url())
        self.assertEqual(len(listed), len(USERS), listed)
        self.assertEqual(sorted(values["ID"].replace(":", "").lower() for values, _ in listed),
                         sorted(self.home.key_id(user).hex() for user in USERS))

    def test_test_sign_signs_and_verifies_with_each_key(self):
        for user in USERS:
            with self.subTest(user=user):
                before = len(self.requests("signature"))
                out = self.tool("--test-sign", "%s;id=%s" % (self.token_url(), uri_id(self.home.key_id(user))),
                                with_messages=True)
                self.assertRegex(out, r"Signing using RSA-SHA256\.\.\. ok")
                self.assertIn("Verifying against public key in the token... ok", out)
                self.assertGreater(len(self.requests("signature")), before)


if __name__ == "__main__":
    unittest.main()
