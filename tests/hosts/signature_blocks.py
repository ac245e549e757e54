#!/usr/bin/python3
"""What a host program had the provider sign, read back from the stand-in's request log.

The module pads the host's data as a PKCS#1 v1.5 block of type 1 and sends the block to the
signature service; the log keeps the request body, so a test can see exactly which DigestInfo the
host handed to CKM_RSA_PKCS.
"""

import base64

from cryptography import x509

SHA256_DIGEST_INFO_PREFIX = bytes.fromhex("3031300d060960864801650304020105000420")


def signature_requests(provider):
    """[(certificate alias, [block, ...]), ...] of every signature request so far, oldest first."""
    found = []
    for entry in provider.requests("signature"):
        body = entry.get("body") or {}
        blocks = [base64.b64decode(item["hash"]) for item in body.get("hashes", [])]
        found.append((body.get("certificate_alias"), blocks))
    return found


def block_payload(block, key_bytes):
    """The data inside a PKCS#1 v1.5 private-key block (00 01 FF.. 00 data); ValueError when it is not one."""
    if len(block) != key_bytes:
        raise ValueError("block of %d bytes for a key of %d" % (len(block), key_bytes))
    if block[:2] != b"\x00\x01":
        raise ValueError("not a block of type 1: %s" % block[:2].hex())
    end = block.index(b"\x00", 2)
    if end < 10 or block[2:end] != b"\xff" * (end - 2):
        raise ValueError("bad padding string")
    return block[end + 1:]


def sha256_digest_of_block(block, key_bytes):
    """The SHA-256 digest a block carries in its DigestInfo; ValueError for any other content."""
    payload = block_payload(block, key_bytes)
    if len(payload) != len(SHA256_DIGEST_INFO_PREFIX) + 32 or not payload.startswith(SHA256_DIGEST_INFO_PREFIX):
        raise ValueError("not a SHA-256 DigestInfo: %s" % payload.hex())
    return payload[len(SHA256_DIGEST_INFO_PREFIX):]


def certificate(pem):
    return x509.load_pem_x509_certificate(pem.encode("ascii") if isinstance(pem, str) else pem)


def recover_block(signature, public_key):
    """signature^e mod n as bytes of the key's length: the block the private key was applied to."""
    numbers = public_key.public_numbers()
    key_bytes = (public_key.key_size + 7) // 8
    value = pow(int.from_bytes(signature, "big"), numbers.e, numbers.n)
    return value.to_bytes(key_bytes, "big")
