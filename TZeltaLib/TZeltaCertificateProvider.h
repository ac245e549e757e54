// TZeltaCertificateProvider: the token-service check (registering the token extension while the
// service does not answer for the token), the start of the token container program, and the
// provider installations this platform does not have.
#pragma once

#include <cstdint>

class TZeltaProviderSmartCard;

class TZeltaCertificateProvider {
 public:
  TZeltaCertificateProvider();
  ~TZeltaCertificateProvider();
  TZeltaCertificateProvider(const TZeltaCertificateProvider&) = delete;
  TZeltaCertificateProvider& operator=(const TZeltaCertificateProvider&) = delete;

  // True when the token service answers for "<ProviderNamePIV>:Tokora"; while it does not, the
  // extension is registered again, up to five times, each followed by a wait of RetryWaitMs.
  static bool CheckServiceSmartCard(const char* ProviderNamePIV);
  // Runs the token container program "<bundles>/Tokora_PIV.app" with "ParamAction=UPDATE" (or
  // "ParamAction=REMOVE") and its answer: true when it reports 0.
  static bool InstallSmartCard(TZeltaProviderSmartCard* provider);
  static bool UninstallSmartCard(TZeltaProviderSmartCard* provider);
  // Not available on this platform: each logs and returns false.
  static bool InstallCSP();
  static bool UninstallCSP();
  static bool InstallProvider();
  static bool UninstallProvider();

  // The wait after each registration (5000 ms); tests shorten it.
  static uint32_t RetryWaitMs;
  // The service probe (an item-add query for the token id); null: the keychain layer's. Tests
  // put a scripted service here.
  static int32_t (*TokenServiceProbe)(const char* tokenId);
};
