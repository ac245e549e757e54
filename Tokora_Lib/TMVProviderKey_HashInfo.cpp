// TMVProviderKey: the DigestInfo row of a hash kind, name or ALG_ID.
#include <cwchar>

#include "TMVProviderKey.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

// Search by hash kind. With no name and byAlgID false, the core compares each row's HashAlgType
// with type.
uint32_t TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(const _str_HashPaddingOIDInfo** out,
                                                             THashAlgType type) {
  return EncryptDecryptHashGetPaddingOIDInfo(out, nullptr, type, 0, false);
}

// Search by name. The core compares each row's PaddingDesc with wcscmp. THT_NONE only appears in
// the failure log.
uint32_t TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(const _str_HashPaddingOIDInfo** out,
                                                             const wchar_t* name) {
  return EncryptDecryptHashGetPaddingOIDInfo(out, name, THT_NONE, 0, false);
}

// Search by ALG_ID. byAlgID is true, so the core ignores name and type when matching.
uint32_t TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(const _str_HashPaddingOIDInfo** out, uint32_t algID) {
  return EncryptDecryptHashGetPaddingOIDInfo(out, nullptr, THT_NONE, algID, true);
}

uint32_t TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(const _str_HashPaddingOIDInfo** out,
                                                             const wchar_t* name, THashAlgType type, uint32_t algID,
                                                             bool byAlgID) {
  ZTRACE();
  // Only out is required. A null name just means "search by kind" when byAlgID is false.
  if (out == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, retHashPaddingOIDInfo=[%p]\n", static_cast<void*>(out));
    return MV_NTE_INVALID_PARAMETER;
  }
  // First match wins: by ALG_ID or name the prefixed rows come before the raw ones.
  for (uint32_t i = 0; i < HASH_PADDING_OID_INFO_COUNT; ++i) {
    const _str_HashPaddingOIDInfo& row = HashPaddingOIDInfo[i];
    // The criteria are checked in a fixed order: byAlgID first, then a non-null name, then the
    // kind. For example, name L"x" with byAlgID false tries only wcscmp and never compares the
    // type.
    const bool match = byAlgID ? row.AlgID == algID
                       : name  ? wcscmp(row.PaddingDesc, name) == 0
                               : row.HashAlgType == static_cast<uint32_t>(type);
    if (!match) continue;
    *out = &row;
    ZLOG(ZLVL_TRACE,
         "Encontrou HashAlgType=[0x%X], HashPaddingOIDInfo[%d][%ls], LenHash[%d], LenBuffPaddingOID=[%d], "
         "LenHash+LenBuffPaddingOID=[%d]\n",
         row.HashAlgType, static_cast<int>(i), row.PaddingDesc, static_cast<int>(row.LenHash),
         static_cast<int>(row.LenBuffPaddingOID), static_cast<int>(row.LenHash + row.LenBuffPaddingOID));
    return MV_NTE_OK;
  }
  if (name != nullptr) {
    ZLOG(ZLVL_ERROR,
         "Falha ao encontrar o Algoritimo pelo Nome, SearchFromHashAlgType=[%u] SearchFromHasPaddingDesc=[%ls]\n",
         static_cast<uint32_t>(type), name);
  } else {
    ZLOG(ZLVL_ERROR,
         "Falha ao encontrar o Algoritimo pelo tipo, SearchFromHashAlgType=[%u] SearchFromHasPaddingDesc=[%p]\n",
         static_cast<uint32_t>(type), static_cast<const void*>(name));
  }
  // No row matched: *out is untouched and the caller gets MV_NTE_FAIL.
  return MV_NTE_FAIL;
}
