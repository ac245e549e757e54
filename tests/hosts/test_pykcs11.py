#!/usr/bin/python3
"""PyKCS11 (the module loaded into this Python process): texts, objects found by class and by ID,
attribute values compared with the stand-in's certificates, signatures, the results a host gets for
misuse, and four threads signing at once in sessions of their own."""

import ctypes
import os
import threading
import unittest

import PyKCS11
from PyKCS11 import LowLevel

from hostcheck import KEY_BYTES, HomeTest, digest_info_sha256
from provisioned_home import USERS

RSA_PKCS = PyKCS11.Mechanism(PyKCS11.CKM_RSA_PKCS).to_native()
SECRET_PARTS = (PyKCS11.CKA_PRIVATE_EXPONENT, PyKCS11.CKA_PRIME_1, PyKCS11.CKA_PRIME_2, PyKCS11.CKA_EXPONENT_1,
                PyKCS11.CKA_EXPONENT_2, PyKCS11.CKA_COEFFICIENT)


def session_handle(value):
    handle = LowLevel.CK_SESSION_HANDLE()
    handle.assign(value)
    return handle


def object_handle(value):
    handle = LowLevel.CK_OBJECT_HANDLE()
    handle.assign(value)
    return handle


def mechanism(kind):
    return PyKCS11.Mechanism(kind).to_native()


def data(values=b"data"):
    return PyKCS11.ckbytelist(values)


class CK_MECHANISM(ctypes.Structure):
    _fields_ = [("mechanism", ctypes.c_ulong), ("pParameter", ctypes.c_void_p), ("ulParameterLen", ctypes.c_ulong)]


class DirectSigner:
    """C_SignInit and C_Sign through ctypes, which lets go of the interpreter lock during the call (PyKCS11
    keeps it), so that threads are inside the module at the same time."""

    def __init__(self, path):
        self.module = ctypes.CDLL(path)  # the image PyKCS11 loaded and initialised
        for name in ("C_SignInit", "C_Sign"):
            getattr(self.module, name).restype = ctypes.c_ulong

    def sign(self, session, key, block):
        rsa_pkcs = CK_MECHANISM(PyKCS11.CKM_RSA_PKCS, None, 0)
        result = self.module.C_SignInit(ctypes.c_ulong(session), ctypes.byref(rsa_pkcs), ctypes.c_ulong(key))
        if result != PyKCS11.CKR_OK:
            raise PyKCS11.PyKCS11Error(result)
        length = ctypes.c_ulong(0)
        for output in (None, "buffer"):
            buffer = ctypes.create_string_buffer(length.value) if output else None
            result = self.module.C_Sign(ctypes.c_ulong(session), block, ctypes.c_ulong(len(block)), buffer,
                                        ctypes.byref(length))
            if result != PyKCS11.CKR_OK:
                raise PyKCS11.PyKCS11Error(result)
        return buffer.raw[:length.value]


class PyKCS11Test(HomeTest):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The module reads the home of the process it is loaded into, at load time.
        saved = {name: os.environ.get(name) for name in cls.home.env}
        os.environ.update(cls.home.env)
        cls.addClassCleanup(cls.restore_environment, saved)
        cls.pkcs11 = PyKCS11.PyKCS11Lib()
        cls.pkcs11.load(cls.home.module)
        cls.addClassCleanup(cls.pkcs11.lib.Unload)
        cls.lib = cls.pkcs11.lib

    @staticmethod
    def restore_environment(saved):
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value

    def open_session(self):
        session = self.pkcs11.openSession(0, PyKCS11.CKF_SERIAL_SESSION)
        self.addCleanup(self.lib.C_CloseSession, session.session)
        return session

    def find(self, session, *template):
        return session.findObjects(list(template))

    def one(self, session, object_class, user):
        found = self.find(session, (PyKCS11.CKA_CLASS, object_class), (PyKCS11.CKA_ID, self.home.key_id(user)))
        self.assertEqual(len(found), 1, (object_class, user))
        return found[0]

    def binary(self, session, handle, attribute):
        return bytes(session.getAttributeValue(handle, [attribute], allAsBinary=True)[0])

    def test_texts_are_blank_padded(self):
        info = self.pkcs11.getInfo()
        self.assertEqual(info.cryptokiVersion, (2, 20))
        self.assertEqual(info.libraryDescription, "Tokora PKCS#11 Library".ljust(32))
        self.assertEqual(len(info.manufacturerID), 32)
        self.assertTrue(info.manufacturerID.strip())
        token = self.pkcs11.getTokenInfo(0)
        for text, size in ((token.label, 32), (token.manufacturerID, 32), (token.model, 16),
                           (token.serialNumber, 16)):
            self.assertEqual(len(text), size, repr(text))
            self.assertNotIn("\0", text)
        self.assertEqual(token.label.rstrip(" "), "Tokora")
        flags = token.flags2text()
        self.assertIn("CKF_PROTECTED_AUTHENTICATION_PATH", flags)
        self.assertIn("CKF_TOKEN_INITIALIZED", flags)
        self.assertEqual(self.pkcs11.getSlotList(tokenPresent=True), [0])
        self.assertEqual(self.pkcs11.getMechanismList(0), ["CKM_RSA_PKCS"])

    def test_find_by_class_and_by_id(self):
        session = self.open_session()
        everything = self.find(session)
        handles = [handle.value() for handle in everything]
        self.assertEqual(len(handles), 3 * len(USERS))
        self.assertEqual(len(set(handles)), len(handles))
        self.assertNotIn(0, handles)
        for object_class in (PyKCS11.CKO_CERTIFICATE, PyKCS11.CKO_PUBLIC_KEY, PyKCS11.CKO_PRIVATE_KEY):
            with self.subTest(object_class=object_class):
                found = self.find(session, (PyKCS11.CKA_CLASS, object_class))
                ids = sorted(self.binary(session, handle, PyKCS11.CKA_ID) for handle in found)
                self.assertEqual(ids, sorted(self.home.key_id(user) for user in USERS))
        for user in USERS:
            found = self.find(session, (PyKCS11.CKA_ID, self.home.key_id(user)))
            classes = [session.getAttributeValue(handle, [PyKCS11.CKA_CLASS])[0] for handle in found]
            self.assertEqual(sorted(classes), [PyKCS11.CKO_CERTIFICATE, PyKCS11.CKO_PUBLIC_KEY,
                                               PyKCS11.CKO_PRIVATE_KEY])
        self.assertEqual(self.find(session, (PyKCS11.CKA_ID, b"00")), [])

    def test_certificate_attributes_are_the_issued_certificate(self):
        session = self.open_session()
        for user in USERS:
            with self.subTest(user=user):
                certificate = self.certificate(user)
                handle = self.one(session, PyKCS11.CKO_CERTIFICATE, user)
                self.assertEqual(self.binary(session, handle, PyKCS11.CKA_VALUE), self.certificate_der(user))
                self.assertEqual(self.binary(session, handle, PyKCS11.CKA_SUBJECT),
                                 certificate.subject.public_bytes())
                self.assertEqual(self.binary(session, handle, PyKCS11.CKA_ISSUER), certificate.issuer.public_bytes())
                serial = certificate.serial_number.to_bytes((certificate.serial_number.bit_length() + 8) // 8, "big")
                self.assertEqual(self.binary(session, handle, PyKCS11.CKA_SERIAL_NUMBER),
                                 bytes([0x02, len(serial)]) + serial)
                self.assertEqual(session.getAttributeValue(handle, [PyKCS11.CKA_CERTIFICATE_TYPE])[0],
                                 PyKCS11.CKC_X_509)

    def test_key_attributes_match_the_certificate(self):
        session = self.open_session()
        for user in USERS:
            with self.subTest(user=user):
                numbers = self.certificate(user).public_key().public_numbers()
                for object_class in (PyKCS11.CKO_PUBLIC_KEY, PyKCS11.CKO_PRIVATE_KEY):
                    handle = self.one(session, object_class, user)
                    modulus, exponent, key_type = session.getAttributeValue(
                        handle, [PyKCS11.CKA_MODULUS, PyKCS11.CKA_PUBLIC_EXPONENT, PyKCS11.CKA_KEY_TYPE],
                        allAsBinary=True)
                    self.assertEqual(int.from_bytes(bytes(modulus), "big"), numbers.n)
                    self.assertEqual(len(bytes(modulus).lstrip(b"\0")), KEY_BYTES[user])
                    self.assertEqual(int.from_bytes(bytes(exponent), "big"), numbers.e)
                    self.assertEqual(int.from_bytes(bytes(key_type), "little"), PyKCS11.CKK_RSA)
                public = self.one(session, PyKCS11.CKO_PUBLIC_KEY, user)
                bits, public_sign, public_verify = session.getAttributeValue(
                    public, [PyKCS11.CKA_MODULUS_BITS, PyKCS11.CKA_SIGN, PyKCS11.CKA_VERIFY])
                self.assertEqual(bits, numbers.n.bit_length())
                self.assertEqual([public_sign, public_verify], [False, True])
                private = self.one(session, PyKCS11.CKO_PRIVATE_KEY, user)
                flags = session.getAttributeValue(private, [PyKCS11.CKA_SENSITIVE, PyKCS11.CKA_ALWAYS_SENSITIVE,
                                                            PyKCS11.CKA_EXTRACTABLE, PyKCS11.CKA_SIGN,
                                                            PyKCS11.CKA_PRIVATE, PyKCS11.CKA_ALWAYS_AUTHENTICATE])
                self.assertEqual(flags, [True, True, False, True, True, False])
                # A search for the signing key by id finds the private key alone.
                signing = self.find(session, (PyKCS11.CKA_SIGN, True), (PyKCS11.CKA_ID, self.home.key_id(user)))
                self.assertEqual([handle.value() for handle in signing], [private.value()])
                # The key lives in the provider's HSM: no private part comes out.
                for value in session.getAttributeValue(private, list(SECRET_PARTS)):
                    self.assertFalse(value)

    def test_absent_attribute_leaves_the_others_filled(self):
        session = self.open_session()
        private = self.one(session, PyKCS11.CKO_PRIVATE_KEY, "rsa2048")
        template = LowLevel.ckattrlist(2)
        template[0].SetType(PyKCS11.CKA_ID)
        template[1].SetType(PyKCS11.CKA_MODULUS_BITS)
        self.assertEqual(self.lib.C_GetAttributeValue(session.session, private, template),
                         PyKCS11.CKR_ATTRIBUTE_TYPE_INVALID)
        self.assertEqual(template[0].GetLen(), len(self.home.key_id("rsa2048")))

    def test_signatures_of_each_user_verify(self):
        session = self.open_session()
        for user in USERS:
            with self.subTest(user=user):
                message = ("signed through PyKCS11 by %s" % user).encode()
                before = len(self.requests("signature"))
                signature = session.sign(self.one(session, PyKCS11.CKO_PRIVATE_KEY, user),
                                         digest_info_sha256(message), PyKCS11.MechanismRSAPKCS1)
                self.assertEqual(len(signature), KEY_BYTES[user])
                self.assert_pkcs1_sha256(user, message, signature)
                self.assertEqual(len(self.requests("signature")), before + 1)

    def test_short_buffer_keeps_the_signature_for_the_next_call(self):
        session = self.open_session()
        key = self.one(session, PyKCS11.CKO_PRIVATE_KEY, "rsa2048")
        message = b"short buffer first"
        before = len(self.requests("signature"))
        self.assertEqual(self.lib.C_SignInit(session.session, RSA_PKCS, key), PyKCS11.CKR_OK)
        short = PyKCS11.ckbytelist([0] * (KEY_BYTES["rsa2048"] - 1))
        self.assertEqual(self.lib.C_Sign(session.session, data(digest_info_sha256(message)), short),
                         PyKCS11.CKR_BUFFER_TOO_SMALL)
        full = PyKCS11.ckbytelist([0] * KEY_BYTES["rsa2048"])
        self.assertEqual(self.lib.C_Sign(session.session, data(digest_info_sha256(message)), full), PyKCS11.CKR_OK)
        self.assert_pkcs1_sha256("rsa2048", message, full)
        self.assertEqual(len(self.requests("signature")), before + 1)
        # The operation has ended: the session takes a new one.
        self.assertEqual(self.lib.C_SignInit(session.session, RSA_PKCS, key), PyKCS11.CKR_OK)

    def test_closing_a_session_discards_its_operation_unsigned(self):
        before = len(self.requests("signature"))
        first = self.pkcs11.openSession(0, PyKCS11.CKF_SERIAL_SESSION)
        key = self.one(first, PyKCS11.CKO_PRIVATE_KEY, "rsa4096")
        self.assertEqual(self.lib.C_SignInit(first.session, RSA_PKCS, key), PyKCS11.CKR_OK)
        self.assertEqual(self.lib.C_SignUpdate(first.session, data(b"never signed")), PyKCS11.CKR_OK)
        self.assertEqual(self.lib.C_CloseSession(first.session), PyKCS11.CKR_OK)
        self.assertEqual(self.lib.C_GetSessionInfo(first.session, LowLevel.CK_SESSION_INFO()),
                         PyKCS11.CKR_SESSION_HANDLE_INVALID)
        self.assertEqual(len(self.requests("signature")), before)
        second = self.open_session()
        self.assertEqual(self.lib.C_SignInit(second.session, RSA_PKCS, key), PyKCS11.CKR_OK)

    def key_of_class(self, session_handle, object_class):
        """The rsa2048 user's object of the class, found through the raw session handle."""
        template = LowLevel.ckattrlist(2)
        template[0].SetNum(PyKCS11.CKA_CLASS, object_class)
        template[1].SetBin(PyKCS11.CKA_ID, PyKCS11.ckbytelist(self.home.key_id("rsa2048")))
        found = LowLevel.ckobjlist(2)
        self.assertEqual(self.lib.C_FindObjectsInit(session_handle, template), PyKCS11.CKR_OK)
        self.assertEqual(self.lib.C_FindObjects(session_handle, found), PyKCS11.CKR_OK)
        self.assertEqual(self.lib.C_FindObjectsFinal(session_handle), PyKCS11.CKR_OK)
        self.assertEqual(len(found), 1, object_class)
        return found[0]

    def test_misuse_answers(self):
        def sign_init(kind=PyKCS11.CKM_RSA_PKCS, session=None, key=None):
            return lambda s, k: self.lib.C_SignInit(session or s, mechanism(kind), k if key is None else key)

        def twice(call):
            return lambda s, k: call(s, k) or call(s, k)

        def find_init(s, k):
            return self.lib.C_FindObjectsInit(s, LowLevel.ckattrlist(0))

        def closed(s, k):
            self.lib.C_CloseSession(s)
            return self.lib.C_GetSessionInfo(s, LowLevel.CK_SESSION_INFO())

        cases = [
            # (what, call(session, private key handle) -> CK_RV, expected results)
            ("sign without init", lambda s, k: self.lib.C_Sign(s, data(), PyKCS11.ckbytelist()), {0x91}),
            ("sign update without init", lambda s, k: self.lib.C_SignUpdate(s, data()), {0x91}),
            ("sign final without init", lambda s, k: self.lib.C_SignFinal(s, PyKCS11.ckbytelist()), {0x91}),
            ("hash-and-sign mechanism", sign_init(PyKCS11.CKM_SHA256_RSA_PKCS), {0x70}),
            ("PSS mechanism", sign_init(PyKCS11.CKM_SHA256_RSA_PKCS_PSS), {0x70}),
            ("mechanism of another key type", sign_init(PyKCS11.CKM_ECDSA), {0x70}),
            ("unknown session handle", sign_init(session=session_handle(0xBEEF)), {0xB3}),
            ("session handle 0", sign_init(session=session_handle(0)), {0xB3}),
            ("closed session", closed, {0xB3}),
            ("unknown key handle", sign_init(key=object_handle(0xBEEF)), {0x60}),
            ("key handle 0", sign_init(key=object_handle(0)), {0x60}),
            ("public key", lambda s, k: self.lib.C_SignInit(s, RSA_PKCS, self.key_of_class(s, PyKCS11.CKO_PUBLIC_KEY)),
             {0x68}),
            ("certificate handle",
             lambda s, k: self.lib.C_SignInit(s, RSA_PKCS, self.key_of_class(s, PyKCS11.CKO_CERTIFICATE)), {0x60}),
            ("operation already active", twice(sign_init()), {0x90}),
            ("find without init", lambda s, k: self.lib.C_FindObjects(s, LowLevel.ckobjlist(4)), {0x91}),
            ("find final without init", lambda s, k: self.lib.C_FindObjectsFinal(s), {0x91}),
            ("find init twice", twice(find_init), {0x90}),
            ("encrypt init", lambda s, k: self.lib.C_EncryptInit(s, RSA_PKCS, k), {0x70}),
            ("decrypt init", lambda s, k: self.lib.C_DecryptInit(s, RSA_PKCS, k), {0x70}),
            ("digest init", lambda s, k: self.lib.C_DigestInit(s, mechanism(PyKCS11.CKM_SHA256)), {0x70}),
            ("create object", lambda s, k: self.lib.C_CreateObject(s, LowLevel.ckattrlist(0),
                                                                   LowLevel.CK_OBJECT_HANDLE()), {0x54}),
            ("mechanism info of hash-and-sign",
             lambda s, k: self.lib.C_GetMechanismInfo(0, PyKCS11.CKM_SHA256_RSA_PKCS, LowLevel.CK_MECHANISM_INFO()),
             {0x70}),
            ("session without CKF_SERIAL_SESSION",
             lambda s, k: self.lib.C_OpenSession(0, 0, LowLevel.CK_SESSION_HANDLE()), {0xB4}),
        ]
        before = len(self.requests("signature"))
        for what, call, expected in cases:
            with self.subTest(what):
                session = self.pkcs11.openSession(0, PyKCS11.CKF_SERIAL_SESSION)
                key = self.one(session, PyKCS11.CKO_PRIVATE_KEY, "rsa2048")
                try:
                    self.assertIn(call(session.session, key), expected)
                finally:
                    self.lib.C_CloseSession(session.session)
        self.assertEqual(len(self.requests("signature")), before, "a refused call reached the provider")

    def test_each_session_has_its_own_search(self):
        first, second = self.open_session(), self.open_session()
        self.assertNotEqual(first.session.value(), second.session.value())
        self.assertEqual(self.lib.C_FindObjectsInit(first.session, LowLevel.ckattrlist(0)), PyKCS11.CKR_OK)
        # A search open in one session neither blocks nor disturbs another.
        self.assertEqual(len(self.find(second)), 3 * len(USERS))
        found = LowLevel.ckobjlist(10)
        self.assertEqual(self.lib.C_FindObjects(first.session, found), PyKCS11.CKR_OK)
        self.assertEqual(len(found), 3 * len(USERS))
        self.assertEqual(self.lib.C_FindObjectsFinal(first.session), PyKCS11.CKR_OK)

    def test_random_numbers(self):
        session = self.open_session()
        first, second = bytes(session.generateRandom(32)), bytes(session.generateRandom(32))
        self.assertEqual(len(first), 32)
        self.assertNotEqual(first, second)
        session.seedRandom(b"more entropy")

    def test_four_threads_sign_at_once_in_their_own_sessions(self):
        direct = DirectSigner(self.home.module)
        signers = (("PyKCS11", lambda session, key, block: session.sign(key, block, PyKCS11.MechanismRSAPKCS1)),
                   ("ctypes", lambda session, key, block: direct.sign(session.session.value(), key.value(), block)))
        for name, sign in signers:
            with self.subTest(signer=name):
                self.sign_in_threads(sign)

    def sign_in_threads(self, sign):
        threads, rounds = 4, 3
        barrier = threading.Barrier(threads)
        results, failures = [], []
        lock = threading.Lock()

        def worker(number):
            try:
                session = self.pkcs11.openSession(0, PyKCS11.CKF_SERIAL_SESSION)
                try:
                    user = USERS[number % len(USERS)]
                    key = self.one(session, PyKCS11.CKO_PRIVATE_KEY, user)
                    barrier.wait(timeout=60)
                    for index in range(rounds):
                        message = ("thread %d signature %d" % (number, index)).encode()
                        signature = sign(session, key, digest_info_sha256(message))
                        with lock:
                            results.append((user, message, bytes(signature)))
                finally:
                    session.closeSession()
            except Exception as error:  # reported by the main thread
                with lock:
                    failures.append("thread %d: %r" % (number, error))

        before = len(self.requests("signature"))
        workers = [threading.Thread(target=worker, args=(number,)) for number in range(threads)]
        for thread in workers:
            thread.start()
        for thread in workers:
            thread.join(timeout=240)
            self.assertFalse(thread.is_alive(), "a signing thread did not finish")
        self.assertEqual(failures, [])
        self.assertEqual(len(results), threads * rounds)
        for user, message, signature in results:
            self.assert_pkcs1_sha256(user, message, signature)
        self.assertEqual(len(self.requests("signature")), before + threads * rounds)


if __name__ == "__main__":
    unittest.main()
