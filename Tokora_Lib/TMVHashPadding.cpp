// The DigestInfo table, the provider hash objects and their owning list.
#include "TMVHashPadding.h"

#include <cstring>
#include <new>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

// Constant data only: it is ready before any module initialiser runs.
const _str_HashPaddingOIDInfo HashPaddingOIDInfo[HASH_PADDING_OID_INFO_COUNT] = {
    {THT_NONE, 0x0000, L"NONE", 0, 0, {}},
    {THT_MD2, 0x8001, L"MD2", 16, 18,
     {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10}},
    {THT_MD5, 0x8003, L"MD5", 16, 18,
     {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10}},
    {THT_SHA1, 0x8004, L"SHA1", 20, 15,
     {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14}},
    {THT_SHA256, 0x800C, L"SHA256", 32, 19,
     {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04,
      0x20}},
    {THT_SHA384, 0x800D, L"SHA384", 48, 19,
     {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04,
      0x30}},
    {THT_SHA512, 0x800E, L"SHA512", 64, 19,
     {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04,
      0x40}},
    // The same digests without prefix: reached by hash kind only.
    {THT_RAW_SHA1, 0x8004, L"SHA1", 20, 0, {}},
    {THT_RAW_SHA256, 0x800C, L"SHA256", 32, 0, {}},
    {THT_RAW_SHA384, 0x800D, L"SHA384", 48, 0, {}},
    {THT_RAW_SHA512, 0x800E, L"SHA512", 64, 0, {}},
};

namespace {

// The caller's buffer convention: a null value asks for the size only; a short buffer gets
// MV_ERROR_MORE_DATA, the needed size and no bytes.
uint32_t CopyOut(const void* source, uint32_t length, uint8_t* value, uint32_t* size) {
  if (value == nullptr) {
    *size = length;
    return MV_NTE_OK;
  }
  // Example: asking for MV_HP_ALGID with *size 2 returns MV_ERROR_MORE_DATA and sets *size to 4.
  if (*size < length) {
    ZLOG(ZLVL_ERROR, "Buffer insuficiente, size=[%u] necessario=[%u]\n", *size, length);
    *size = length;
    return MV_ERROR_MORE_DATA;
  }
  // A zero length copies nothing. On success *size always ends equal to length.
  if (length != 0) memcpy(value, source, length);
  *size = length;
  return MV_NTE_OK;
}

}  // namespace

// ---- TMVProviderDataHash ----

TMVProviderDataHash::TMVProviderDataHash() : HashPaddingOIDInfo(nullptr) {}

TMVProviderDataHash::~TMVProviderDataHash() { DataValue.Clear(); }

uint32_t TMVProviderDataHash::ComputeHash(void* hash) {
  ZTRACE();
  ZLOG(ZLVL_ERROR,
       "Criar rotina para Computehash, calcular o hash com as informações da dataValue e colocar dentro do "
       "hProviderHash\n");
  return MV_NTE_FAIL;
}

// The value must hold at least the bound row's LenHash bytes, and exactly that many are copied.
// Example: the SHA256 row copies 32 bytes.
uint32_t TMVProviderDataHash::SetParam(uint32_t type, const uint8_t* value, uint32_t dwFlags) {
  ZTRACE();
  // The row must be bound before a value is set, because the copy length comes from it.
  if (value == nullptr || HashPaddingOIDInfo == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, value=[%p] HashPaddingOIDInfo=[%p]\n", static_cast<const void*>(value),
         static_cast<const void*>(HashPaddingOIDInfo));
    return MV_NTE_BAD_HASH;
  }
  // MV_HP_HASHVAL is the only settable type; any other is refused before the stored value is
  // touched.
  if (type != MV_HP_HASHVAL) {
    ZLOG(ZLVL_ERROR, "Não é possive executar paramType=[0x%X]\n", type);
    return MV_NTE_BAD_TYPE;
  }
  // The old value is dropped first, so a failed copy leaves the object with no value rather than a
  // stale one.
  DataValue.Clear();
  if (!DataValue.Add(value, HashPaddingOIDInfo->LenHash)) {
    DataValue.Clear();
    return MV_NTE_NO_MEMORY;
  }
  ZLOG(ZLVL_TRACE_SMALL, "Setted HP_HASHVAL, LenFileData=[%llu]\n", static_cast<unsigned long long>(DataValue.Count()));
  return MV_NTE_OK;
}

// Answers through CopyOut, so a null value asks only for the size.
uint32_t TMVProviderDataHash::GetParam(uint32_t type, uint8_t* value, uint32_t* size, uint32_t dwFlags) {
  ZTRACE();
  // Every type reports through size, so a null size is refused before the type is checked.
  if (size == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, size=[%p]\n", static_cast<void*>(size));
    return MV_NTE_BAD_HASH;
  }
  const _str_HashPaddingOIDInfo* row = HashPaddingOIDInfo;
  switch (type) {
    case MV_HP_ALGID:
    case MV_HP_HASHSIZE: {
      if (row == nullptr) {
        ZLOG(ZLVL_ERROR, "Objeto sem HashPaddingOIDInfo, paramType=[0x%X]\n", type);
        return MV_NTE_FAIL;
      }
      // Both types are answered as a 4-byte number. Example: the SHA256 row gives 0x800C for
      // MV_HP_ALGID and 32 for MV_HP_HASHSIZE.
      const uint32_t number = type == MV_HP_ALGID ? row->AlgID : static_cast<uint32_t>(row->LenHash);
      return CopyOut(&number, sizeof(number), value, size);
    }
    case MV_HP_HASHVAL:
      // A value that has been set is returned with its stored length, whatever the row says.
      if (DataValue.Count() != 0) {
        return CopyOut(DataValue.FileData, static_cast<uint32_t>(DataValue.Count()), value, size);
      }
      if (row == nullptr) {
        ZLOG(ZLVL_ERROR, "Objeto sem HashPaddingOIDInfo, paramType=[0x%X]\n", type);
        return MV_NTE_FAIL;
      }
      // No value set yet: the caller learns the digest length only.
      *size = static_cast<uint32_t>(row->LenHash);
      // Nothing is written to value here, even when the caller passed a buffer.
      return MV_NTE_OK;
    default:
      ZLOG(ZLVL_ERROR, "Não é possive executar paramType=[0x%X]\n", type);
      return MV_NTE_BAD_TYPE;
  }
}

// ---- TMVListProviderDataHash ----

TMVListProviderDataHash::TMVListProviderDataHash() {}

TMVListProviderDataHash::~TMVListProviderDataHash() { Clear(); }

// Null pointers are refused, so the list never holds a null entry.
bool TMVListProviderDataHash::Add(TMVProviderDataHash* hash) {
  ZTRACE();
  if (hash == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, hash=[%p]\n", static_cast<void*>(hash));
    return false;
  }
  return List.Add(hash);
}

// The new object has no row bound yet, so SetParam fails until the caller sets HashPaddingOIDInfo.
TMVProviderDataHash* TMVListProviderDataHash::AddNewHash() {
  ZTRACE();
  TMVProviderDataHash* newHash = new (std::nothrow) TMVProviderDataHash();
  if (newHash == nullptr) return nullptr;
  if (!List.Add(newHash)) {
    ZLOG(ZLVL_ERROR, "Falha ao adicionar newHash=[%p]\n", static_cast<void*>(newHash));
    delete newHash;
    return nullptr;
  }
  return newHash;
}

TMVProviderDataHash* TMVListProviderDataHash::Get(uint64_t index) {
  return static_cast<TMVProviderDataHash*>(List.GetItem(index));
}

uint64_t TMVListProviderDataHash::Count() { return List.Count(); }

// After removal the object is no longer freed by Clear or the destructor; the caller must delete
// it.
bool TMVListProviderDataHash::Delete(TMVProviderDataHash* hash) {
  ZTRACE();
  if (hash == nullptr) return false;
  return List.Delete(static_cast<void*>(hash));
}

// Each object is deleted before the list is emptied. The call returns true in every case.
bool TMVListProviderDataHash::Clear() {
  ZTRACE();
  for (uint64_t i = 0; i < List.Count(); ++i) delete Get(i);
  List.Clear(false);
  return true;
}
