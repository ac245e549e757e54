// The token extension's driver and token: the driver makes one Token per token configuration,
// the token makes TokenSession objects. Neither keeps state of its own.
#pragma once

#include <mutex>

#include "TZeltaTokenKit.h"

// The process-wide lock: the token, its sessions and every signature. Sessions share the client
// root's token slot and the provider's counters, which serialise nothing themselves.
extern std::mutex TokenProcessLock;

class TokenDriver : public TZeltaTKTokenDriver {
 public:
  // The extension's principal class (TZeltaTKExtensionHost::DriverFactory).
  static TZeltaTKTokenDriver* Create();

  TZeltaTKToken* TokenForConfiguration(const TZeltaTKTokenConfigurationView* configuration,
                                       TZeltaTKError* error) override;
  void TerminateToken(TZeltaTKToken* token) override;
};

class Token : public TZeltaTKToken {
 public:
  // A new token of the driver, or null when the base initialiser fails.
  static Token* InitWithTokenDriver(TZeltaTKTokenDriver* tokenDriver, const char* instanceID);

  TZeltaTKTokenSession* CreateSession(TZeltaTKError* error) override;
  void TerminateSession(TZeltaTKTokenSession* session) override;
};
