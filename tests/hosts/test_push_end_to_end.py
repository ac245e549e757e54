#!/usr/bin/python3
"""A signature with no stored access token, end to end: pkcs11-tool signs, the module starts the real
Tokora_AUX "PUSH", the stand-in's phone answers, and the signature verifies. The approval leaves the
token stored, so the next signature asks the phone nothing; a refusal fails the signature."""

import glob
import os
import subprocess
import time
import unittest

from hostcheck import HomeTest, digest_info_sha256

PHONE_WAIT = 60


class PushEndToEndTest(HomeTest):
    programs = ("pkcs11-tool", "openssl")
    stored_tokens = ()

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.home.write_configuration("[Log]\nLOG_Enabled=1\n")

    def serial(self, user):
        return self.home.key_id(user).decode("ascii")

    def user_requests(self, endpoint, user):
        """The stand-in's requests of one endpoint that concern the user's certificate."""
        key = {"devicecode": "serialNumber", "signature": "certificate_alias"}[endpoint]
        return [request for request in self.requests(endpoint)
                if (request.get("body") or {}).get(key) == self.serial(user)]

    def start_signing(self, user, message):
        """pkcs11-tool signing the SHA-256 DigestInfo of message, left running."""
        block_path = self.write(user + ".block", digest_info_sha256(message))
        signature_path = self.home.path(user + ".sig")
        if os.path.exists(signature_path):
            os.remove(signature_path)
        process = subprocess.Popen(["pkcs11-tool", "--module", self.home.module, "--sign", "-m", "RSA-PKCS",
                                    "--id", self.home.key_id(user).hex(), "-i", block_path, "-o", signature_path],
                                   env=self.home.env, cwd=self.home.root, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process, signature_path

    def finish(self, process):
        out, err = process.communicate(timeout=240)
        return process.returncode, out + err

    def wait_for_code(self, user, known):
        """Waits until the module (through Tokora_AUX) asks the provider for a new approval code."""
        deadline = time.monotonic() + PHONE_WAIT
        while time.monotonic() < deadline:
            asked = self.user_requests("devicecode", user)
            if len(asked) > known:
                return asked
            time.sleep(0.2)
        self.fail("no approval was asked for %s" % user)

    def test_approval_signs_and_leaves_the_token_stored(self):
        user = "rsa2048"
        message = b"first signature, approved on the phone"
        process, signature_path = self.start_signing(user, message)
        self.wait_for_code(user, 0)
        # Waiting for the phone: still running, nothing signed yet.
        self.assertIsNone(process.poll())
        self.assertEqual(self.user_requests("signature", user), [])
        self.home.provider.approve(wait=PHONE_WAIT)
        returncode, output = self.finish(process)
        self.assertEqual(returncode, 0, output)
        self.assert_signature_recovers(user, signature_path, digest_info_sha256(message))
        self.assert_sha256_signature(user, self.write("first.msg", message), signature_path)
        signed = self.user_requests("signature", user)
        self.assertEqual(len(signed), 1)
        self.assertEqual(signed[0]["token"]["kind"], "access")
        # The approval window's program did the asking.
        self.assertTrue(glob.glob(os.path.join(self.home.work, "Log", "*Tokora_AUX*.log")),
                        os.listdir(os.path.join(self.home.work, "Log")))

        # The stored token serves the next signature: no new code, no polling, one more signature.
        polls = len(self.requests("token"))
        message = b"second signature, no phone"
        process, signature_path = self.start_signing(user, message)
        returncode, output = self.finish(process)
        self.assertEqual(returncode, 0, output)
        self.assert_signature_recovers(user, signature_path, digest_info_sha256(message))
        self.assertEqual(len(self.user_requests("devicecode", user)), 1)
        self.assertEqual(len(self.requests("token")), polls)
        self.assertEqual(len(self.user_requests("signature", user)), 2)

    def test_refusal_fails_the_signature_and_stores_nothing(self):
        user = "rsa4096"
        process, signature_path = self.start_signing(user, b"refused on the phone")
        # pkcs11-tool tries a failed C_Sign once more in parts (C_SignUpdate, C_SignFinal): two approvals.
        for known in (0, 1):
            self.wait_for_code(user, known)
            self.home.provider.reject(wait=PHONE_WAIT)
        returncode, output = self.finish(process)
        self.assertNotEqual(returncode, 0, output)
        self.assertIn("C_SignFinal failed: rv = CKR_FUNCTION_CANCELED", output)
        self.assertFalse(os.path.exists(signature_path) and os.path.getsize(signature_path))
        self.assertEqual(self.user_requests("signature", user), [])

        # Nothing was stored: the next signature asks the phone again.
        message = b"approved after a refusal"
        process, signature_path = self.start_signing(user, message)
        self.wait_for_code(user, 2)
        self.home.provider.approve(wait=PHONE_WAIT)
        returncode, output = self.finish(process)
        self.assertEqual(returncode, 0, output)
        self.assert_signature_recovers(user, signature_path, digest_info_sha256(message))
        self.assertEqual(len(self.user_requests("signature", user)), 1)


if __name__ == "__main__":
    unittest.main()
