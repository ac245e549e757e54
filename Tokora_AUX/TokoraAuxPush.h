// TAuxRequestPin: the "PUSH" action of the auxiliary application, run without its window. It finds
// the certificate, asks the provider for a device-approval code (the provider notifies the
// user's phone), polls for the answer on a request thread for at most three minutes and returns
// the outcome: 0 approved (the access token is in the token store), 16 refused or expired,
// 18 time ran out, 50 certificate revoked or out of validity, 4 any other failure.
#pragma once

#include <atomic>
#include <cstdint>

#include "TZeltaThread.h"
#include "TZeltaTypes.h"

class ROvuraVovozav;
class TMVProviderKey;
class TZeltaCertificate;

class TAuxRequestPin {
 public:
  explicit TAuxRequestPin(ROvuraVovozav* client);
  ~TAuxRequestPin();
  TAuxRequestPin(const TAuxRequestPin&) = delete;
  TAuxRequestPin& operator=(const TAuxRequestPin&) = delete;

  // Runs the whole approval with the key (its process control already updated). Either the
  // serial number text (searched in the local store "MY") or the certificate must be given.
  // Returns only after the request thread has ended.
  TQVError AbreForm(TMVProviderKey* providerKey, const char* CertificateSN, TZeltaCertificate* CertificateKey);
  // The request thread's body: polls the approval until it is answered or cancelled.
  void Request_TokenSign_Thread();

  // How long the user has to answer on the phone.
  uint64_t TimeLimitMS;
  // How long the request thread may take to start.
  uint64_t StartLimitMS;
  // How long a cancelled request thread may take to end (beyond one bounded provider request).
  uint64_t EndLimitMS;

  std::atomic<uint8_t> DoneRequest;
  std::atomic<uint8_t> RequestStarted;
  std::atomic<TQVError> resultRequest;

 private:
  // Waits until the flag is set or limitMS passed; true when it was set.
  static bool WaitFlag(const std::atomic<uint8_t>& flag, uint64_t limitMS);
  // Cancels the polling and waits for the request thread to end.
  void StopRequest();

  ROvuraVovozav* Client;  // not owned
  TMVProviderKey* Key;    // not owned
  TZeltaThread RequestThread;
  uint8_t RequestRunning;  // the request thread was started
};
