#!/usr/bin/python3
"""OpenSC's own self-test of a token, `pkcs11-tool --test --login`, with the module and both users'
certificates, on both roads of a signature: with the access tokens stored (no approval), and by
the push approval (no stored token; the stand-in's phone approves each device code by itself).
It ends with "No errors": every mechanism, key and operation the module announces works as
announced (CKM_RSA_PKCS signs remotely and verifies locally with the public key)."""

import unittest

from hostcheck import HomeTest
from provisioned_home import USERS


class SelfTest:
    programs = ("pkcs11-tool",)

    def run_self_test(self):
        done = self.home.run(["pkcs11-tool", "--module", self.home.module, "--test", "--login"], check=False,
                             timeout=600)
        output = done.stdout + done.stderr
        self.assertEqual(done.returncode, 0, output)
        self.assertRegex(output, r"(?m)^No errors$")
        self.assertNotRegex(output, r"\d+ errors?")
        return output

    def signature_requests(self):
        return [entry for entry in self.home.provider.requests("signature") if entry.get("reply_status") == 200]


class StoredTokenSelfTest(SelfTest, HomeTest):
    stored_tokens = USERS

    def test_self_test_has_no_errors(self):
        before = len(self.signature_requests())
        output = self.run_self_test()
        # Both keys signed through the provider, without asking the phone.
        self.assertGreaterEqual(len(self.signature_requests()) - before, len(USERS), output)
        self.assertEqual(self.home.provider.requests("devicecode"), [])

    def test_installation_shows_nothing_of_the_programs_it_starts(self):
        # The desktop starts the token extension ("ParamAction=UPDATE"); what that program would
        # print belongs to nobody's terminal.
        done = self.home.run([self.home.desktop, "--install-certificates"])
        self.assertIn("installed certificates:", done.stdout)
        self.assertNotIn("ParamAction", done.stdout + done.stderr)


class PushSelfTest(SelfTest, HomeTest):
    standin_arguments = ("--auto-approve", "0.3")
    stored_tokens = ()

    def test_self_test_has_no_errors(self):
        output = self.run_self_test()
        # Each key's first signature was approved on the phone.
        self.assertGreaterEqual(len(self.home.provider.requests("devicecode")), len(USERS), output)
        self.assertGreaterEqual(len(self.signature_requests()), len(USERS), output)


if __name__ == "__main__":
    unittest.main()
