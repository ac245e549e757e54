// TFormRequestPin: the push-approval window of the "PUSH" action. It asks the provider for a
// device-approval code (the user's phone is notified), and while the request thread polls for the
// answer it shows a countdown of the time the user has; it closes by itself with the outcome:
// 0 approved (the access token is in the token store), 16 refused or expired, 4 polling failed,
// 18 the time ran out, 19 the user closed it. Failures before the window would be shown (4, 16,
// 50) return without a window.
//
// Three threads: the main thread (AbreForm, the modal loop, OnClose), the form's worker (the
// countdown) and the request thread (polling, then Close with its result). The request thread
// never outlives the window: after ShowModal the polling is cancelled and waited for.
#pragma once

#include <atomic>
#include <cstdint>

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

  // Closes the window with the request's result once (from the request thread or the countdown).
  void CloseWithRequestResult(TQVError result);
  // The modal loop has ended: no Close may come from the request thread any more.
  void EndRequestClose();

  TAuxRequestPin Request;          // the approval engine
  std::atomic<bool> NeedClose;     // the request's end closes the window
  uint32_t CountdownSeconds;       // the time shown at first
  TZeltaGUIObjectLayout* layInfo;  // the text area
  TZeltaGUILabel* lTitulo;
  TZeltaGUILabel* lInfoPush;
  TZeltaGUILabel* lInfoPushTime;

 private:
  TZeltaMutex MutexRequestClose;  // taken before the form's own locks
};
