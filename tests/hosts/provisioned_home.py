#!/usr/bin/python3
"""A home in which host programs find Tokora's certificates and can sign.

    with ProvisionedHome() as home:      # arguments go to the stand-in, e.g. "--auto-approve", "2"
        home.env                     # environment for a host program (HOME, bundle folder, PATH)
        home.module                  # path of Tokora_PKCS11.so
        home.store_token("rsa2048")  # an access token in the token store: no approval is asked
        home.provider.approve(wait=10)
        home.certificate_file("rsa2048")

It starts the stand-in provider (extra arguments go to it), makes a scratch home with the
product configuration pointed at it, and installs the user's certificates with
Tokora_Desktop --install-certificates, as a user does after associating the computer.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "servers", "provider"))
from control import StandinProvider  # noqa: E402

USERS = ("rsa2048", "rsa4096")


class ProvisionError(Exception):
    pass


def build_dir():
    """The build folder CTest names (TOKORA_BUILD_DIR), else ./build of the source tree."""
    return os.environ.get("TOKORA_BUILD_DIR") or os.path.join(HERE, "..", "..", "build")


class ProvisionedHome:
    def __init__(self, *standin_arguments, build=None, install=True, bundles_dir=None):
        self.build_dir = os.path.abspath(build or build_dir())
        self.module = os.path.join(self.build_dir, "lib", "Tokora_PKCS11.so")
        self.bundles_dir = bundles_dir or os.path.join(self.build_dir, "bundles")
        self.desktop = os.path.join(self.build_dir, "bundles", "Tokora_Desktop.app", "Contents", "MacOS",
                                    "Tokora_Desktop")
        self.store_token_tool = os.path.join(self.build_dir, "tests", "tools", "tokora_store_token")
        self.root = tempfile.mkdtemp(prefix="tokora-host-")
        os.chmod(self.root, 0o700)
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.home, "Downloads", ".Tokora")
        os.makedirs(self.work, mode=0o700)
        os.chmod(os.path.join(self.home, "Downloads"), 0o700)
        try:
            self.provider = StandinProvider(*standin_arguments)
            self.provider.users()  # the users' keys are made in the background; this waits for them
            self.write_configuration()
            self.env = self.host_environment()
            if install:
                self.install_certificates()
        except Exception:
            self.close()
            raise

    def write_configuration(self, extra=""):
        path = os.path.join(self.work, "Tokora.conf")
        with open(path, "w") as conf:
            # Provider and web-info reports on the stand-in: nothing the programs send leaves loopback.
            conf.write(self.provider.home_settings() + extra)
        os.chmod(path, 0o600)

    def host_environment(self):
        env = {"HOME": self.home, "TOKORA_BUNDLES_DIR": self.bundles_dir, "LANG": "C.UTF-8"}
        for name in ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "JAVA_HOME"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def run(self, command, timeout=120, check=True, input=None):
        """Runs a program in the home; returns the CompletedProcess (text output)."""
        done = subprocess.run(command, env=self.env, cwd=self.root, input=input, capture_output=True, text=True,
                              timeout=timeout)
        if check and done.returncode != 0:
            raise ProvisionError("%s exited %d\n%s\n%s" % (command, done.returncode, done.stdout, done.stderr))
        return done

    def install_certificates(self):
        return self.run([self.desktop, "--install-certificates"]).stdout

    def certificate_file(self, user):
        path = os.path.join(self.root, user + ".pem")
        if not os.path.exists(path):
            with open(path, "w") as out:
                out.write(self.provider.certificate_pem(user))
        return path

    def key_id(self, user):
        """CKA_ID of the user's objects: the certificate serial as upper-case hex text, two digits a byte."""
        from cryptography import x509
        serial = x509.load_pem_x509_certificate(self.provider.certificate_pem(user).encode()).serial_number
        text = "%X" % serial
        return ("0" + text if len(text) % 2 else text).encode("ascii")

    def store_token(self, user, lifetime=3600):
        """An access token of the user in the token store, as an approval leaves it."""
        token = self.provider.issue_token("access", user=user)
        self.run([self.store_token_tool, self.certificate_file(user), str(lifetime)], input=token + "\n")

    def path(self, name):
        return os.path.join(self.root, name)

    def close(self):
        provider = getattr(self, "provider", None)
        if provider is not None:
            provider.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
