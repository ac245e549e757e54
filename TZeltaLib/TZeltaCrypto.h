// TZeltaCrypto: the one object through which the system hashes, checksums, Base64-encodes and
// enciphers with AES or DES, on top of the cryptography function module (TZeltaCrypto folder).
// Calling order: Config, zero or more Add, optionally Padding, then Compute; the result is in
// DataResult. TZeltaCryptoHash holds one context of every hash family for whole-file hashing.
// An object has no lock of its own: one thread at a time.
//
// Map of the implementation:
//   TZeltaCrypto.cpp          construction, Config, Add, Padding, results, lookups, Random
//   TZeltaCrypto_Compute.cpp  Compute (ciphers, Base64, hashes)
//   TZeltaCrypto_File.cpp     TZeltaCryptoHash and ComputeFileHash
#pragma once

#include <cstdint>

#include "TZeltaCryptoTypes.h"
#include "TZeltaMemory.h"

struct CZeltaAES;
struct CZeltaDES;
struct CZeltaMD5;
struct CZeltaSHA1;
struct CZeltaSHA256;
struct CZeltaSHA512;
class TZeltaFile;

// Result codes of TZeltaCrypto::ComputeFileHash besides 0, 2 and the hash codes 65, 66, 67.
enum : TQVError {
  ZCRYPTO_FILE_NOT_HASH = 9,     // configured algorithm is not a hash, or has no branch
  ZCRYPTO_FILE_SHORT_READ = 56,  // a piece came back shorter than asked
};

class TZeltaCryptoHash {
 public:
  TZeltaCryptoHash();
  ~TZeltaCryptoHash();
  TZeltaCryptoHash(const TZeltaCryptoHash&) = delete;
  TZeltaCryptoHash& operator=(const TZeltaCryptoHash&) = delete;

  CZeltaMD5* HashMD5;
  CZeltaSHA1* HashSHA1;
  uint16_t* HashCRC16;
  uint32_t* HashCRC32;
  CZeltaSHA256* HashSHA256;
  CZeltaSHA512* HashSHA512;
};

class TZeltaCrypto {
 public:
  TZeltaCrypto();
  ~TZeltaCrypto();
  TZeltaCrypto(const TZeltaCrypto&) = delete;
  TZeltaCrypto& operator=(const TZeltaCrypto&) = delete;

  // Back to no algorithm, both buffers emptied; the cipher contexts stay. Returns 1.
  int Clear();

  // Full form. isCipher: 1 encipher or encode, 0 decipher or decode. A failed call leaves the
  // previous configuration in place.
  bool Config(TZeltaCryptoAlgoritm algoritm, const uint8_t* key, uint8_t lenKey, int8_t isCipher,
              TZeltaCryptoAlgoritmSHA algoritmSHA);
  // TCA_SHA with that variant.
  bool Config(TZeltaCryptoAlgoritmSHA algoritmSHA);
  // A hash: algorithm and SHA variant (0 for the others).
  bool Config(TZeltaCryptoAlgoritm algoritm, TZeltaCryptoAlgoritmSHA algoritmSHA);
  // A cipher: algorithm, key and direction.
  bool Config(TZeltaCryptoAlgoritm algoritm, const uint8_t* key, uint8_t lenKey, int8_t isCipher);
  // Base64: algorithm and direction (pass an int8_t: a plain int literal is ambiguous on purpose).
  bool Config(TZeltaCryptoAlgoritm algoritm, int8_t isCipher);

  // Appends to DataInput; a negative length means the text up to its NUL.
  bool Add(const uint8_t* buff, int32_t lenBuff);
  bool Add(const char* text, int32_t lenText = -1);
  bool Add(const TZeltaMemory* buffer);

  // Fills DataInput (or the given buffer) to whole cipher blocks.
  bool Padding(TZeltaCryptoPadding padding, TZeltaMemory* buffer = nullptr);

  // Full form; the result is in DataResult. icv: initial chaining value of lenICV bytes, or null.
  bool Compute(const uint8_t* input, uint64_t lenInput, TZeltaCryptoCipherMode mode, const uint8_t* icv,
               uint8_t lenICV);
  // Over DataInput.
  bool Compute(TZeltaCryptoCipherMode mode, const uint8_t* icv = nullptr, uint8_t lenICV = 0);
  // No mode, no ICV; on success, when both pointers are given, *result is reallocated (malloc
  // heap, the caller frees it) to the result and *lenResult set.
  bool Compute(const uint8_t* input, uint64_t lenInput, uint8_t** result, uint64_t* lenResult);

  // Hashes the whole file with the configured hash: 0, or 2, 9, 56, 65, 66, 67.
  TQVError ComputeFileHash(TZeltaFile* file);

  // DataResult as upper-case hex in the run-time record's scratch ring ("" when empty).
  char* GetResultHexAscii();
  // The first up to 4 bytes of DataResult in memory order; 0 when empty.
  uint32_t GetResultInt32();

  static bool GetCryptoMultipleOutput(TZeltaCryptoAlgoritm algoritm, uint16_t lenKey, uint16_t* lenMultiple,
                                      TZeltaCryptoAlgoritmSHA algoritmSHA);
  // From the process generator in QVRP, under its mutex: 1 success, 0 failure.
  static int Random(uint8_t* buffReturn, uint32_t lenBuffReturn);

  static TZeltaCryptoType GetCryptoType(TZeltaCryptoAlgoritm algoritm);
  static const char* GetStrCryptoType(TZeltaCryptoType type);
  static const char* GetStrCryptoAlgoritm(TZeltaCryptoAlgoritm algoritm);
  static const char* GetStrCipherMode(TZeltaCryptoCipherMode mode);
  static const char* GetStrCryptoPadding(TZeltaCryptoPadding padding);

  CZeltaAES* AESContext;
  CZeltaDES* DESContext;
  TZeltaMemory DataResult;
  TZeltaMemory DataInput;
  int8_t IsCipher;
  uint16_t LenMultiploData;
  TZeltaCryptoAlgoritm CryptoAlgoritm;
  TZeltaCryptoAlgoritmSHA CryptoAlgoritmSHA;

 private:
  bool ComputeCipher(const uint8_t* input, uint64_t lenInput, TZeltaCryptoCipherMode mode, const uint8_t* icv);
  bool ComputeEncode(const uint8_t* input, uint64_t lenInput);
  bool ComputeHash(const uint8_t* input, uint64_t lenInput);
};
