"""Test PKI made fresh for every run of the stand-in provider.

Two parts, as with a real provider:
  TLS       an EC P-256 root ("ca.pem", the file clients trust) and the server certificate for the
            provider's host names; made at start, in milliseconds.
  signing   an RSA 2048 root CA, an RSA 2048 issuing (intermediate) CA and the users: RSA keys of
            2048 and 4096 bits with their end-entity certificates. These are what the certificate
            list shows and what the signature service uses. A 4096-bit key takes a second or more
            to make, so this part is made on background threads and the server is ready before it;
            whatever needs it (certificate list, signature, control) waits for it.
"""

import datetime
import ipaddress
import os
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

# name, key bits, subject common name
USERS = (
    ("rsa2048", 2048, "TOKORA TESTE RSA2048:11111111111"),
    ("rsa4096", 4096, "TOKORA TESTE RSA4096:22222222222"),
)

# Roles as the provider's certificate list reports them ("certificateAuthorityId").
ROLE_ROOT, ROLE_CA, ROLE_END_ENTITY = 1, 2, 4


def serial_text(serial):
    """Upper-case hex of the serial's big-endian bytes, no leading zero byte (the client's form)."""
    return serial.to_bytes(max(1, (serial.bit_length() + 7) // 8), "big").hex().upper()


def pem(certificate):
    return certificate.public_bytes(serialization.Encoding.PEM).decode("ascii")


def _name(common_name):
    return x509.Name([
        x509.NameAttribute(NameOID.COUNTRY_NAME, "BR"),
        x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Corvane Test"),
        x509.NameAttribute(NameOID.COMMON_NAME, common_name),
    ])


def load_own_key(data):
    """A PEM private key this stand-in wrote itself (its key cache, the release fixtures), loaded
    without OpenSSL's RSA key check: its primality tests take a quarter of a second for a 4096-bit
    key, on every start, and the key is known good."""
    try:
        return serialization.load_pem_private_key(data, password=None, unsafe_skip_rsa_key_validation=True)
    except TypeError:  # python3-cryptography before 39 has the backend's switch for its own tests
        from cryptography.hazmat.backends.openssl.backend import backend
        backend._rsa_skip_check_key = True
        return serialization.load_pem_private_key(data, password=None)


def _rsa(bits, cache=None, name=None):
    """A new RSA key, or the one kept in the cache folder under name (made and kept there the first time)."""
    if cache is None:
        return rsa.generate_private_key(public_exponent=65537, key_size=bits)
    path = os.path.join(cache, "%s-%d.key" % (name, bits))
    try:
        with open(path, "rb") as kept:
            return load_own_key(kept.read())
    except (OSError, ValueError):
        pass
    key = rsa.generate_private_key(public_exponent=65537, key_size=bits)
    os.makedirs(cache, mode=0o700, exist_ok=True)
    # Written whole under another name, then renamed: a run reading it never sees half a key.
    temporary = "%s.%d.tmp" % (path, os.getpid())
    with open(os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb") as out:
        out.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption()))
    os.replace(temporary, path)
    return key


def _certificate(subject, public_key, issuer, issuer_key, extensions, days=30):
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    builder = (x509.CertificateBuilder()
               .subject_name(subject)
               .issuer_name(issuer.subject if issuer is not None else subject)
               .public_key(public_key)
               .serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(days=1))
               .not_valid_after(now + datetime.timedelta(days=days))
               .add_extension(x509.SubjectKeyIdentifier.from_public_key(public_key), critical=False)
               .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_key.public_key()),
                              critical=False))
    for extension, critical in extensions:
        builder = builder.add_extension(extension, critical=critical)
    return builder.sign(issuer_key, hashes.SHA256())


def _ca_usage():
    return x509.KeyUsage(digital_signature=False, content_commitment=False, key_encipherment=False,
                         data_encipherment=False, key_agreement=False, key_cert_sign=True, crl_sign=True,
                         encipher_only=False, decipher_only=False)


class User:
    """A user's key and end-entity certificate; the private key never leaves this object."""

    def __init__(self, name, bits, common_name, key, issuer, issuer_key):
        self.name = name
        self.bits = bits
        self._key = key
        usage = x509.KeyUsage(digital_signature=True, content_commitment=True, key_encipherment=True,
                              data_encipherment=False, key_agreement=False, key_cert_sign=False,
                              crl_sign=False, encipher_only=False, decipher_only=False)
        self.certificate = _certificate(
            _name(common_name), self._key.public_key(), issuer, issuer_key,
            [(x509.BasicConstraints(ca=False, path_length=None), True), (usage, True),
             (x509.ExtendedKeyUsage([ExtendedKeyUsageOID.CLIENT_AUTH, ExtendedKeyUsageOID.EMAIL_PROTECTION]),
              False)])
        self.serial = serial_text(self.certificate.serial_number)
        self.subject = common_name
        numbers = self._key.private_numbers()
        self._crt = (numbers.p, numbers.q, numbers.dmp1, numbers.dmq1, numbers.iqmp)
        self.modulus = numbers.public_numbers.n
        self.key_bytes = (self.modulus.bit_length() + 7) // 8

    def raw_sign(self, block):
        """The bare private-key operation m^d mod n on a block exactly as long as the key."""
        if len(block) != self.key_bytes:
            raise ValueError("block of %d bytes for a %d-byte key" % (len(block), self.key_bytes))
        message = int.from_bytes(block, "big")
        if message >= self.modulus:
            raise ValueError("block not below the modulus")
        p, q, dp, dq, q_inverse = self._crt
        m1, m2 = pow(message, dp, p), pow(message, dq, q)
        result = m2 + q * ((q_inverse * (m1 - m2)) % p)
        return result.to_bytes(self.key_bytes, "big")

    def describe(self):
        public = self.certificate.public_key().public_bytes(serialization.Encoding.PEM,
                                                            serialization.PublicFormat.SubjectPublicKeyInfo)
        return {"name": self.name, "bits": self.bits, "serial": self.serial, "subject": self.subject,
                "certificate_pem": pem(self.certificate), "public_key_pem": public.decode("ascii")}


class PKI:
    """The TLS files at once, the signing PKI in the background; files go into workdir."""

    def __init__(self, workdir, tls_names, key_cache=None):
        self.workdir = workdir
        self.key_cache = key_cache
        self.ca_file, self.tls_files = self._make_tls(tls_names)
        self._done = threading.Event()
        self._error = None
        threading.Thread(target=self._make_signing, daemon=True).start()

    def _write(self, name, text):
        path = os.path.join(self.workdir, name)
        with open(path, "w") as out:
            out.write(text)
        return path

    def _make_tls(self, names):
        root_key, key = ec.generate_private_key(ec.SECP256R1()), ec.generate_private_key(ec.SECP256R1())
        root = _certificate(_name("Tokora Test TLS Root"), root_key.public_key(), None, root_key,
                            [(x509.BasicConstraints(ca=True, path_length=0), True), (_ca_usage(), True)])
        alt_names = [x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]
        alt_names += [x509.DNSName(name) for name in names]
        certificate = _certificate(
            _name(names[0]), key.public_key(), root, root_key,
            [(x509.BasicConstraints(ca=False, path_length=None), True),
             (x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), False),
             (x509.SubjectAlternativeName(alt_names), False)])
        key_pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption()).decode("ascii")
        return self._write("ca.pem", pem(root)), (self._write("server.pem", pem(certificate)),
                                                  self._write("server.key", key_pem))

    def _make_signing(self):
        try:
            sizes = dict([("root", 2048), ("ca", 2048)] + [(name, bits) for name, bits, _ in USERS])
            keys = {}
            makers = [threading.Thread(target=lambda name=name, bits=bits: keys.__setitem__(name, _rsa(bits, self.key_cache, name)))
                      for name, bits in sizes.items()]
            for maker in makers:
                maker.start()
            for maker in makers:
                maker.join()
            self._root = _certificate(_name("Tokora Test Root CA"), keys["root"].public_key(), None, keys["root"],
                                      [(x509.BasicConstraints(ca=True, path_length=1), True), (_ca_usage(), True)],
                                      days=60)
            self._ca = _certificate(_name("Tokora Test Issuing CA"), keys["ca"].public_key(), self._root,
                                    keys["root"],
                                    [(x509.BasicConstraints(ca=True, path_length=0), True), (_ca_usage(), True)],
                                    days=45)
            self._users = [User(name, bits, common_name, keys[name], self._ca, keys["ca"])
                           for name, bits, common_name in USERS]
            os.makedirs(os.path.join(self.workdir, "signing"), exist_ok=True)
            self._write(os.path.join("signing", "chain.pem"), pem(self._ca) + pem(self._root))
            for user in self._users:
                self._write(os.path.join("signing", user.name + ".pem"), pem(user.certificate))
        except Exception as error:  # reported to whoever asks for the signing PKI
            self._error = repr(error)
        finally:
            self._done.set()

    def _wait(self):
        self._done.wait()
        if self._error is not None:
            raise RuntimeError("the signing PKI failed: " + self._error)

    @property
    def root(self):
        self._wait()
        return self._root

    @property
    def ca(self):
        self._wait()
        return self._ca

    def users(self):
        """Every user, in the order of USERS, once the signing PKI exists."""
        self._wait()
        return list(self._users)

    def user(self, name):
        return next((user for user in self.users() if user.name == name), None)

    def user_by_serial(self, serial):
        return next((user for user in self.users() if user.serial == serial), None)

    def certificate_list(self):
        """(PEM, role) of every certificate the provider lists: root, CA, then the end entities."""
        rows = [(pem(self.root), ROLE_ROOT), (pem(self.ca), ROLE_CA)]
        return rows + [(pem(user.certificate), ROLE_END_ENTITY) for user in self.users()]
