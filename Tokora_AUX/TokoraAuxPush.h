// TAuxRequestPin: the "PUSH" engine of the auxiliary application. It finds the certificate, asks
// the provider for a device-approval code (the provider notifies the user's phone), polls for the
// answer on a request thread and gives the outcome: 0 approved (the access token is in the token
// store), 16 refused, 20 nobody answered in time (the code expired or the time ran out), 21 the
// provider could not be reached, 50 certificate revoked or out of validity, 4 any other failure.
//
// The push-approval window drives it step by step (RequestCode, StartRequest, then IsDone/Result
// while it counts down, StopRequest once it closed); AbreForm runs the same steps without a window,
// for a session where no window can be shown.
//
// The request thread belongs to this object: StopRequest (and the destructor) cancel the polling
// through the connection's cancel flag and join the thread. The polling's waits observe that flag
// (its sleeps wake on it, its provider request stops at the transfer's abort check), so a join
// lasts at most one step: about a second, or the token store's write.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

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
  // Blocks until the polling has finished or limitMS passed; true when it has finished.
  bool WaitDone(uint64_t limitMS);
  // Asks the polling to stop without waiting for it (any thread).
  void CancelRequest();
  // Step 3: cancels the polling and joins the request thread. Afterwards no OnDone call is in
  // flight and none will come. Any thread but the request thread itself.
  void StopRequest();
  // How long the user has to answer: TimeLimitMS, shortened to the code's own lifetime
  // ("expiresIn"); in milliseconds, and in whole seconds (rounded up) for a countdown.
  uint64_t AnswerLimitMS() const;
  uint32_t AnswerSeconds() const;
  // The hook called when the polling finishes (on the request thread, after DoneRequest is set).
  // Setting it waits for a call in flight, so after SetOnDone(nullptr, nullptr) the old hook is
  // never called again.
  void SetOnDone(TAuxRequestDone hook, void* context);

  // How long the user has to answer on the phone.
  uint64_t TimeLimitMS;
  // How long the request thread may take to start.
  uint64_t StartLimitMS;

  std::atomic<uint8_t> DoneRequest;
  std::atomic<uint8_t> RequestStarted;
  std::atomic<TQVError> resultRequest;

 private:
  // The request thread: the polling, then the end reported. Nothing thrown leaves it.
  static void thStart_Request_TokenSign_Thread(TAuxRequestPin* self);
  // The polling itself: the connection's approval polling until it is answered or cancelled.
  TQVError Request_TokenSign_Thread();
  // DoneRequest set and announced, then the hook.
  void Finish(TQVError result);

  ROvuraVovozav* Client;  // not owned
  TMVProviderKey* Key;    // not owned
  uint32_t CodeSeconds;   // the device code's lifetime; 0 when it gave none

  std::mutex JoinLock;  // one join at a time
  std::thread RequestThread;
  // Announces RequestStarted and DoneRequest to their waiters.
  std::mutex StateLock;
  std::condition_variable StateChanged;
  // Held while the hook runs and while it is changed.
  std::mutex HookLock;
  TAuxRequestDone OnDone;
  void* OnDoneContext;
};
