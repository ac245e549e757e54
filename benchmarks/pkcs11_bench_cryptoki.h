// A PKCS#11 module driven through its function list, as host programs drive it, and the two
// measured operations: one load round (load, find, read, unload) and one CKM_RSA_PKCS signature.
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>

class BenchModule {
 public:
  BenchModule() = default;
  ~BenchModule() { Unload(); }
  BenchModule(const BenchModule&) = delete;
  BenchModule& operator=(const BenchModule&) = delete;

  // dlopen + C_GetFunctionList + C_Initialize.
  bool Load(const std::string& path, std::string* error);
  // C_Finalize + dlclose (nothing when not loaded).
  void Unload();
  CK_FUNCTION_LIST* List() const { return list_; }
  // A session on the first slot with an initialised token.
  CK_RV OpenFirstTokenSession(CK_FLAGS extraFlags, CK_SESSION_HANDLE* session);

 private:
  void* library_ = nullptr;
  CK_FUNCTION_LIST* list_ = nullptr;
  bool initialized_ = false;
};

std::string BenchRvText(CK_RV rv);

// What one load round saw.
struct BenchRoundResult {
  unsigned long Objects = 0;
  unsigned long Certificates = 0;
  unsigned long CertificateBytes = 0;
};

// Load + open session + find all objects + read every certificate's CKA_VALUE + C_Finalize +
// dlclose. False with *error on any failure.
bool BenchLoadRound(const std::string& path, BenchRoundResult* result, std::string* error);

// The private key whose modulus is 2048 bits, found in an open session.
bool BenchFindRsa2048Key(BenchModule* module, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE* key, std::string* error);

// C_SignInit (CKM_RSA_PKCS) + C_Sign of a SHA-256 DigestInfo (a new digest each call); true for a
// 256-byte signature.
bool BenchSignOnce(BenchModule* module, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, std::string* error);
