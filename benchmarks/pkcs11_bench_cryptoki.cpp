// The module through its function list: loading, the load round, the key search and a signature.
#include "pkcs11_bench_cryptoki.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Objects asked per C_FindObjects call, as hosts ask in batches.
const CK_ULONG kFindBatch = 64;

// SHA-256 DigestInfo of an arbitrary digest: what a host hands CKM_RSA_PKCS.
const unsigned char kDigestInfo[51] = {
    0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00,
    0x04, 0x20, 0x5a, 0x11, 0x3c, 0x7e, 0x42, 0x90, 0x0d, 0xbe, 0x71, 0x08, 0x66, 0x2f, 0x19, 0xc4, 0x3a,
    0x55, 0xe0, 0x0b, 0x8d, 0x27, 0x61, 0xf3, 0x4e, 0x9a, 0x12, 0x3d, 0xa8, 0x07, 0xcc, 0x5f, 0x30, 0x01};

// Fills *error with the call's name and its code, such as "C_Sign = 0x00000005", and returns
// false, so a caller can fail and report in one return statement.
bool Fail(std::string* error, const char* call, CK_RV rv) {
  *error = std::string(call) + " = " + BenchRvText(rv);
  return false;
}

}  // namespace

std::string BenchRvText(CK_RV rv) {
  // The code is printed as eight upper-case hex digits after "0x", so 0x101 becomes "0x00000101";
  // 32 bytes hold that prefix even for a 64-bit value.
  char text[32];
  snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(rv));
  return text;
}

bool BenchModule::Load(const std::string& path, std::string* error) {
  // A second Load on the same object finalises and closes the module already held before it opens
  // the new one.
  Unload();
  // RTLD_NOW resolves every symbol now, so a module with a missing symbol fails here and not
  // inside a later PKCS#11 call.
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    const char* text = dlerror();
    *error = std::string("dlopen: ") + (text ? text : path.c_str());
    return false;
  }
  CK_C_GetFunctionList getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(library_, "C_GetFunctionList"));
  // Without the export, rv becomes CKR_FUNCTION_NOT_SUPPORTED, so the error message still carries
  // a code.
  CK_RV rv = getList ? getList(&list_) : CKR_FUNCTION_NOT_SUPPORTED;
  if (rv != CKR_OK || list_ == nullptr) {
    // initialized_ is still false here, so Unload only closes the library and does not call
    // C_Finalize.
    Unload();
    return Fail(error, "C_GetFunctionList", rv);
  }
  CK_C_INITIALIZE_ARGS arguments = {};
  // No mutex callbacks are given, only CKF_OS_LOCKING_OK, which lets the module use the platform's
  // own locking.
  arguments.flags = CKF_OS_LOCKING_OK;
  rv = list_->C_Initialize(&arguments);
  if (rv != CKR_OK) {
    Unload();
    return Fail(error, "C_Initialize", rv);
  }
  // This is set only after C_Initialize succeeds, so each C_Finalize in Unload follows a
  // successful initialise.
  initialized_ = true;
  return true;
}

void BenchModule::Unload() {
  // Each handle is cleared after use, so a second Unload, or the destructor after an explicit
  // Unload, does nothing.
  if (initialized_ && list_ != nullptr) list_->C_Finalize(nullptr);
  initialized_ = false;
  list_ = nullptr;
  if (library_ != nullptr) dlclose(library_);
  library_ = nullptr;
}

CK_RV BenchModule::OpenFirstTokenSession(CK_FLAGS extraFlags, CK_SESSION_HANDLE* session) {
  CK_ULONG count = 0;
  // Slot IDs are read with the usual two calls: the count of slots with a token first, then the
  // IDs. With a count of zero the second call is skipped, the loop does not run, and the result is
  // CKR_TOKEN_NOT_PRESENT.
  CK_RV rv = list_->C_GetSlotList(CK_TRUE, nullptr, &count);
  std::vector<CK_SLOT_ID> slots(count);
  if (rv == CKR_OK && count > 0) rv = list_->C_GetSlotList(CK_TRUE, slots.data(), &count);
  if (rv != CKR_OK) return rv;
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_TOKEN_INFO info;
    // A slot is skipped if its token info cannot be read or its token is not initialised. The
    // first slot that qualifies gets the session, and its C_OpenSession result is returned as it
    // is, even a failure.
    if (list_->C_GetTokenInfo(slots[i], &info) != CKR_OK || !(info.flags & CKF_TOKEN_INITIALIZED)) continue;
    return list_->C_OpenSession(slots[i], CKF_SERIAL_SESSION | extraFlags, nullptr, nullptr, session);
  }
  return CKR_TOKEN_NOT_PRESENT;
}

bool BenchLoadRound(const std::string& path, BenchRoundResult* result, std::string* error) {
  *result = BenchRoundResult();
  // The destructor unloads the module on every early return, so a failed round still finalises and
  // closes the library.
  BenchModule module;
  if (!module.Load(path, error)) return false;
  CK_FUNCTION_LIST* f = module.List();
  CK_SESSION_HANDLE session = 0;
  CK_RV rv = module.OpenFirstTokenSession(0, &session);
  if (rv != CKR_OK) return Fail(error, "C_OpenSession", rv);
  rv = f->C_FindObjectsInit(session, nullptr, 0);
  if (rv != CKR_OK) return Fail(error, "C_FindObjectsInit", rv);
  std::vector<CK_OBJECT_HANDLE> objects;
  for (;;) {
    // Handles come in batches of kFindBatch. For the 600 objects of the 200-certificate tokens,
    // nine calls return 64, one returns 24, and then a call returning zero ends the search.
    CK_OBJECT_HANDLE batch[kFindBatch];
    CK_ULONG found = 0;
    rv = f->C_FindObjects(session, batch, kFindBatch, &found);
    if (rv != CKR_OK) return Fail(error, "C_FindObjects", rv);
    if (found == 0) break;
    objects.insert(objects.end(), batch, batch + found);
  }
  // Every handle is collected and the search finalised before any attribute is read.
  rv = f->C_FindObjectsFinal(session);
  if (rv != CKR_OK) return Fail(error, "C_FindObjectsFinal", rv);
  std::vector<unsigned char> value;
  for (CK_OBJECT_HANDLE object : objects) {
    CK_OBJECT_CLASS objectClass = 0;
    CK_ATTRIBUTE classAttribute = {CKA_CLASS, &objectClass, sizeof(objectClass)};
    rv = f->C_GetAttributeValue(session, object, &classAttribute, 1);
    if (rv != CKR_OK) return Fail(error, "C_GetAttributeValue(CKA_CLASS)", rv);
    // Keys only add to Objects; only certificates have their value read.
    if (objectClass != CKO_CERTIFICATE) continue;
    // Length first, then the value, as hosts read it.
    CK_ATTRIBUTE valueAttribute = {CKA_VALUE, nullptr, 0};
    rv = f->C_GetAttributeValue(session, object, &valueAttribute, 1);
    // A zero length or CK_UNAVAILABLE_INFORMATION fails the round even with CKR_OK, in which case
    // the message shows 0x00000000.
    if (rv != CKR_OK || valueAttribute.ulValueLen == 0 || valueAttribute.ulValueLen == CK_UNAVAILABLE_INFORMATION)
      return Fail(error, "C_GetAttributeValue(CKA_VALUE length)", rv);
    // The one buffer serves every certificate; resize reallocates only when a certificate is
    // larger than any before it.
    value.resize(valueAttribute.ulValueLen);
    valueAttribute.pValue = value.data();
    rv = f->C_GetAttributeValue(session, object, &valueAttribute, 1);
    if (rv != CKR_OK) return Fail(error, "C_GetAttributeValue(CKA_VALUE)", rv);
    ++result->Certificates;
    result->CertificateBytes += valueAttribute.ulValueLen;
  }
  result->Objects = static_cast<unsigned long>(objects.size());
  // Unloading here keeps C_Finalize and dlclose inside the timed round; the destructor then finds
  // nothing left to do.
  module.Unload();
  return true;
}

bool BenchFindRsa2048Key(BenchModule* module, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE* key, std::string* error) {
  CK_FUNCTION_LIST* f = module->List();
  CK_OBJECT_CLASS privateClass = CKO_PRIVATE_KEY;
  CK_ATTRIBUTE search = {CKA_CLASS, &privateClass, sizeof(privateClass)};
  // The template matches private keys only. At most 16 handles are taken in one call, and the
  // search is finalised even when C_FindObjects fails, so the session can search again.
  CK_RV rv = f->C_FindObjectsInit(session, &search, 1);
  if (rv != CKR_OK) return Fail(error, "C_FindObjectsInit", rv);
  CK_OBJECT_HANDLE keys[16];
  CK_ULONG found = 0;
  rv = f->C_FindObjects(session, keys, 16, &found);
  f->C_FindObjectsFinal(session);
  if (rv != CKR_OK) return Fail(error, "C_FindObjects", rv);
  for (CK_ULONG i = 0; i < found; ++i) {
    CK_ATTRIBUTE modulus = {CKA_MODULUS, nullptr, 0};
    // This only probes the length: 256 bytes of modulus means 2048 bits. A key whose probe fails
    // is skipped, and the first key that matches wins.
    if (f->C_GetAttributeValue(session, keys[i], &modulus, 1) == CKR_OK && modulus.ulValueLen == 256) {
      *key = keys[i];
      return true;
    }
  }
  *error = "no 2048-bit private key among " + std::to_string(found);
  return false;
}

bool BenchSignOnce(BenchModule* module, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, std::string* error) {
  CK_FUNCTION_LIST* f = module->List();
  CK_MECHANISM mechanism = {CKM_RSA_PKCS, nullptr, 0};
  CK_RV rv = f->C_SignInit(session, &mechanism, key);
  if (rv != CKR_OK) return Fail(error, "C_SignInit", rv);
  // A new digest every time: the module answers a repeated input from its one-entry cache.
  static unsigned long long serial = 0;
  unsigned char digestInfo[sizeof(kDigestInfo)];
  memcpy(digestInfo, kDigestInfo, sizeof(digestInfo));
  ++serial;
  // The static serial is shared by every call in the process and overwrites the last
  // sizeof(serial) bytes of the digest in host byte order. The DigestInfo header stays the same,
  // and call 1 and call 2 differ only in those bytes.
  memcpy(digestInfo + sizeof(digestInfo) - sizeof(serial), &serial, sizeof(serial));
  // 512 bytes leaves room above the 256 bytes of a 2048-bit signature; C_Sign writes the actual
  // length back into length.
  unsigned char signature[512];
  CK_ULONG length = sizeof(signature);
  rv = f->C_Sign(session, digestInfo, sizeof(digestInfo), signature, &length);
  if (rv != CKR_OK) return Fail(error, "C_Sign", rv);
  // Any length other than 256 fails, because only the 2048-bit key is expected here.
  if (length != 256) {
    *error = "signature of " + std::to_string(length) + " bytes";
    return false;
  }
  return true;
}
