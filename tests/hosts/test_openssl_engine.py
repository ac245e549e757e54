#!/usr/bin/python3
"""OpenSSL 3 with libp11's "pkcs11" engine over the module: digests signed with the remote key through
pkeyutl and dgst, a certificate request signed by it, each verified with the user's certificate; and a
PSS signature, which the module does not offer, refused before anything reaches the provider."""

import os
import unittest

from hostcheck import ENGINE_PATH, HomeTest, uri_id
from provisioned_home import USERS

CONFIGURATION = """openssl_conf = openssl_init
[openssl_init]
engines = engine_section
[engine_section]
pkcs11 = pkcs11_section
[pkcs11_section]
engine_id = pkcs11
dynamic_path = %s
MODULE_PATH = %s
init = 0
"""


class OpenSSLEngineTest(HomeTest):
    programs = ("openssl", ENGINE_PATH)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.configuration = cls.home.path("openssl.cnf")
        with open(cls.configuration, "w") as out:
            out.write(CONFIGURATION % (ENGINE_PATH, cls.home.module))
        cls.engine_env = dict(cls.home.env, OPENSSL_CONF=cls.configuration)

    def key_uri(self, user):
        return "pkcs11:id=%s;type=private" % uri_id(self.home.key_id(user))

    def engine(self, *arguments, env=None, check=True):
        return self.openssl(*arguments[:1], "-engine", "pkcs11", *arguments[1:], env=env or self.engine_env,
                            check=check)

    def test_pkeyutl_signs_a_sha256_digest(self):
        for user in USERS:
            with self.subTest(user=user):
                digest_path = self.write(user + ".digest", os.urandom(32))
                signature_path = self.home.path(user + ".pkeyutl.sig")
                before = len(self.requests("signature"))
                self.engine("pkeyutl", "-keyform", "engine", "-inkey", self.key_uri(user), "-sign",
                            "-pkeyopt", "digest:sha256", "-in", digest_path, "-out", signature_path)
                self.assertEqual(len(self.requests("signature")), before + 1)
                done = self.openssl("pkeyutl", "-verify", "-certin", "-inkey", self.home.certificate_file(user),
                                    "-pkeyopt", "digest:sha256", "-in", digest_path, "-sigfile", signature_path)
                self.assertIn("Signature Verified Successfully", done.stdout)

    def test_module_path_from_the_environment(self):
        # libp11 also takes the module from PKCS11_MODULE_PATH, without a configuration file.
        env = dict(self.home.env, PKCS11_MODULE_PATH=self.home.module)
        message_path = self.write("environment.msg", b"module from the environment")
        signature_path = self.home.path("environment.sig")
        self.engine("dgst", "-sha256", "-keyform", "engine", "-sign", self.key_uri("rsa2048"),
                    "-out", signature_path, message_path, env=env)
        self.assert_sha256_signature("rsa2048", message_path, signature_path)

    def test_dgst_signs_a_message(self):
        for user in USERS:
            with self.subTest(user=user):
                message_path = self.write(user + ".msg", ("a message of %s" % user).encode() * 100)
                signature_path = self.home.path(user + ".dgst.sig")
                self.engine("dgst", "-sha256", "-keyform", "engine", "-sign", self.key_uri(user),
                            "-out", signature_path, message_path)
                self.assert_sha256_signature(user, message_path, signature_path)

    def test_certificate_request_signed_by_the_remote_key(self):
        request_path = self.home.path("request.pem")
        self.engine("req", "-new", "-keyform", "engine", "-key", self.key_uri("rsa4096"), "-subj", "/CN=host test",
                    "-sha256", "-out", request_path)
        done = self.openssl("req", "-in", request_path, "-verify", "-noout")
        self.assertIn("verify OK", done.stdout + done.stderr)
        request_key = self.openssl("req", "-in", request_path, "-noout", "-pubkey").stdout
        certificate_key = self.openssl("x509", "-in", self.home.certificate_file("rsa4096"), "-noout",
                                       "-pubkey").stdout
        self.assertEqual(request_key, certificate_key)

    def test_pss_padding_is_refused_before_the_provider(self):
        digest_path = self.write("pss.digest", os.urandom(32))
        before = len(self.requests("signature"))
        done = self.engine("pkeyutl", "-keyform", "engine", "-inkey", self.key_uri("rsa2048"), "-sign",
                           "-pkeyopt", "digest:sha256", "-pkeyopt", "rsa_padding_mode:pss", "-in", digest_path,
                           "-out", self.home.path("pss.sig"), check=False)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("Mechanism invalid", done.stderr)
        self.assertEqual(len(self.requests("signature")), before)

    def test_unknown_key_id_is_not_found(self):
        done = self.engine("pkeyutl", "-keyform", "engine", "-inkey", "pkcs11:id=%00%01;type=private", "-sign",
                           "-in", self.write("unknown.digest", bytes(32)), "-out", self.home.path("unknown.sig"),
                           check=False)
        self.assertNotEqual(done.returncode, 0)
        path = self.home.path("unknown.sig")
        self.assertFalse(os.path.exists(path) and os.path.getsize(path))


if __name__ == "__main__":
    unittest.main()
