// TAuxRequestPin: the "PUSH" engine of the auxiliary application. It finds the certificate, asks
// the provider for a device-approval code (the provider notifies the user's phone), polls for the
// answer on a request thread and gives the outcome: 0 approved (the access token is in the token
// store), 16 refused or expired, 18 time ran out, 50 certificate revoked or out of validity, 4 any
// other failure.
//
// The push-approval window drives it step by step (RequestCode, StartRequest, then IsDone/Result
// while it counts down, StopRequest once it closed); AbreForm runs the same steps without a window,
// for a session where no window can be shown.
#pragma once

#include <atomic>
#include <cstdint>

#include "TZeltaThread.h"
#include "TZeltaTypes.h"

class ROvuraVovozav;
class TMVProviderKey;
class TZeltaCertificate;

// Called on the request thread when the polling has finished, with its result.
typedef void (*TAuxRequestDone)(void* context, TQVError result);

class TAuxRequestPin {
 public:
  explicit TAuxRequestPin(ROvuraVovozav* client);
  ~TAuxRequestPin();
  TAuxRequestPin(const TAuxRequestPin&) = delete;
  TAuxRequestPin& operator=(const TAuxRequestPin&) = delete;

  // The whole approval without a window, with the key (its process control already updated).
  // Either the serial number text (searched in the local store "MY") or the certificate must be
  // given. Returns only after the request thread has ended.
  TQVError AbreForm(TMVProviderKey* providerKey, const char* CertificateSN, TZeltaCertificate* CertificateKey);

  // Step 1: the certificate and the device-approval code. 0, or 4 / 50 (nothing else was started).
  TQVError RequestCode(TMVProviderKey* providerKey, const char* CertificateSN, TZeltaCertificate* CertificateKey);
  // Step 2: the request thread, started and seen running (or already finished). 0, else 4 (no
  // thread) or 16 (it did not start in time; it has been stopped again).
  TQVError StartRequest();
  // While it runs: whether the polling has finished, and its result (4 until it has).
  bool IsDone() const { return DoneRequest.load() != 0; }
  TQVError Result() const { return resultRequest.load(); }
  // Step 3: cancels the polling and waits (bounded) for the request thread to end.
  void StopRequest();
  // How long the user has to answer: TimeLimitMS, shortened to the code's own lifetime
  // ("expiresIn"); in milliseconds, and in whole seconds (rounded up) for a countdown.
  uint64_t AnswerLimitMS() const;
  uint32_t AnswerSeconds() const;
  // The hook called when the polling finishes (on the request thread, before DoneRequest is set).
  void SetOnDone(TAuxRequestDone hook, void* context);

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

  ROvuraVovozav* Client;  // not owned
  TMVProviderKey* Key;    // not owned
  TZeltaThread RequestThread;
  uint8_t RequestRunning;  // the request thread was started and has not been waited for
  uint32_t CodeSeconds;    // the device code's lifetime; 0 when it gave none
  std::atomic<TAuxRequestDone> OnDone;
  std::atomic<void*> OnDoneContext;
};
