// TZeltaCryptoHash (one context of every hash family) and TZeltaCrypto::ComputeFileHash, which
// hashes a whole file in pieces with the configured hash.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "CZeltaCRC.h"
#include "CZeltaCrypto.h"
#include "CZeltaMD5.h"
#include "CZeltaSHA1.h"
#include "CZeltaSHA256.h"
#include "CZeltaSHA512.h"
#include "TZeltaCrypto.h"
#include "TZeltaCrypto_Internal.h"
#include "TZeltaFile.h"

namespace {

// Allocates one T with every byte zero. Returns null if the allocation fails.
template <typename T>
T* NewZeroed() {
  return static_cast<T*>(calloc(1, sizeof(T)));
}

// Overwrites the object before freeing it, so no hash state remains in freed memory. It then nulls
// the caller's pointer, which makes a second call do nothing.
template <typename T>
void FreeWiped(T*& p) {
  if (p == nullptr) return;
  explicit_bzero(p, sizeof(T));
  free(p);
  p = nullptr;
}

// The size of the stack buffer, which is also the most bytes asked of each read.
const uint32_t kFilePiece = 1024;

}  // namespace

// Each context is allocated separately and zeroed. Only the one the FileHasher selects gets Init.
TZeltaCryptoHash::TZeltaCryptoHash()
    : HashMD5(NewZeroed<CZeltaMD5>()),
      HashSHA1(NewZeroed<CZeltaSHA1>()),
      HashCRC16(NewZeroed<uint16_t>()),
      HashCRC32(NewZeroed<uint32_t>()),
      HashSHA256(NewZeroed<CZeltaSHA256>()),
      HashSHA512(NewZeroed<CZeltaSHA512>()) {}

TZeltaCryptoHash::~TZeltaCryptoHash() {
  FreeWiped(HashMD5);
  FreeWiped(HashSHA1);
  FreeWiped(HashCRC16);
  FreeWiped(HashCRC32);
  FreeWiped(HashSHA256);
  FreeWiped(HashSHA512);
}

namespace {

// One hash family of a TZeltaCryptoHash driven through init, update and final.
struct FileHasher {
  // h refers to contexts owned by the caller, which must outlive this hasher.
  TZeltaCryptoHash& h;
  TZeltaCryptoAlgoritm algoritm;
  TZeltaCryptoAlgoritmSHA sha;

  // algoritm selects MD5, CRC16 or CRC32. Anything else is treated as SHA, selected by sha. Any
  // sha value other than SHA1, SHA224 and SHA256 runs the SHA512 routines, with the SHA384 flag
  // set when it applies. ComputeFileHash validates sha before this point.
  bool Init() {
    switch (algoritm) {
      case TCA_MD5: return CZeltaMD5_Init(h.HashMD5);
      case TCA_CRC16: return CZeltaCRC16_Init(h.HashCRC16);
      case TCA_CRC32: return CZeltaCRC32_Init(h.HashCRC32);
      default: break;
    }
    if (sha == TCA_SHA1) return CZeltaSHA1_Init(h.HashSHA1);
    if (sha == TCA_SHA224 || sha == TCA_SHA256) return CZeltaSHA256_Init(h.HashSHA256, sha == TCA_SHA224);
    return CZeltaSHA512_Init(h.HashSHA512, sha == TCA_SHA384);
  }
  bool Update(const uint8_t* data, uint32_t length) {
    switch (algoritm) {
      case TCA_MD5: return CZeltaMD5_Update(h.HashMD5, data, length);
      case TCA_CRC16: return CZeltaCRC16_Update(h.HashCRC16, data, length);
      case TCA_CRC32: return CZeltaCRC32_Update(h.HashCRC32, data, static_cast<int32_t>(length));
      default: break;
    }
    if (sha == TCA_SHA1) return CZeltaSHA1_Update(h.HashSHA1, data, length);
    if (sha == TCA_SHA224 || sha == TCA_SHA256) return CZeltaSHA256_Update(h.HashSHA256, data, length);
    return CZeltaSHA512_Update(h.HashSHA512, data, length);
  }
  bool Final(uint8_t* out) {
    switch (algoritm) {
      case TCA_MD5: return CZeltaMD5_Final(h.HashMD5, out);
      case TCA_CRC16: return CZeltaCRC16_Final(h.HashCRC16, out);
      case TCA_CRC32: return CZeltaCRC32_Final(h.HashCRC32, out);
      default: break;
    }
    if (sha == TCA_SHA1) return CZeltaSHA1_Final(h.HashSHA1, out);
    if (sha == TCA_SHA224 || sha == TCA_SHA256) return CZeltaSHA256_Final(h.HashSHA256, out);
    return CZeltaSHA512_Final(h.HashSHA512, out);
  }
};

}  // namespace

// Hashes the whole stream with the configured hash and leaves the digest in DataResult. Each
// failing step returns its own error code.
TQVError TZeltaCrypto::ComputeFileHash(TZeltaFile* file) {
  ZCRYPTO_TRACE();
  if (file == nullptr || file->Stream == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, File=[%p]\n", static_cast<void*>(file));
    return ZCRYPTO_INVALID_ARGUMENT;
  }
  if (CZeltaCrypto_GetCryptoType(CryptoAlgoritm) != TCT_Hash) {
    ZLOG(ZLVL_ERROR, "CryptoType=[%d] nao implementado ou nao suportado, CryptoAlgoritm=[%d]\n",
         static_cast<int>(CZeltaCrypto_GetCryptoType(CryptoAlgoritm)), static_cast<int>(CryptoAlgoritm));
    return ZCRYPTO_FILE_NOT_HASH;
  }
  // The digest length must be known before reading, so an unusable algorithm or SHA variant is
  // refused before any I/O.
  uint16_t lenDigest = 0;
  switch (CryptoAlgoritm) {
    case TCA_MD5: lenDigest = ZELTA_MD5_DIGEST_SIZE; break;
    case TCA_CRC16: lenDigest = 2; break;
    case TCA_CRC32: lenDigest = 4; break;
    case TCA_SHA:
      if (!CZeltaCrypto_IsValidSHA(CryptoAlgoritmSHA)) {
        ZLOG(ZLVL_ERROR, "TCA_SHA: SetCryptoAlgoritmSHA=[%d] nao e valido\n", static_cast<int>(CryptoAlgoritmSHA));
        return ZCRYPTO_FILE_NOT_HASH;
      }
      // As in ComputeHash, the enumerator value of the SHA variant is the number of bytes in its
      // digest.
      lenDigest = static_cast<uint16_t>(CryptoAlgoritmSHA);
      break;
    default:
      ZLOG(ZLVL_ERROR, "HASH: CryptoAlgoritm=[%d] nao suportado\n", static_cast<int>(CryptoAlgoritm));
      return ZCRYPTO_FILE_NOT_HASH;
  }

  // A result of an earlier computation never mixes with this digest.
  DataResult.Clear();
  TZeltaCryptoHash contexts;
  FileHasher hasher{contexts, CryptoAlgoritm, CryptoAlgoritmSHA};
  // The whole 64-bit size: files of 4 GiB and more are hashed in full.
  struct stat status;
  // The size is taken from the open descriptor, and a negative size is refused.
  if (fstat(fileno(file->Stream), &status) != 0 || status.st_size < 0) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, File=[%p]\n", static_cast<void*>(file));
    return ZCRYPTO_INVALID_ARGUMENT;
  }
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  // If file->First() fails, the error is reported as a short read.
  if (!file->First()) return ZCRYPTO_FILE_SHORT_READ;
  // An empty file returns success with DataResult left empty: no digest is computed and none is
  // allocated.
  if (size == 0) return ZCRYPTO_SUCCESS;
  if (!hasher.Init()) return ZCRYPTO_INIT_FAILED;

  uint8_t piece[kFilePiece];
  for (uint64_t done = 0; done < size;) {
    // Reads full pieces and then the remainder. A file of 2,500 bytes is read as 1,024, 1,024 and
    // 452.
    const uint32_t want = size - done < kFilePiece ? static_cast<uint32_t>(size - done) : kFilePiece;
    // Every read must return exactly the bytes asked for. A short read stops the hash with no
    // digest.
    if (file->Read(piece, want) != static_cast<int64_t>(want)) return ZCRYPTO_FILE_SHORT_READ;
    if (!hasher.Update(piece, want)) return ZCRYPTO_UPDATE_FAILED;
    done += want;
  }
  // The digest buffer is allocated only after every byte has been fed to the hash.
  if (!DataResult.Alloc(lenDigest) || !hasher.Final(DataResult.FileData)) return ZCRYPTO_FINAL_FAILED;
  return ZCRYPTO_SUCCESS;
}
