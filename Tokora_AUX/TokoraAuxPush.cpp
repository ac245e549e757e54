// The "PUSH" engine: certificate, device-approval code, approval polling on the request thread,
// bounded by the time the user has to answer.
#include "TokoraAuxPush.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

#include "ROvuraVovozav.h"
#include "TMVProviderKey.h"
#include "TZeltaCertificate.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTimeOut.h"

namespace {

// The provider's answer for a certificate that can no longer sign (UTF-8, as it arrives).
const char kRevokedText[] = "O certificado está revogado ou fora da validade.";

// 180000 ms is three minutes for the user to answer, 3000 ms is three seconds for the request
// thread to start, and the countdown is logged every ten seconds.
const uint64_t kDefaultTimeLimitMS = 180000;
const uint64_t kDefaultStartLimitMS = 3000;
const uint64_t kProgressEveryMS = 10000;

// "expiresIn" of the device code as whole seconds; 0 when it is missing or not a positive number.
uint32_t ParseSeconds(const char* text) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  errno = 0;
  double value = strtod(text, &end);
  // Rejects trailing text such as "60s", ERANGE overflow, NaN (the negated comparison is false for
  // it) and anything below 1. For example "0.5" gives 0 and "90.9" truncates to 90.
  if (end == text || *end != '\0' || errno != 0 || !(value >= 1)) return 0;
  // Values past the uint32 range, such as "1e12", are clamped to its maximum.
  return value >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(value);
}

}  // namespace

// resultRequest starts as a failure, so Result() reads 4 until a run reports.
TAuxRequestPin::TAuxRequestPin(ROvuraVovozav* client)
    : TimeLimitMS(kDefaultTimeLimitMS),
      StartLimitMS(kDefaultStartLimitMS),
      DoneRequest(0),
      RequestStarted(0),
      resultRequest(QVERR_FAILURE),
      Client(client),
      Key(nullptr),
      CodeSeconds(0),
      OnDone(nullptr),
      OnDoneContext(nullptr) {}

TAuxRequestPin::~TAuxRequestPin() {
  // The owner normally stopped it already; no thread outlives this object in any case.
  StopRequest();
}

// The predicate is checked before any wait, so a finished run returns true at once, even with a
// limit of 0.
bool TAuxRequestPin::WaitDone(uint64_t limitMS) {
  std::unique_lock<std::mutex> guard(StateLock);
  return StateChanged.wait_for(guard, std::chrono::milliseconds(limitMS), [this] { return IsDone(); });
}

void TAuxRequestPin::SetOnDone(TAuxRequestDone hook, void* context) {
  std::lock_guard<std::mutex> guard(HookLock);
  OnDone = hook;
  OnDoneContext = context;
}

uint64_t TAuxRequestPin::AnswerLimitMS() const {
  const uint64_t codeMS = static_cast<uint64_t>(CodeSeconds) * 1000u;
  // CodeSeconds is 32-bit, so times 1000 cannot overflow 64 bits. With expiresIn 120 and the
  // default limit the result is 120000; with expiresIn 300 or none it is 180000.
  return CodeSeconds > 0 && codeMS < TimeLimitMS ? codeMS : TimeLimitMS;
}

uint32_t TAuxRequestPin::AnswerSeconds() const {
  // Rounds up, so 120500 ms gives 121 seconds and 1 ms left still shows 1.
  const uint64_t seconds = (AnswerLimitMS() + 999u) / 1000u;
  return seconds > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(seconds);
}

void TAuxRequestPin::CancelRequest() {
  // What the window's close does: the polling sees the flag, and its waits wake on it.
  if (Client) Client->Conex.IsUserCloseWindow.store(1);
}

void TAuxRequestPin::StopRequest() {
  ZTRACE();
  std::lock_guard<std::mutex> guard(JoinLock);
  // A thread never started or already joined returns here at once, so the destructor after
  // AbreForm does nothing more.
  if (!RequestThread.joinable()) return;
  // Joining the current thread would throw std::system_error; the thread stays joinable for its
  // owner to join.
  if (RequestThread.get_id() == std::this_thread::get_id()) {
    // Only from a hook gone wrong: a thread cannot wait for itself; its owner joins it.
    ZLOG(ZLVL_ERROR, "StopRequest chamada pela propria Request_TokenSign_Thread\n");
    CancelRequest();
    return;
  }
  CancelRequest();
  RequestThread.join();
}

TQVError TAuxRequestPin::RequestCode(TMVProviderKey* providerKey, const char* CertificateSN,
                                     TZeltaCertificate* CertificateKey) {
  ZTRACE();
  // Reset first, so a success left by an earlier run cannot be read before the new thread reports.
  resultRequest.store(QVERR_FAILURE);
  if (!Client || !providerKey || (!CertificateSN && !CertificateKey)) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CertificateKey=[%p] CertificateSN=[%p]\n", static_cast<void*>(CertificateKey),
         static_cast<const void*>(CertificateSN));
    return QVERR_FAILURE;
  }
  TZeltaCertificate* certificate = CertificateKey;
  if (!certificate) {
    // A failed store load is only logged; the search still runs over whatever the list holds.
    if (!Client->Load_CertStore()) ZLOG(ZLVL_ERROR, "Falha naq mvClient->Load_CertStore()\n");
    certificate = Client->ListCertStore.Search(nullptr, nullptr, 0, 0, CertificateSN, nullptr);
    if (!certificate) {
      ZLOG(ZLVL_ERROR, "Falha ao encontrar CertificateKey, CertificateSN=[%s]\n", CertificateSN);
      return QVERR_FAILURE;
    }
  }
  // Cleared before the thread starts, so IsDone and WaitDone do not see the previous run's end.
  // Key is read by the request thread.
  DoneRequest.store(0);
  RequestStarted.store(0);
  Key = providerKey;

  TMVConex& conex = Client->Conex;
  if (!conex.Request_TokenSocket(providerKey, &Client->Identify, certificate)) {
    if (conex.TokenSocket.ErrorText.Count() > 0) {
      ZLOG(ZLVL_ERROR, "Servidor retorno um erro ServerError=[%s]\n", conex.TokenSocket.ErrorText.Text());
      // Only the provider's exact revoked text maps to QVERR_CERT_REVOKED; any other server text
      // is a general failure.
      return strcmp(conex.TokenSocket.ErrorText.Text(), kRevokedText) == 0 ? QVERR_CERT_REVOKED : QVERR_FAILURE;
    }
    ZLOG(ZLVL_ERROR, "Falha na Request_TokenSocket\n");
    return QVERR_FAILURE;
  }
  // A missing expiresIn gives 0, and AnswerLimitMS then uses TimeLimitMS alone.
  CodeSeconds = ParseSeconds(conex.TokenSocket.ExpiresIn.Text());
  return QVERR_SUCCESS;
}

TQVError TAuxRequestPin::StartRequest() {
  ZTRACE();
  {
    std::lock_guard<std::mutex> guard(JoinLock);
    // A finished thread is still joinable and must be joined by StopRequest first, because
    // assigning to a joinable std::thread calls std::terminate.
    if (RequestThread.joinable()) {
      ZLOG(ZLVL_ERROR, "Request_TokenSign_Thread ja iniciada\n");
      return QVERR_FAILURE;
    }
    try {
      RequestThread = std::thread(thStart_Request_TokenSign_Thread, this);
    } catch (const std::system_error& error) {
      ZLOG(ZLVL_ERROR, "Falha ao iniciar a Request_TokenSign_Thread, error=[%s]\n", error.what());
      return QVERR_FAILURE;
    }
  }
  // A request thread that already finished has started too.
  bool started;
  {
    std::unique_lock<std::mutex> guard(StateLock);
    // IsDone is also accepted because Finish clears RequestStarted. Without it, a thread that ran
    // and ended before this wait would look as if it never started.
    started = StateChanged.wait_for(guard, std::chrono::milliseconds(StartLimitMS),
                                    [this] { return RequestStarted.load() != 0 || IsDone(); });
  }
  if (!started) {
    ZLOG(ZLVL_ERROR, "Falha ao iniciar a Request_TokenSign_Thread, saiu por TimeOut\n");
    // The join here cancels and waits for the late thread, so nothing keeps running after the
    // refusal.
    StopRequest();
    return QVERR_REFUSED_OR_EXPIRED;
  }
  return QVERR_SUCCESS;
}

TQVError TAuxRequestPin::AbreForm(TMVProviderKey* providerKey, const char* CertificateSN,
                                  TZeltaCertificate* CertificateKey) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  TQVError result = RequestCode(providerKey, CertificateSN, CertificateKey);
  if (result != QVERR_SUCCESS) return result;
  result = StartRequest();
  if (result != QVERR_SUCCESS) return result;

  const uint64_t limitMS = AnswerLimitMS();
  ZLOG(ZLVL_INFO, "Aguardando a autorizacao no dispositivo movel, TimeLimitMS=[%llu]\n",
       static_cast<unsigned long long>(limitMS));
  TZeltaTimeOut timer;
  timer.SetStart();
  for (;;) {
    const uint64_t elapsed = timer.WhatTimeMS();
    if (elapsed >= limitMS) {
      ZLOG(ZLVL_INFO, "Tempo para autorizar esgotado, TimeLimitMS=[%llu]\n", static_cast<unsigned long long>(limitMS));
      result = QVERR_EXPIRED;
      break;
    }
    const uint64_t left = limitMS - elapsed;
    // Waits in slices of at most 10000 ms. With a limit of 25000 the slices are 10000, 10000 and
    // 5000, and the next pass returns QVERR_EXPIRED.
    if (WaitDone(left < kProgressEveryMS ? left : kProgressEveryMS)) {
      result = Result();
      break;
    }
    const uint64_t now = timer.WhatTimeMS();
    // The wait can end past the limit, so the check keeps the unsigned subtraction from wrapping.
    const uint64_t leftSeconds = now < limitMS ? (limitMS - now) / 1000u : 0;
    ZLOG(ZLVL_TRACE, "Autorize a solicitação em %02u:%02u\n", static_cast<unsigned>(leftSeconds / 60u),
         static_cast<unsigned>(leftSeconds % 60u));
  }
  // Whatever ended the wait, the polling stops before this object may go.
  StopRequest();
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, static_cast<int>(result));
  return result;
}

void TAuxRequestPin::thStart_Request_TokenSign_Thread(TAuxRequestPin* self) {
  // Stays QVERR_FAILURE when the body throws.
  TQVError result = QVERR_FAILURE;
  // Nothing may unwind out of a thread: it would end the program.
  try {
    result = self->Request_TokenSign_Thread();
  } catch (const std::exception& error) {
    ZLOG(ZLVL_ERROR, "Excecao na Request_TokenSign_Thread, what=[%s]\n", error.what());
  } catch (...) {
    ZLOG(ZLVL_ERROR, "Excecao desconhecida na Request_TokenSign_Thread\n");
  }
  // Runs however the body ended, so the waiters in WaitDone and StartRequest always wake.
  self->Finish(result);
}

TQVError TAuxRequestPin::Request_TokenSign_Thread() {
  ZTRACE();
  {
    // Set under StateLock, so StartRequest cannot check its predicate between the store and the
    // notify and miss the wakeup.
    std::lock_guard<std::mutex> guard(StateLock);
    resultRequest.store(QVERR_FAILURE);
    RequestStarted.store(1);
  }
  StateChanged.notify_all();
  TQVError result = QVERR_FAILURE;
  // The result comes back through the out parameter and is returned whether or not the call
  // succeeded.
  if (!Client->Conex.Request_TokenSign(Key, &Client->Identify, &result))
    ZLOG(ZLVL_ERROR, "Falha na Request_TokenSign, resultRequest=[%d]\n", static_cast<int>(result));
  return result;
}

void TAuxRequestPin::Finish(TQVError result) {
  {
    std::lock_guard<std::mutex> guard(StateLock);
    // resultRequest is stored before DoneRequest, so a reader that sees IsDone true gets the final
    // result.
    resultRequest.store(result);
    RequestStarted.store(0);
    DoneRequest.store(1);
  }
  StateChanged.notify_all();
  // HookLock is held for the whole call, which is what makes SetOnDone wait for a hook in flight.
  // Exceptions from the hook are caught so they do not end the program.
  std::lock_guard<std::mutex> guard(HookLock);
  if (!OnDone) return;
  try {
    OnDone(OnDoneContext, result);
  } catch (const std::exception& error) {
    ZLOG(ZLVL_ERROR, "Excecao no OnDone da Request_TokenSign_Thread, what=[%s]\n", error.what());
  } catch (...) {
    ZLOG(ZLVL_ERROR, "Excecao desconhecida no OnDone da Request_TokenSign_Thread\n");
  }
}
