// TokenSession: one provider session from its creation to its release; signs with the key named
// by the key object id. Decryption, key exchange and authentication operations give nothing.
#pragma once

#include "TZeltaTokenKit.h"

class TMVProvider;
class TMVProviderKey;

class TokenSession : public TZeltaTKTokenSession {
 public:
  // A new session of the token with its provider session opened, or null when the base
  // initialiser fails.
  static TokenSession* InitWithToken(TZeltaTKToken* token);

  bool SupportsOperation(TZeltaTKTokenOperation operation, const char* keyObjectID,
                         const TZeltaTKTokenKeyAlgorithm* algorithm) override;
  bool SignData(const TZeltaMemory* dataToSign, const char* keyObjectID, const TZeltaTKTokenKeyAlgorithm* algorithm,
                TZeltaMemory* signature, TZeltaTKError* error) override;
  bool DecryptData(const TZeltaMemory* ciphertext, const char* keyObjectID, const TZeltaTKTokenKeyAlgorithm* algorithm,
                   TZeltaMemory* plaintext, TZeltaTKError* error) override;
  bool PerformKeyExchange(const TZeltaMemory* otherPartyPublicKeyData, const char* objectID,
                          const TZeltaTKTokenKeyAlgorithm* algorithm, TZeltaMemory* result,
                          TZeltaTKError* error) override;
  bool BeginAuthForOperation(TZeltaTKTokenOperation operation, const char* constraint, TZeltaTKError* error) override;

  TMVProvider* hProvSessionLocal() const { return _hProvSessionLocal; }
  void setHProvSessionLocal(TMVProvider* value) { _hProvSessionLocal = value; }
  TMVProviderKey* hProviderKey() const { return _hProviderKey; }
  void setHProviderKey(TMVProviderKey* value) { _hProviderKey = value; }

 protected:
  // dealloc: the provider session is closed (the last one clears the provider).
  ~TokenSession() override;

 private:
  TokenSession() = default;
  // The signature with the opened key; data is the caller's copy.
  bool SignWithKey(TMVProviderKey* key, TZeltaMemory* data, TZeltaMemory* signature, uint32_t hashType,
                   uint32_t cipherMode, uint32_t digest, uint32_t padding);

  TMVProvider* _hProvSessionLocal = nullptr;
  TMVProviderKey* _hProviderKey = nullptr;  // not used by the operations
};
