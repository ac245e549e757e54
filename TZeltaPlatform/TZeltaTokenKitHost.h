// The framework side of a token extension process (NSExtensionMain and the token service): it
// makes the driver from the extension's principal class, makes each instance's token from the
// stored token configuration, opens sessions, and passes requests to them as the framework does:
// the key must be one of the token's key items able to sign, and the session must support the
// operation with the algorithm before it is asked to sign. Requests may come from any thread.
#pragma once

#include <mutex>
#include <vector>

#include "TZeltaTokenKit.h"

class TZeltaTKExtensionHost {
 public:
  // The extension's principal class: a new driver (one reference, the host's).
  typedef TZeltaTKTokenDriver* (*DriverFactory)();

  explicit TZeltaTKExtensionHost(DriverFactory factory);
  // Terminates every token (tokenDriver:terminateToken:) and releases it, then the driver.
  ~TZeltaTKExtensionHost();
  TZeltaTKExtensionHost(const TZeltaTKExtensionHost&) = delete;
  TZeltaTKExtensionHost& operator=(const TZeltaTKExtensionHost&) = delete;

  // The instance's token, made at the first request from its stored configuration; it stays the
  // host's. Null with TokenNotFound when there is no readable configuration or the driver gives
  // no token.
  TZeltaTKToken* TokenForInstance(const char* instanceID, TZeltaTKError* error);
  // A new session of the instance's token; give it back with CloseSession.
  TZeltaTKTokenSession* OpenSession(const char* instanceID, TZeltaTKError* error);
  // token:terminateSession:, then the session is released.
  void CloseSession(TZeltaTKTokenSession* session);

  bool SupportsOperation(TZeltaTKTokenSession* session, TZeltaTKTokenOperation operation, const char* keyObjectID,
                         TZeltaSecKeyAlgorithm algorithm);
  // A signature as a client's request reaches the session. False with the error the framework
  // reports: ObjectNotFound (no such key item), NotImplemented (the key cannot sign or the
  // algorithm is not supported), or what the session set (nothing when it set nothing).
  bool SignData(TZeltaTKTokenSession* session, const char* keyObjectID, TZeltaSecKeyAlgorithm algorithm,
                const TZeltaMemory* dataToSign, TZeltaMemory* signature, TZeltaTKError* error);

 private:
  std::mutex lock_;  // the driver and the token table
  DriverFactory factory_;
  TZeltaTKTokenDriver* driver_ = nullptr;
  std::vector<TZeltaTKToken*> tokens_;
};
