// Hash kinds and their DigestInfo table: each supported hash ties to its CryptoAPI ALG_ID, its
// name, its digest length and its DigestInfo prefix (RFC 8017, 9.2 note 1); the raw rows carry the
// same digests without prefix (PSS and raw signatures). The lookups are TMVProviderKey's
// EncryptDecryptHashGetPaddingOIDInfo. Also the provider hash objects and their owning list.
#pragma once

#include <cstdint>

#include "TZeltaList.h"
#include "TZeltaMemory.h"

enum THashAlgType : uint32_t {
  THT_NONE = 0,  // no hash: the data is used unchanged, any length
  THT_MD2 = 2,
  THT_MD5 = 3,
  THT_SHA1 = 4,
  THT_SHA224 = 5,  // no table row
  THT_SHA256 = 6,
  THT_SHA384 = 7,
  THT_SHA512 = 8,
  THT_RAW_SHA1 = 9,
  THT_RAW_SHA224 = 10,  // no table row
  THT_RAW_SHA256 = 11,
  THT_RAW_SHA384 = 12,
  THT_RAW_SHA512 = 13,
};

struct _str_HashPaddingOIDInfo {
  uint32_t HashAlgType;
  uint32_t AlgID;
  const wchar_t* PaddingDesc;
  uint64_t LenHash;  // digest length in bytes; 0 = any
  uint64_t LenBuffPaddingOID;
  uint8_t BuffPaddingOID[64];
};

enum : uint32_t { HASH_PADDING_OID_INFO_COUNT = 11 };
// The 11 rows, in lookup order (a search by ALG_ID or name finds the prefixed row first).
extern const _str_HashPaddingOIDInfo HashPaddingOIDInfo[HASH_PADDING_OID_INFO_COUNT];

// CryptoAPI-style result codes of the key and hash objects.
enum : uint32_t {
  MV_NTE_OK = 0,
  MV_NTE_BAD_HASH = 0x80090002,
  MV_NTE_BAD_FLAGS = 0x80090009,
  MV_NTE_BAD_TYPE = 0x8009000A,
  MV_NTE_NO_KEY = 0x8009000D,
  MV_NTE_NO_MEMORY = 0x8009000E,
  MV_NTE_FAIL = 0x80090020,
  MV_NTE_SYS_ERR = 0x80090021,
  MV_NTE_SILENT_CONTEXT = 0x80090022,
  MV_NTE_INVALID_PARAMETER = 0x80090027,
  MV_ERROR_MORE_DATA = 234,  // the caller's buffer is too small
  // The user refused the approval on the phone or closed its window: the host is told the
  // operation was cancelled, not that it failed.
  MV_NTE_USER_CANCELLED = 0x800704C7,
};

// Hash-object parameter types.
enum : uint32_t { MV_HP_ALGID = 1, MV_HP_HASHVAL = 2, MV_HP_HASHSIZE = 4 };

class TMVProviderDataHash {
 public:
  TMVProviderDataHash();
  ~TMVProviderDataHash();
  TMVProviderDataHash(const TMVProviderDataHash&) = delete;
  TMVProviderDataHash& operator=(const TMVProviderDataHash&) = delete;

  uint32_t ComputeHash(void* hash);
  uint32_t SetParam(uint32_t type, const uint8_t* value, uint32_t dwFlags);
  uint32_t GetParam(uint32_t type, uint8_t* value, uint32_t* size, uint32_t dwFlags);

  TZeltaMemory DataValue;
  const _str_HashPaddingOIDInfo* HashPaddingOIDInfo;  // null until the provider binds a row
};

class TMVListProviderDataHash {
 public:
  TMVListProviderDataHash();
  ~TMVListProviderDataHash();
  TMVListProviderDataHash(const TMVListProviderDataHash&) = delete;
  TMVListProviderDataHash& operator=(const TMVListProviderDataHash&) = delete;

  bool Add(TMVProviderDataHash* hash);
  TMVProviderDataHash* AddNewHash();
  TMVProviderDataHash* Get(uint64_t index);
  uint64_t Count();
  // Removes the object from the list (not destroyed); true when it was there.
  bool Delete(TMVProviderDataHash* hash);
  bool Clear();

  TZeltaList List;  // TMVProviderDataHash*
};
