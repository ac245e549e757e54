// Algorithm, type, SHA-variant, cipher-mode and padding values shared by the cryptography
// function module, the TZeltaCrypto wrapper and their users; and the module's result codes.
#pragma once

#include <cstdint>

// The result type of the whole system (TZeltaTypes.h declares the same), repeated here so that the
// module needs no header of the libraries above it.
typedef int32_t TQVError;

typedef uint32_t TZeltaCryptoAlgoritm;
enum : TZeltaCryptoAlgoritm {
  TCA_None = 0,
  TCA_MD5 = 0x15,
  TCA_CRC16 = 0x20,
  TCA_CRC32 = 0x21,
  TCA_SHA = 0x30,
  TCA_Base64 = 0x40,
  TCA_AES = 0x50,
  TCA_DES = 0x60,
  TCA_RSA = 0x70,
};

typedef uint32_t TZeltaCryptoType;
enum : TZeltaCryptoType {
  TCT_None = 0,
  TCT_Hash = 1,
  TCT_Encode = 2,
  TCT_Crypto = 3,
};

// The SHA variant is its digest length in bytes.
typedef uint32_t TZeltaCryptoAlgoritmSHA;
enum : TZeltaCryptoAlgoritmSHA {
  TCA_SHA1 = 20,
  TCA_SHA224 = 28,
  TCA_SHA256 = 32,
  TCA_SHA384 = 48,
  TCA_SHA512 = 64,
};

// Also carries the RSA operation word (mode bits with a hash algorithm in the low byte).
typedef uint32_t TZeltaCryptoCipherMode;
enum : TZeltaCryptoCipherMode {
  TCM_ECB = 0x8001,
  TCM_CBC = 0x8002,
  TCM_MAC = 0x8004,
};

typedef uint32_t TZeltaCryptoPadding;
enum : TZeltaCryptoPadding {
  TCP_None = 0,
  TCP_ZeroPadding = 1,
};

// Result codes of the module's functions that return a code (one numbering with TQVError).
enum : TQVError {
  ZCRYPTO_SUCCESS = 0,
  ZCRYPTO_INVALID_ARGUMENT = 2,   // missing argument, context not ready, stream not configured
  ZCRYPTO_AES_KEY_LENGTH = 3,     // AES key not 16, 24 or 32 bytes
  ZCRYPTO_INIT_FAILED = 65,       // a hash or checksum initialisation failed
  ZCRYPTO_UPDATE_FAILED = 66,
  ZCRYPTO_FINAL_FAILED = 67,
  ZCRYPTO_NOT_IMPLEMENTED = 69,   // algorithm or SHA variant without an implementation
  ZCRYPTO_BLOCK_LENGTH = 74,      // length not a multiple of the cipher block
  ZCRYPTO_DES_KEY = 108,          // DES key length not 8, 16 or 24, or DES context not ready
};
