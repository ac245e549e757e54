// The token framework's roles (CryptoTokenKit): a token driver makes one token per token
// configuration, a token makes sessions, and a session is asked whether it supports an operation
// and to perform it with a key named by its object id. The objects are reference-counted with
// manual Retain/Release (a new object holds one reference); a token keeps its driver and a
// session its token alive. A token's keychain contents are the items of its configuration.
//
//   TZeltaTKObject             reference count
//   TZeltaTKError              error code and text (TKError)
//   TZeltaTKTokenConfigurationView  what the driver is given for a token (TKTokenConfiguration)
//   TZeltaTKTokenKeychainContents   the token's certificate and key items
//   TZeltaTKTokenDriver / TZeltaTKToken / TZeltaTKTokenSession  the classes a driver derives from
//
// Requests reach a driver through TZeltaTKExtensionHost (TZeltaTokenKitHost.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "TZeltaTokenConfigPlatform.h"
#include "TZeltaTokenKitAlgorithm.h"

class TZeltaMemory;

// TKError codes.
enum TZeltaTKErrorCode : int32_t {
  ZTK_ERROR_NONE = 0,
  ZTK_ERROR_NOT_IMPLEMENTED = -1,
  ZTK_ERROR_COMMUNICATION = -2,
  ZTK_ERROR_CORRUPTED_DATA = -3,
  ZTK_ERROR_CANCELED_BY_USER = -4,
  ZTK_ERROR_AUTHENTICATION_FAILED = -5,
  ZTK_ERROR_OBJECT_NOT_FOUND = -6,
  ZTK_ERROR_TOKEN_NOT_FOUND = -7,
  ZTK_ERROR_BAD_PARAMETER = -8,
  ZTK_ERROR_AUTHENTICATION_NEEDED = -9,
};

// TKTokenOperation values.
enum TZeltaTKTokenOperation : int32_t {
  ZTK_OPERATION_NONE = 0,
  ZTK_OPERATION_READ_DATA = 1,
  ZTK_OPERATION_SIGN_DATA = 2,
  ZTK_OPERATION_DECRYPT_DATA = 3,
  ZTK_OPERATION_PERFORM_KEY_EXCHANGE = 4,
};

struct TZeltaTKError {
  int32_t Code = ZTK_ERROR_NONE;
  std::string Description;

  void Set(int32_t code, const char* description) {
    Code = code;
    Description = description ? description : "";
  }
  bool IsSet() const { return Code != ZTK_ERROR_NONE; }
};

class TZeltaTKObject {
 public:
  TZeltaTKObject() = default;
  TZeltaTKObject(const TZeltaTKObject&) = delete;
  TZeltaTKObject& operator=(const TZeltaTKObject&) = delete;

  void Retain() { references_.fetch_add(1, std::memory_order_relaxed); }
  // The last release destroys the object (its dealloc is the destructor).
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uint32_t RetainCount() const { return references_.load(std::memory_order_relaxed); }

 protected:
  virtual ~TZeltaTKObject() = default;

 private:
  std::atomic<uint32_t> references_{1};
};

// What a driver is given to make a token: the instance id, the configuration data (none is
// published on this platform) and the keychain items.
struct TZeltaTKTokenConfigurationView {
  std::string InstanceID;
  std::string ConfigurationData;  // raw bytes; empty when none
  std::vector<TZeltaTokenKeychainItem> KeychainItems;
};

class TZeltaTKTokenKeychainContents {
 public:
  void Fill(const std::vector<TZeltaTokenKeychainItem>& items) { items_ = items; }
  const std::vector<TZeltaTokenKeychainItem>& Items() const { return items_; }
  // keyForObjectID / certificateForObjectID: null (and ObjectNotFound in error) when missing.
  const TZeltaTokenKeychainItem* KeyForObjectID(const char* objectID, TZeltaTKError* error) const;
  const TZeltaTokenKeychainItem* CertificateForObjectID(const char* objectID, TZeltaTKError* error) const;

 private:
  const TZeltaTokenKeychainItem* Find(uint8_t kind, const char* objectID, TZeltaTKError* error) const;
  std::vector<TZeltaTokenKeychainItem> items_;
};

class TZeltaTKToken;
class TZeltaTKTokenSession;

class TZeltaTKTokenDriver : public TZeltaTKObject {
 public:
  // tokenDriver:tokenForConfiguration:error: a new token (one reference, the caller's) or null.
  virtual TZeltaTKToken* TokenForConfiguration(const TZeltaTKTokenConfigurationView* configuration,
                                               TZeltaTKError* error) = 0;
  // tokenDriver:terminateToken:
  virtual void TerminateToken(TZeltaTKToken* token) {}
};

class TZeltaTKToken : public TZeltaTKObject {
 public:
  // token:createSessionWithError: a new session (one reference, the caller's) or null.
  virtual TZeltaTKTokenSession* CreateSession(TZeltaTKError* error) = 0;
  // token:terminateSession:
  virtual void TerminateSession(TZeltaTKTokenSession* session) {}

  TZeltaTKTokenDriver* TokenDriver() const { return tokenDriver_; }
  const std::string& InstanceID() const { return instanceID_; }
  TZeltaTKTokenKeychainContents& KeychainContents() { return keychainContents_; }

 protected:
  ~TZeltaTKToken() override;
  // initWithTokenDriver:instanceID: false without a driver or an instance id.
  bool InitWithTokenDriver(TZeltaTKTokenDriver* tokenDriver, const char* instanceID);

 private:
  TZeltaTKTokenDriver* tokenDriver_ = nullptr;  // retained
  std::string instanceID_;
  TZeltaTKTokenKeychainContents keychainContents_;
};

class TZeltaTKTokenSession : public TZeltaTKObject {
 public:
  // tokenSession:supportsOperation:usingKey:algorithm:
  virtual bool SupportsOperation(TZeltaTKTokenOperation operation, const char* keyObjectID,
                                 const TZeltaTKTokenKeyAlgorithm* algorithm) = 0;
  // tokenSession:signData:usingKey:algorithm:error: true with the signature in *signature.
  virtual bool SignData(const TZeltaMemory* dataToSign, const char* keyObjectID,
                        const TZeltaTKTokenKeyAlgorithm* algorithm, TZeltaMemory* signature, TZeltaTKError* error) = 0;
  // tokenSession:decryptData:usingKey:algorithm:error:
  virtual bool DecryptData(const TZeltaMemory* ciphertext, const char* keyObjectID,
                           const TZeltaTKTokenKeyAlgorithm* algorithm, TZeltaMemory* plaintext, TZeltaTKError* error) {
    return false;
  }
  // tokenSession:performKeyExchangeWithPublicKey:usingKey:algorithm:parameters:error:
  virtual bool PerformKeyExchange(const TZeltaMemory* otherPartyPublicKeyData, const char* objectID,
                                  const TZeltaTKTokenKeyAlgorithm* algorithm, TZeltaMemory* result,
                                  TZeltaTKError* error) {
    return false;
  }
  // tokenSession:beginAuthForOperation:constraint:error: no authentication operation is offered.
  virtual bool BeginAuthForOperation(TZeltaTKTokenOperation operation, const char* constraint, TZeltaTKError* error) {
    return false;
  }

  TZeltaTKToken* Token() const { return token_; }

 protected:
  ~TZeltaTKTokenSession() override;
  // initWithToken: false without a token.
  bool InitWithToken(TZeltaTKToken* token);

 private:
  TZeltaTKToken* token_ = nullptr;  // retained
};
