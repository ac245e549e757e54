// The blocks of one signature request and the list that finds them again by id.
#include "TMVSignHash.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

// ---- TDataEncryptDecrypt ----

TDataEncryptDecrypt::TDataEncryptDecrypt() : IsSigned(0) {}

TDataEncryptDecrypt::~TDataEncryptDecrypt() { Clear(); }

// Empties every buffer of the block, including the input held in PlatHash and the signature, so a
// cleared block has no data, no id and IsSigned 0.
void TDataEncryptDecrypt::Clear() {
  ZTRACE();
  PlatHash.Clear();
  HashID.Clear();
  DataValue.Clear();
  DataValuePaddedBase64.Clear();
  DataValuePadded.Clear();
  hashMD5.Clear();
  ClearSignature();
}

// Drops only the signature and its flag: the data, padded forms and HashID stay, so the same block
// can be signed again under the same id.
void TDataEncryptDecrypt::ClearSignature() {
  DataResult.Clear();
  IsSigned = 0;
}

bool TDataEncryptDecrypt::Add(const void* value, uint64_t length) {
  ZTRACE();
  if (value == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, value=[%p]\n", value);
    return false;
  }
  // Straight into the input buffer: the engine's own Add takes a 32-bit length.
  return PlatHash.DataInput.Add(value, length);
}

// HashID is the upper-case hex of MD5 over "ID<index>" followed by DataValue, and
// DataValuePaddedBase64 is the Base64 of DataValuePadded; on any failure false is returned and
// DataValuePaddedBase64 is left empty.
bool TDataEncryptDecrypt::ComputeHashID(uint32_t index) {
  ZTRACE();
  // The index joins the id so that one block sent at two positions gets two ids.
  char prefix[16];
  // The widest index, "ID4294967295", takes 12 characters plus the terminator, so 16 bytes always
  // hold the prefix.
  snprintf(prefix, sizeof(prefix), "ID%u", index);
  TZeltaCrypto platHashID;
  const bool hashed = platHashID.Config(TCA_MD5, static_cast<TZeltaCryptoAlgoritmSHA>(0)) && platHashID.Add(prefix) &&
                      platHashID.Add(&DataValue) && platHashID.Compute(0) && platHashID.DataResult.Count() == 16;
  if (!hashed) {
    ZLOG(ZLVL_ERROR, "Falha no platHashID - TCA_MD5\n");
    DataValuePaddedBase64.Clear();
    return false;
  }
  HashID.Clear();
  DataValuePaddedBase64.Clear();
  if (!HashID.Add(platHashID.GetResultHexAscii())) {
    ZLOG(ZLVL_ERROR, "Falha no platHashID - TCA_MD5\n");
    return false;
  }

  // PlatHash is reused as the Base64 encoder, so this also discards whatever Add had put into its
  // input buffer.
  PlatHash.Clear();
  const bool encoded = PlatHash.Add(&DataValuePadded) && PlatHash.Config(TCA_Base64, static_cast<int8_t>(1)) &&
                       PlatHash.Compute(0) && DataValuePaddedBase64.Add(&PlatHash.DataResult);
  if (!encoded) {
    ZLOG(ZLVL_ERROR, "Falha na PlatHash - TCA_BASE64, FileData=[%p] LenFileData\n",
         static_cast<void*>(DataValuePadded.FileData));
    ZLOG(ZLVL_ERROR, "DataValuePadded.LenFileData=[%llu]\n", static_cast<unsigned long long>(DataValuePadded.Count()));
    DataValuePaddedBase64.Clear();
    return false;
  }
  return true;
}

bool TDataEncryptDecrypt::LoadDataResultBase64(const char* text) {
  ZTRACE();
  if (text == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, SetDataResultBase64=[%p]\n", static_cast<const void*>(text));
    return false;
  }
  // A failed decoding must not leave an earlier signature marked as this one.
  ClearSignature();
  TZeltaCrypto decoder;
  // Mode 0 is used here to turn the Base64 text back into bytes, unlike the mode 1 used for
  // DataValuePadded.
  const bool decoded = decoder.Config(TCA_Base64, static_cast<int8_t>(0)) &&
                       decoder.Compute(reinterpret_cast<const uint8_t*>(text), strlen(text), 0, nullptr, 0) &&
                       DataResult.Add(&decoder.DataResult);
  if (!decoded) {
    ZLOG(ZLVL_ERROR, "Falha ao Decodificar SetDataResultBase64=[%s]\n", text);
    DataResult.Clear();
    return false;
  }
  // Set only after DataResult holds the whole decoded signature, so IsSigned 1 always comes with a
  // result.
  IsSigned = 1;
  return true;
}

// ---- TListSignHash ----

TListSignHash::TListSignHash() : ClearInDestroy(1) {}

TListSignHash::~TListSignHash() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s ClearInDestroy=[%d]>\n", __func__, static_cast<int>(ClearInDestroy));
  Clear();
}

// Always returns true; afterwards the list is empty whether or not it owned its items.
bool TListSignHash::Clear() {
  ZTRACE();
  // A list that borrows its items (ClearInDestroy false) only forgets them: their owner frees them.
  if (ClearInDestroy) {
    for (uint64_t i = 0; i < List.Count(); ++i) delete static_cast<TDataEncryptDecrypt*>(List.GetItem(i));
  }
  List.Clear(false);
  return true;
}

uint64_t TListSignHash::Count() { return List.Count(); }

// The pointer is stored as given, with no duplicate check; with ClearInDestroy set, the list will
// delete it on Clear.
bool TListSignHash::Add(TDataEncryptDecrypt* item) {
  ZTRACE();
  if (item == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, item=[%p]\n", static_cast<void*>(item));
    return false;
  }
  return List.Add(item);
}

// If the list cannot store the new block, it is deleted here, so a nullptr return leaves nothing
// allocated.
TDataEncryptDecrypt* TListSignHash::AddNewHash() {
  ZTRACE();
  TDataEncryptDecrypt* item = new (std::nothrow) TDataEncryptDecrypt();
  if (item == nullptr) return nullptr;
  if (!List.Add(item)) {
    delete item;
    return nullptr;
  }
  return item;
}

TDataEncryptDecrypt* TListSignHash::Get(uint64_t index) { return static_cast<TDataEncryptDecrypt*>(List.GetItem(index)); }

void TListSignHash::ClearSignature() {
  ZTRACE();
  for (uint64_t i = 0; i < List.Count(); ++i) {
    TDataEncryptDecrypt* item = Get(i);
    if (item != nullptr) item->ClearSignature();
  }
}

TDataEncryptDecrypt* TListSignHash::GetFromHashID(const char* HashIDFind) {
  ZTRACE();
  if (HashIDFind == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro HashIDFind é NULO\n");
    return nullptr;
  }
  // Lengths are compared first, so an id that is only a prefix of a stored HashID does not match;
  // with duplicates, the earliest item wins.
  const size_t length = strlen(HashIDFind);
  for (uint64_t i = 0; i < List.Count(); ++i) {
    TDataEncryptDecrypt* item = Get(i);
    if (item != nullptr && item->HashID.Count() == length && memcmp(item->HashID.Text(), HashIDFind, length) == 0) {
      return item;
    }
  }
  return nullptr;
}
