// TFormRequestPin: the push-approval window of the "PUSH" action. It asks the provider for a
// device-approval code (the user's phone is notified), and while the request thread polls for the
// answer it shows a countdown of the time the user has; it closes by itself with the outcome:
// 0 approved (the access token is in the token store), 16 refused, 20 nobody answered (the code
// expired, or the countdown reached 00:00), 21 the provider could not be reached, 4 polling
// failed, 19 the user closed it. Failures before the window would be shown (4, 16, 50) return
// without a window.
//
// Three threads: the main thread (AbreForm, the modal loop, OnClose), the form's worker (the
// countdown) and the request thread (polling, then Close with its result). The countdown sleeps
// until its next one-second tick and wakes early when the request ends or the window closes. The
// request thread never outlives the window: after ShowModal the polling is cancelled and joined.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "TFormPadrao.h"
#include "TZeltaMutex.h"
#include "TokoraAuxPush.h"

class ROvuraVovozav;
class TMVProviderKey;
class TZeltaCertificate;
class TZeltaGUILabel;
class TZeltaGUIObjectLayout;

class TFormRequestPin : public TFormPadrao {
 public:
  explicit TFormRequestPin(ROvuraVovozav* client);
  ~TFormRequestPin() override;

  // Runs the whole approval for the key (its process control already updated) and returns its
  // result. Either the serial number text or the certificate must be given.
  TQVError AbreForm(TMVProviderKey* providerKey, const char* CertificateSN, TZeltaCertificate* CertificateKey);
  // The countdown, on the form's worker while the window is shown.
  bool OnExecuteLoop() override;

  // Closes the window with this result, once: the request's end, or the countdown's.
  void CloseWithResult(TQVError result);
  // The modal loop has ended: no Close may come from the request thread any more, the polling is
  // asked to stop and the countdown is woken.
  void EndRequestClose();
  // Wakes the countdown before its next tick.
  void WakeCountdown();

  TAuxRequestPin Request;          // the approval engine
  std::atomic<bool> NeedClose;     // the request's end closes the window
  uint32_t CountdownSeconds;       // the time shown at first
  TZeltaGUIObjectLayout* layInfo;  // the text area
  TZeltaGUILabel* lTitulo;
  TZeltaGUILabel* lInfoPush;
  TZeltaGUILabel* lInfoPushTime;

 private:
  // "MM:SS" into lInfoPushTime when it differs from what is shown.
  void ShowRemaining(uint64_t seconds);
  // Sleeps up to milliseconds, or until WakeCountdown.
  void WaitTick(uint64_t milliseconds);

  TZeltaMutex MutexRequestClose;  // taken before the form's own locks
  char ShownTime[16];             // the countdown's text on screen (worker only)
  std::mutex CountdownLock;
  std::condition_variable CountdownWake;
  bool CountdownWoken;
};
