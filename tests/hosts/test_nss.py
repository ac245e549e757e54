#!/usr/bin/python3
"""The PKCS#11 module in NSS: modutil adds it to a fresh database, certutil lists the token's
certificates and keys and signs a certificate request with each user's key (stored access tokens).
"""

import hashlib
import os
import re
import unittest

from cryptography import x509
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

from provisioned_home import USERS, ProvisionedHome
from signature_blocks import certificate, sha256_digest_of_block, signature_requests

TOKEN = "Tokora"
USER_TRUST = "u,u,u"  # NSS found the certificate's private key on the token


def public_key_der(key):
    return key.public_bytes(Encoding.DER, PublicFormat.SubjectPublicKeyInfo)


def modutil_module_section(listing, name):
    """The part of `modutil -list` that describes the module called name."""
    match = re.search(r"(?ms)^\s*\d+\. %s\n(.*?)(?=^\s*\d+\. |^-{10,})" % re.escape(name), listing)
    return match.group(1) if match else None


def certutil_rows(listing):
    """[(nickname, trust)] of `certutil -L`, header lines left out."""
    rows = []
    for line in listing.splitlines():
        match = re.fullmatch(r"(.*?)\s+(\S*,\S*,\S*)\s*", line)
        if match and match.group(2) != "SSL,S/MIME,JAR/XPI":
            rows.append((match.group(1), match.group(2)))
    return rows


class NssTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = ProvisionedHome()
        try:
            for user in USERS:
                cls.home.store_token(user)
            cls.db = "sql:" + cls.home.path("nssdb")
            os.mkdir(cls.home.path("nssdb"), 0o700)
            cls.home.run(["certutil", "-N", "--empty-password", "-d", cls.db])
            added = cls.home.run(["modutil", "-add", TOKEN, "-libfile", cls.home.module, "-dbdir", cls.db, "-force"])
            if 'Module "%s" added to database.' % TOKEN not in added.stdout:
                raise AssertionError("modutil -add: %s%s" % (added.stdout, added.stderr))
        except Exception:
            cls.home.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.home.close()

    def nss(self, *arguments, timeout=180):
        return self.home.run(list(arguments), timeout=timeout)

    def user_certificate(self, user):
        return certificate(self.home.provider.certificate_pem(user))

    def test_modutil_lists_module_with_its_slot_and_token(self):
        listing = self.nss("modutil", "-list", "-dbdir", self.db).stdout
        section = modutil_module_section(listing, TOKEN)
        self.assertIsNotNone(section, listing)
        self.assertIn("library name: %s" % self.home.module, section)
        self.assertIn("slots: 1 slot attached", section)
        self.assertIn("status: loaded", section)
        self.assertRegex(section, r"(?m)^\s*slot: %s$" % TOKEN)
        self.assertRegex(section, r"(?m)^\s*token: %s$" % TOKEN)
        self.assertIn("pkcs11:token=%s;" % TOKEN, section)

        details = self.nss("modutil", "-list", TOKEN, "-dbdir", self.db).stdout
        # Texts are blank-padded: NSS trims the blanks, a NUL would show up in its output.
        self.assertNotIn("\0", details)
        for line in ("Slot: %s" % TOKEN, "Token Name: %s" % TOKEN, "Status: Enabled",
                     "Login Type: Public (no login required)", "User Pin: Initialized"):
            self.assertRegex(details, r"(?m)^\s*%s\s*$" % re.escape(line))

    def test_token_lists_every_user_certificate_with_its_key(self):
        rows = certutil_rows(self.nss("certutil", "-L", "-h", TOKEN, "-d", self.db).stdout)
        self.assertEqual([trust for _, trust in rows], [USER_TRUST] * len(USERS), rows)
        # The whole list (internal token too) holds nothing else.
        all_rows = certutil_rows(self.nss("certutil", "-L", "-h", "all", "-d", self.db).stdout)
        self.assertEqual(sorted(all_rows), sorted(rows))

    def test_certificate_by_nickname_is_the_users(self):
        rows = certutil_rows(self.nss("certutil", "-L", "-h", TOKEN, "-d", self.db).stdout)
        nicknames = sorted(set(nickname for nickname, _ in rows))
        # The label (the serial text) is the nickname: each certificate can be named.
        self.assertEqual(nicknames, sorted("%s:%s" % (TOKEN, self.home.key_id(user).decode("ascii")) for user in USERS))
        found = {}
        for nickname in nicknames:
            name = nickname if nickname.startswith(TOKEN + ":") else "%s:%s" % (TOKEN, nickname)
            pem = self.nss("certutil", "-L", "-d", self.db, "-n", name, "-a").stdout
            for block in re.findall(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", pem, re.S):
                found[certificate(block).public_bytes(Encoding.DER)] = nickname
        expected = sorted(self.user_certificate(user).public_bytes(Encoding.DER) for user in USERS)
        self.assertEqual(sorted(found), expected)

    def test_token_lists_every_user_key_by_its_id(self):
        listing = self.nss("certutil", "-K", "-h", TOKEN, "-d", self.db).stdout
        keys = re.findall(r'(?m)^<\s*\d+>\s+(\S+)\s+"([^"]*)"', listing)
        self.assertEqual(sorted(keys), sorted(("rsa", self.home.key_id(user).decode("ascii")) for user in USERS),
                         listing)

    def test_nss_signs_certificate_request_with_each_user_key(self):
        for user in USERS:
            with self.subTest(user=user):
                cert = self.user_certificate(user)
                key_id = self.home.key_id(user)
                request_file = self.home.path("request-%s.pem" % user)
                before = len(signature_requests(self.home.provider))
                approvals_before = len(self.home.provider.requests("devicecode"))

                self.nss("certutil", "-R", "-d", self.db, "-h", TOKEN, "-k", key_id.hex(), "-s",
                         "CN=NSS request %s" % user, "-Z", "SHA256", "-a", "-o", request_file)

                with open(request_file, "rb") as source:
                    request = x509.load_pem_x509_csr(source.read())
                # NSS took the public key from the token's private-key object: it is the certificate's.
                self.assertEqual(public_key_der(request.public_key()), public_key_der(cert.public_key()))
                self.assertTrue(request.is_signature_valid)

                # NSS hashed the request and had the token sign its SHA-256 DigestInfo with CKM_RSA_PKCS,
                # once, with the stored token (no approval asked).
                requests = signature_requests(self.home.provider)[before:]
                self.assertEqual(len(requests), 1, requests)
                alias, blocks = requests[0]
                self.assertEqual(alias, key_id.decode("ascii"))
                self.assertEqual(len(blocks), 1)
                digest = sha256_digest_of_block(blocks[0], cert.public_key().key_size // 8)
                self.assertEqual(digest, hashlib.sha256(request.tbs_certrequest_bytes).digest())
                self.assertEqual(len(self.home.provider.requests("devicecode")), approvals_before)


if __name__ == "__main__":
    unittest.main()
