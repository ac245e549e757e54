#!/usr/bin/python3
"""Checks shared by the host-program tests.

    class MyTest(HomeTest):
        programs = ("pkcs11-tool",)      # skipped when a program is missing
        stored_tokens = USERS            # users whose access token is stored (no approval needed)

HomeTest gives each test class one ProvisionedHome (cls.home). The helpers check signatures and
certificates with OpenSSL and python3-cryptography against the stand-in's certificates, and read
the stand-in's request log.
"""

import hashlib
import os
import re
import shutil
import subprocess
import unittest

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

from provisioned_home import USERS, ProvisionedHome

SHA256_DIGEST_INFO_PREFIX = bytes.fromhex("3031300d060960864801650304020105000420")
KEY_BYTES = {"rsa2048": 256, "rsa4096": 512}
ENGINE_PATH = "/usr/lib/x86_64-linux-gnu/engines-3/pkcs11.so"


class HomeTest(unittest.TestCase):
    """One provisioned home (stand-in, certificates installed) for all tests of the class."""

    standin_arguments = ()
    stored_tokens = USERS
    programs = ()
    install_certificates = True  # False: a home pointed at the stand-in, with no certificate installed

    @classmethod
    def setUpClass(cls):
        missing = [name for name in cls.programs if not shutil.which(name) and not os.path.exists(name)]
        if missing:
            raise unittest.SkipTest("host programs not installed: %s" % ", ".join(missing))
        cls.home = ProvisionedHome(*cls.standin_arguments, install=cls.install_certificates)
        cls.addClassCleanup(cls.home.close)
        for user in cls.stored_tokens:
            cls.home.store_token(user)

    # files in the home's scratch folder
    def write(self, name, data):
        path = self.home.path(name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def read(self, name):
        with open(self.home.path(name), "rb") as source:
            return source.read()

    def openssl(self, *arguments, env=None, check=True):
        """Runs openssl in the home; a failure fails the test with openssl's output."""
        done = subprocess.run(["openssl", *arguments], env=env or self.home.env, cwd=self.home.root,
                              capture_output=True, text=True, timeout=120)
        if check:
            self.assertEqual(done.returncode, 0, "openssl %s:\n%s%s" % (" ".join(arguments), done.stdout, done.stderr))
        return done

    def certificate(self, user):
        return x509.load_pem_x509_certificate(self.home.provider.certificate_pem(user).encode())

    def certificate_der(self, user):
        return self.certificate(user).public_bytes(serialization.Encoding.DER)

    def public_key_file(self, user):
        path = self.home.path(user + "-public.pem")
        if not os.path.exists(path):
            with open(path, "wb") as out:
                out.write(self.certificate(user).public_key().public_bytes(
                    serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo))
        return path

    def assert_signature_recovers(self, user, signature_path, expected_block):
        """The signature, opened with the certificate's public key (openssl), holds exactly the block signed."""
        with open(signature_path, "rb") as source:
            self.assertEqual(len(source.read()), KEY_BYTES[user])
        recovered = self.home.path(os.path.basename(signature_path) + ".recovered")
        self.openssl("pkeyutl", "-verifyrecover", "-certin", "-inkey", self.home.certificate_file(user),
                     "-in", signature_path, "-out", recovered)
        with open(recovered, "rb") as source:
            self.assertEqual(source.read(), expected_block)

    def assert_sha256_signature(self, user, message_path, signature_path):
        """openssl dgst verifies a PKCS#1 v1.5 SHA-256 signature of the message with the user's public key."""
        done = self.openssl("dgst", "-sha256", "-verify", self.public_key_file(user), "-signature", signature_path,
                            message_path)
        self.assertIn("Verified OK", done.stdout)

    def assert_pkcs1_sha256(self, user, message, signature):
        """The same check in process (python3-cryptography), for many signatures."""
        self.certificate(user).public_key().verify(bytes(signature), message, padding.PKCS1v15(), hashes.SHA256())

    def requests(self, endpoint):
        return self.home.provider.requests(endpoint)


def digest_info_sha256(message):
    """The DigestInfo block a host hands to CKM_RSA_PKCS for a SHA-256 signature."""
    return SHA256_DIGEST_INFO_PREFIX + hashlib.sha256(message).digest()


def uri_id(key_id):
    """CKA_ID as the id= part of a PKCS#11 URI (every byte percent-encoded)."""
    return "".join("%%%02X" % byte for byte in key_id)


def subject_text(certificate):
    """The subject as OpenSC and OpenSSL print it in one line: "C=BR, O=..., CN=..." in DER order."""
    return ", ".join("%s=%s" % (attribute.rfc4514_attribute_name, attribute.value)
                     for attribute in certificate.subject)


def blocks(text, starts):
    """Splits a listing into blocks that begin with a line matching the regular expression starts."""
    found = []
    for line in text.splitlines():
        if re.match(starts, line):
            found.append([line])
        elif found and line.strip():
            found[-1].append(line)
    return found


def fields(block):
    """'name: value' lines of a listing block as a dict (first line excluded)."""
    values = {}
    for line in block[1:]:
        name, separator, value = line.strip().partition(":")
        if separator:
            values[name.strip()] = value.strip()
    return values
