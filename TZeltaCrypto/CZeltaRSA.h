// RSA functions of the cryptography function module (CZeltaRSA_*): key import and generation, the
// raw operation (CRT for private keys), EMSA-PSS with MGF1, PKCS#1 v1.5 signature and encryption
// padding. Numbers are unsigned big-endian byte strings; every function returns 0 or a code below.
#pragma once

#include <cstdint>

#include "CZeltaBigNum.h"
#include "CZeltaCrypto.h"
#include "CZeltaRNG.h"
#include "TZeltaCryptoTypes.h"

// The RSA operation word (a TZeltaCryptoCipherMode value): mode bits, hash algorithm in the low byte.
enum : TZeltaCryptoCipherMode {
  CZELTARSA_MODE_SIGN = 0x4000,
  CZELTARSA_MODE_VERIFY = 0x2000,
  CZELTARSA_MODE_PSS = 0x1000,
  CZELTARSA_MODE_RAW = 0x8000,
  CZELTARSA_MODE_RAW_PKCS15 = 0x8008,  // raw operation with PKCS#1 v1.5 encryption padding
};

enum : TQVError {
  CZELTARSA_OK = 0,
  CZELTARSA_ERR_PARAM = 2,         // invalid or missing argument, bad key size
  CZELTARSA_ERR_NOT_ALLOWED = 3,   // mode without sign/verify, key not prepared, failed step
  CZELTARSA_ERR_SALT = 21,         // key too short for the salt
  CZELTARSA_ERR_HASH_ALG = 70,     // hash algorithm or variant not supported
  CZELTARSA_ERR_ENCODING = 72,     // encoding malformed
  CZELTARSA_ERR_KEY_PARAM = 73,    // bad key parameters, or leading bits set
  CZELTARSA_ERR_DATA_LEN = 74,     // data too long for the key
  CZELTARSA_ERR_MISMATCH = 76,     // signature or hash mismatch
  CZELTARSA_ERR_KEY_NUMBERS = 108, // key numbers too small for the key size
};

#define CZELTARSA_PSS_TRAILERFIELDBC 0xBC
#define CZELTARSA_PSS_PADDINGSTARTDB 0x01

// DER DigestInfo prefixes (RFC 8017, 9.2 note 1), used as templates:
// MDX: byte 13 takes the MD algorithm number (5 for MD5).
inline constexpr uint8_t CZELTARSA_ASN1_HASH_MDX[18] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                                        0x86, 0xF7, 0x0D, 0x02, 0x00, 0x05, 0x00, 0x04, 0x10};
inline constexpr uint8_t CZELTARSA_ASN1_HASH_SHA1[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                                         0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
// SHA2X: byte 1 = 0x11 + digest length, byte 14 = 4, 1, 2, 3 (SHA-224, -256, -384, -512),
// byte 18 = digest length.
inline constexpr uint8_t CZELTARSA_ASN1_HASH_SHA2X[19] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60,
                                                          0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                                          0x01, 0x05, 0x00, 0x04, 0x20};

// Key context. Zero-filled by CZeltaRSA_PrepareKey (which does not free what it held: release a
// context with CZeltaRSA_Clear before preparing it again); it owns the limbs of its numbers.
struct CZeltaRSA {
  mpi_abort_hook Hook;  // passed to the long big-number operations; zero: inactive
  mpi N;                // modulus
  mpi E;                // public exponent
  mpi RN;               // R^2 mod N cache
  mpi P, Q;             // primes (optional)
  mpi DP, DQ, QP;       // CRT exponents and coefficient (optional)
  mpi RP, RQ;           // R^2 mod P and R^2 mod Q caches
  uint16_t keyLen;      // modulus length in bytes (k)
  uint8_t HasPrepare;   // 1 once a key was imported or generated
  uint8_t Used;         // a raw operation succeeded: CZeltaRSA_Init then checks the number sizes
  CZeltaRNG* Generator; // random bytes of PKCS#1 v1.5 type-2 padding and the PSS salt; its owner serialises its use
  uint8_t IsPrivateKey; // raw operation with the private key (CRT); block type 1 instead of 2
  uint8_t Encode;       // mode 0x8008: 1 pads before the operation, 0 removes the padding after it
};

struct RSAGenParam {
  uint32_t Flags;           // bit 0: keep P of the context, bit 1: keep Q of the context
  uint32_t ExponentPublic;  // odd, at least 3
};

TQVError CZeltaRSA_Start(CZeltaRSA* rsa);

// Imports a key; modulus and public exponent are required, the CRT parts are optional (null or length 0).
TQVError CZeltaRSA_PrepareKey(CZeltaRSA* rsa, uint32_t keyBits, const uint8_t* module, uint16_t lenModule,
                              const uint8_t* exponentPublic, uint16_t lenExponentPublic,
                              const uint8_t* prime1 = nullptr, uint16_t lenPrime1 = 0,
                              const uint8_t* prime2 = nullptr, uint16_t lenPrime2 = 0,
                              const uint8_t* primeDP = nullptr, uint16_t lenPrimeDP = 0,
                              const uint8_t* primeDQ = nullptr, uint16_t lenPrimeDQ = 0,
                              const uint8_t* primeQP = nullptr, uint16_t lenPrimeQP = 0);

TQVError CZeltaRSA_Init(CZeltaRSA* rsa, CZeltaRNG* generator, uint8_t isPrivateKey, uint32_t keyBits,
                        uint8_t encode);

// Frees the numbers and zero-fills the context.
TQVError CZeltaRSA_Clear(CZeltaRSA* rsa);

// Raw RSA on exactly keyLen input bytes (0x8008 with Encode: the data to pad). The output buffer
// holds keyLen bytes; *lenOutput receives the length written. Input and output may be the same buffer.
TQVError CZeltaRSA_Compute(CZeltaRSA* rsa, TZeltaCryptoCipherMode mode, const uint8_t* input, uint16_t lenInput,
                           uint8_t* output, uint16_t* lenOutput);

// Mode 0x8008: pads (Encode 1) data into a keyLen block, or unpads (Encode 0) a keyLen block into
// output. Signature words: builds (0x4000) or checks (0x2000) the keyLen block in output against
// the hash in data. *lenOutput receives the length.
TQVError CZeltaRSA_PaddingPKCS15(CZeltaRSA* rsa, TZeltaCryptoCipherMode mode, const uint8_t* data,
                                 uint16_t lenData, uint8_t* output, uint16_t* lenOutput);

// EMSA-PSS encoding (0x4000, buffer zero-filled or not) or verification (0x2000) of the keyLen block
// in encoded; shaVariant is also the length of mHash. *lenEncoded (may be null) receives keyLen.
TQVError CZeltaRSA_PaddingPSS(CZeltaRSA* rsa, TZeltaCryptoCipherMode mode, const uint8_t* mHash,
                              uint16_t shaVariant, uint8_t* encoded, uint16_t* lenEncoded);

// target ^= MGF1(seed) over lenTarget bytes, with the configured hash stream.
TQVError CZeltaRSA_PaddingMGF(CZeltaCrypto* stream, uint8_t* target, uint16_t lenTarget, const uint8_t* seed,
                              uint16_t lenSeed);

// Sign: pads the hash and applies the private-key operation; the signature buffer holds keyLen
// bytes and *lenSignature becomes keyLen. Verify: checks the keyLen-byte signature with the public
// key; *lenSignature becomes 0 on success.
TQVError CZeltaRSA_SignVerify(CZeltaRSA* rsa, TZeltaCryptoCipherMode mode, const uint8_t* hash, uint16_t lenHash,
                              uint8_t* signature, uint16_t* lenSignature);

// D = E^-1 mod lcm(P - 1, Q - 1) as keyLen bytes; *lenOutput in: room, out: keyLen.
TQVError CZeltaRSA_GetExponentPrivate(CZeltaRSA* rsa, uint8_t* output, uint16_t* lenOutput);

// Generates a key of 1024, 2048 or 4096 bits into a zero-filled (or prepared) context; D receives
// the private exponent.
TQVError CZeltaRSA_GeneratePrivateKey(CZeltaRSA* rsa, CZeltaRNG* generator, uint32_t keyBits, mpi* D,
                                      RSAGenParam param);
