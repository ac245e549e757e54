#!/usr/bin/python3
"""The PKCS#11 module in Java's SunPKCS11 provider: keytool lists the token's keys, jarsigner signs.

The JVM starts slowly, so the class runs four Java programs in all: keytool -list once, then jar,
jarsigner and jarsigner -verify for one signed jar.
"""

import hashlib
import os
import re
import unittest
import zipfile

from cryptography.hazmat.primitives.serialization import Encoding

from provisioned_home import USERS, ProvisionedHome
from signature_blocks import certificate, recover_block, sha256_digest_of_block, signature_requests

JAVA_TIMEOUT = 300  # a signature without a valid token would wait for the phone; the token is stored


def keystore_arguments(config):
    return ["-keystore", "NONE", "-storetype", "PKCS11", "-providerClass", "sun.security.pkcs11.SunPKCS11",
            "-providerArg", config, "-storepass", "unused"]


def keytool_entries(listing):
    """{alias: entry text} of `keytool -list -v`."""
    entries = {}
    for part in listing.split("Alias name: ")[1:]:
        alias, _, rest = part.partition("\n")
        entries[alias.strip()] = rest
    return entries


def colon_hex(data):
    return ":".join("%02X" % byte for byte in data)


class JavaSunPKCS11Test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = ProvisionedHome()
        try:
            cls.home.store_token("rsa2048")
            cls.config = cls.home.path("tokora-pkcs11.cfg")
            with open(cls.config, "w") as out:
                out.write("name = Tokora\nlibrary = %s\nslotListIndex = 0\n" % cls.home.module)
            os.chmod(cls.config, 0o600)
            cls.listing = cls.home.run(["keytool", "-list", "-v"] + keystore_arguments(cls.config),
                                       timeout=JAVA_TIMEOUT).stdout
        except Exception:
            cls.home.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.home.close()

    def user_certificate(self, user):
        return certificate(self.home.provider.certificate_pem(user))

    def test_keytool_lists_every_user_as_private_key_entry(self):
        self.assertIn("Keystore type: PKCS11", self.listing)
        self.assertIn("Your keystore contains %d entries" % len(USERS), self.listing)
        entries = keytool_entries(self.listing)
        self.assertEqual(len(entries), len(USERS), self.listing)
        for user in USERS:
            with self.subTest(user=user):
                # The objects carry no CKA_LABEL, so SunPKCS11 names the entry after CKA_ID (printable text).
                alias = self.home.key_id(user).decode("ascii")
                self.assertIn(alias, entries)
                entry = entries[alias]
                cert = self.user_certificate(user)
                fingerprint = colon_hex(hashlib.sha256(cert.public_bytes(Encoding.DER)).digest())
                self.assertIn("Entry type: PrivateKeyEntry", entry)
                self.assertIn("SHA256: " + fingerprint, entry)
                self.assertIn("Owner: " + cert.subject.rfc4514_string().replace(",", ", "), entry)
                self.assertIn("Subject Public Key Algorithm: %d-bit RSA key" % cert.public_key().key_size, entry)

    def test_jarsigner_signs_with_stored_token_and_jar_verifies(self):
        user = "rsa2048"
        alias = self.home.key_id(user).decode("ascii")
        with open(self.home.path("hello.txt"), "w") as out:
            out.write("signed by the token\n")
        jar = self.home.path("hello.jar")
        self.home.run(["jar", "cf", jar, "-C", self.home.root, "hello.txt"], timeout=JAVA_TIMEOUT)
        requests_before = len(signature_requests(self.home.provider))
        approvals_before = len(self.home.provider.requests("devicecode"))

        signed = self.home.run(["jarsigner"] + keystore_arguments(self.config) + [jar, alias], timeout=JAVA_TIMEOUT)
        self.assertIn("jar signed.", signed.stdout)

        verified = self.home.run(["jarsigner", "-verify", "-verbose", "-certs", jar], timeout=JAVA_TIMEOUT)
        cert = self.user_certificate(user)
        self.assertIn("jar verified.", verified.stdout)
        self.assertRegex(verified.stdout, r"(?m)^sm\s+\d+ .* hello\.txt$")
        self.assertIn('Signed by "%s"' % cert.subject.rfc4514_string().replace(",", ", "), verified.stdout)
        self.assertIn("Signature algorithm: SHA256withRSA, 2048-bit key", verified.stdout)

        # One remote signature, with the stored token (no approval asked), of the certificate's key.
        requests = signature_requests(self.home.provider)[requests_before:]
        self.assertEqual(len(requests), 1, requests)
        certificate_alias, blocks = requests[0]
        self.assertEqual(certificate_alias, alias)
        self.assertEqual(len(blocks), 1)
        self.assertEqual(len(self.home.provider.requests("devicecode")), approvals_before)

        # The token offers CKM_RSA_PKCS only: Java hashes and hands the SHA-256 DigestInfo to the module.
        block = blocks[0]
        key_bytes = cert.public_key().key_size // 8
        sha256_digest_of_block(block, key_bytes)

        # The jar carries exactly the signature the provider made of that block.
        with zipfile.ZipFile(jar) as archive:
            names = [name for name in archive.namelist() if re.fullmatch(r"META-INF/[^/]+\.RSA", name)]
            self.assertEqual(len(names), 1, archive.namelist())
            pkcs7 = archive.read(names[0])
        # Without a timestamp the signer info ends with the signature itself.
        self.assertEqual(recover_block(pkcs7[-key_bytes:], cert.public_key()), block)


if __name__ == "__main__":
    unittest.main()
